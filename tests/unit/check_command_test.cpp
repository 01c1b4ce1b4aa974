#include "editor/check_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "terminal/charset.h"

namespace editor {
namespace {

// The example file with line n (1 on) holding value.
std::string WithLine(std::size_t n, const std::string& value) {
  const char* const clean[] = {"John Smith", "813", "Y",  "Y", "Y",  "10",
                               "99",         "30",  "20", "3", "30", "N"};
  std::string bytes;
  for (std::size_t i = 0; i < std::size(clean); ++i) {
    bytes += (i + 1 == n ? value : clean[i]) + "\r\n";
  }
  return bytes;
}

// The file's bytes that a finding quotes, in three sets: what the verifier
// shows (each byte its code page 437 glyph) and what was saved in UTF-8,
// each in the set's own bytes, spelt out where the set has no such
// character, control bytes always.
TEST(CheckListing, QuotedBytesInTheLocalesSet) {
  const std::optional<terminal::Charset> latin1 =
      terminal::CharsetFromIconv("ISO-8859-1");
  ASSERT_TRUE(latin1.has_value());
  const struct {
    const char* what;
    std::string bytes;
    std::string utf8, ascii, latin1;  // the message after "P:LINE: "
  } cases[] = {
      {"a name saved in UTF-8", WithLine(1, "Zo\xC3\xAB"),
       "1: sysop-name holds 'Zoë' in UTF-8, which the verifier shows as "
       "'Zo├½'",
       "1: sysop-name holds 'Zo\\u00EB' in UTF-8, which the verifier shows "
       "as 'Zo\\u251C\\u00BD'",
       "1: sysop-name holds 'Zo\xEB' in UTF-8, which the verifier shows as "
       "'Zo\\u251C\xBD'"},
      {"a character code page 437 has not", WithLine(1, "\xE2\x82\xAC"),
       "1: sysop-name holds '€' in UTF-8, which the verifier shows as 'Γé¼'",
       "1: sysop-name holds '\\u20AC' in UTF-8, which the verifier shows as "
       "'\\u0393\\u00E9\\u00BC'",
       "1: sysop-name holds '\\u20AC' in UTF-8, which the verifier shows as "
       "'\\u0393\xE9\xBC'"},
      {"code page 437 in a digits field", WithLine(2, "8\x82"),
       "2: area-code is read as '8é', which is not digits",
       "2: area-code is read as '8\\u00E9', which is not digits",
       "2: area-code is read as '8\xE9', which is not digits"},
      {"a control byte", WithLine(2, "8\x1B"),
       "2: area-code is read as '8\\x1B', which is not digits",
       "2: area-code is read as '8\\x1B', which is not digits",
       "2: area-code is read as '8\\x1B', which is not digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const config::FileCheck check = config::CheckFile(c.bytes);
    EXPECT_EQ(CheckListing("P", check, terminal::Charset::Utf8()),
              "P:" + c.utf8 + "\n");
    EXPECT_EQ(CheckListing("P", check, terminal::Charset::Ascii()),
              "P:" + c.ascii + "\n");
    EXPECT_EQ(CheckListing("P", check, *latin1), "P:" + c.latin1 + "\n");
  }
}

}  // namespace
}  // namespace editor
