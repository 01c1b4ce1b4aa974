#include "editor/printed_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
  const Printed printed = PrintedSettings(Awkward(), terminal::Charset::Utf8());
  EXPECT_EQ(printed.text,
            "sysop-name=Smith, \"J\" \\ é│\u00A0\n"
            "area-code=8☺\n"
            "allow-long-distance=⌂\n" +
                tail);
  EXPECT_EQ(printed.left_out, std::vector<LeftOut>{});
  EXPECT_EQ(ShownValue(Awkward(), 1, terminal::Charset::Utf8()).text, "8☺");
}

// Never a '?' that would read back as a question mark: a value the set
// cannot show is left out and named with the first glyph it lacks.
TEST(PrintedSettings, AValueTheSetCannotShowIsLeftOut) {
  const Printed ascii = PrintedSettings(Awkward(), terminal::Charset::Ascii());
  EXPECT_EQ(
      ascii.left_out,
      (std::vector<LeftOut>{
          {0, U'\u00e9'}, {1, U'\u263a'}, {2, U'\u2302'}, {5, U'\u25cb'}}));
  EXPECT_EQ(ascii.text.substr(0, ascii.text.find("\n") + 1),
            "send-welcome=Y\n");
  EXPECT_EQ(ascii.text.find("new-user-level"), std::string::npos);
  // What a change line shows of it instead: the file's byte.
  EXPECT_EQ(ShownValue(Awkward(), 0, terminal::Charset::Ascii()).text,
            "Smith, \"J\" \\ \\x82\\xB3\\xFF");
  // A question mark of the file's own is shown.
  config::ConfigRecord asked = ExampleRecord();
  asked.SysopName = config::FitToWidth("Who?", 30);
  EXPECT_EQ(PrintedSetting(asked, 0, terminal::Charset::Ascii(), "b:").text,
            "b:Who?\n");
}

// A set of several bytes a character shows what it has, whatever cells the
// locale gives it, and nothing it would read back as another glyph.
TEST(PrintedSettings, MultibyteSetsShowWhatTheyHave) {
  const std::optional<terminal::Charset> big5 =
      terminal::CharsetFromIconv("BIG5");
  ASSERT_TRUE(big5.has_value());
  config::ConfigRecord record = ExampleRecord();
  record.SysopName = config::FitToWidth("\xf1\xc4", 30);  // ± ─
  record.SysopLevel = config::FitToWidth("\x82", 30);     // é
  EXPECT_EQ(PrintedSetting(record, 0, *big5).text, "\xa1\xd3\xa2\x77\n");
  EXPECT_EQ(PrintedSetting(record, 6, *big5).left_out,
            (std::vector<LeftOut>{{6, U'\u00e9'}}));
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
