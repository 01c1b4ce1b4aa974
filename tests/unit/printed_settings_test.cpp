/*
 * Checks the two printed forms of a settings record: name=value lines in a chosen character set,
 * and JSON. Both tests start from Awkward, which puts hard values over ExampleRecord, and expect
 * the values as code page 437 glyphs with the padding gone.
 */
#include "editor/printed_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"
#include "terminal/charset.h"

namespace editor {
namespace {

// Values as loads give them: a quoted item's comma and quotes, control
// bytes, code page 437's upper half, a trailing tab, blanks that pad.
config::ConfigRecord Awkward() {
  config::ConfigRecord record = ExampleRecord();
  // 0xFF is a no-break space, not a blank, so it stays at the end of the name when the padding
  // after it is cut.
  record.SysopName = config::FitToWidth("Smith, \"J\" \\ \x82\xB3\xFF", 30);
  record.AreaCode = "8\x01 ";
  record.AllowLongDistance = "\x7F";
  record.NewUserLevel = config::FitToWidth("a\t", 30);
  record.SysopLevel = std::string(30, ' ');
  return record;
}

TEST(PrintedSettings, NameEqualsGlyphsLessTrailingBlanks) {
  const std::string tail =
      "send-welcome=Y\n"
      "send-sysop-message=Y\n"
      "new-user-level=a○\n"
      "sysop-level=\n"
      "days-to-expire=30\n"
      "upgraded-level=20\n"
      "call-attempts=3\n"
      "minutes-to-add=30\n"
      "add-area-code-local-ld=N\n";
  EXPECT_EQ(PrintedSettings(Awkward(), terminal::Charset::Utf8()),
            "sysop-name=Smith, \"J\" \\ é│\u00A0\n"
            "area-code=8☺\n"
            "allow-long-distance=⌂\n" +
                tail);
  // '?' where the set has no glyph; a tab's picture is no tab.
  const std::string ascii =
      PrintedSettings(Awkward(), terminal::Charset::Ascii());
  // é, the box line and the no-break space each become one '?', hence three in a row.
  EXPECT_EQ(ascii.substr(0, ascii.find("send-welcome")),
            "sysop-name=Smith, \"J\" \\ ???\n"
            "area-code=8?\n"
            "allow-long-distance=?\n");
  EXPECT_NE(ascii.find("new-user-level=a?\n"), std::string::npos);
  // Fields count from 0, so 1 is the area code.
  EXPECT_EQ(ShownValue(Awkward(), 1, terminal::Charset::Utf8()), "8☺");
}

TEST(JsonSettings, AsciiOnlyWithTheGlyphsEscaped) {
  EXPECT_EQ(
      JsonSettings(Awkward()),
      "{\n"
      "  \"sysop-name\": \"Smith, \\\"J\\\" \\\\ \\u00e9\\u2502\\u00a0\",\n"
      "  \"area-code\": \"8\\u263a\",\n"
      "  \"allow-long-distance\": \"\\u2302\",\n"
      "  \"send-welcome\": \"Y\",\n"
      "  \"send-sysop-message\": \"Y\",\n"
      "  \"new-user-level\": \"a\\u25cb\",\n"
      "  \"sysop-level\": \"\",\n"
      "  \"days-to-expire\": \"30\",\n"
      "  \"upgraded-level\": \"20\",\n"
      "  \"call-attempts\": \"3\",\n"
      "  \"minutes-to-add\": \"30\",\n"
      "  \"add-area-code-local-ld\": \"N\"\n"
      "}\n");
}

}  // namespace
}  // namespace editor
