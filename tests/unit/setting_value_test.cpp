#include "editor/setting_value.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_fixture.h"
#include "terminal/charset.h"

namespace editor {
namespace {

using terminal::Charset;

// Indexes count from 0 here, while line numbers and the form's fields count from 1: kCallAttempts
// is 9, yet it is given as "10" and typed into field 10.
constexpr std::size_t kSysopName = 0;          // free text, 30
constexpr std::size_t kAreaCode = 1;           // digits, 3
constexpr std::size_t kAllowLongDistance = 2;  // yes/no
constexpr std::size_t kCallAttempts = 9;       // digits, 1

// A gtest ASSERT needs a function returning void, so a missing converter is recorded with EXPECT
// and ASCII stands in. The other rows of the table still run.
Charset Latin1() {
  const std::optional<Charset> charset =
      terminal::CharsetFromIconv("ISO-8859-1");
  EXPECT_TRUE(charset.has_value()) << "iconv cannot convert ISO-8859-1";
  return charset.value_or(Charset::Ascii());
}

// The piece may be several bytes long, which the fill constructor of std::string cannot repeat:
// "é" thirty times is 60 bytes of UTF-8.
std::string Repeated(std::string_view piece, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += piece;
  return repeated;
}

TEST(CheckValue, EachFieldTakesWhatItsKeysType) {
  const Charset utf8 = Charset::Utf8();
  const Charset latin1 = Latin1();
  const Charset ascii = Charset::Ascii();
  const std::optional<Charset> found_big5 = terminal::CharsetFromIconv("BIG5");
  ASSERT_TRUE(found_big5.has_value()) << "iconv cannot convert BIG5";
  const Charset& big5 = *found_big5;
  const std::string thirty(30, 'x');
  const std::string digits_only = "takes digits only";
  const std::string printable =
      "takes only printable characters of code page 437";
  const std::string yes_no = "takes Y or N (or y or n)";
  const struct {
    std::string_view name;
    std::size_t field;
    std::string value;
    const Charset& charset;
    std::optional<std::string> text;  // nullopt: refused with refusal
    std::string refusal;
  } cases[] = {
      {"plain", kSysopName, "Bob", utf8, "Bob", ""},
      {"empty, as Backspace leaves it", kSysopName, "", utf8, "", ""},
      {"comma and quotes kept", kSysopName, "\"Smith, J\"", utf8,
       "\"Smith, J\"", ""},
      {"UTF-8 to code page 437", kSysopName, "Zoë │", utf8, "Zo\x89 \xB3", ""},
      {"Latin-1 to code page 437", kSysopName, "Zo\xEB", latin1, "Zo\x89", ""},
      {"no-break space", kSysopName, "a\u00A0", utf8, "a\xFF", ""},
      {"not UTF-8", kSysopName, "Zo\xEB", utf8, std::nullopt, printable},
      {"no upper half in ASCII", kSysopName, "Zoë", ascii, std::nullopt,
       printable},
      // Read a whole character at a time, as the form reads them typed.
      {"Big5 to code page 437", kSysopName, "\xA1\xD3\xA2\x77", big5,
       "\xF1\xC4", ""},
      {"a Big5 character code page 437 lacks", kSysopName, "\xB3\x5C", big5,
       std::nullopt, printable},
      {"a character code page 437 lacks", kSysopName, "5 €", utf8, std::nullopt,
       printable},
      {"a control picture is no typed character", kSysopName, "a☺", utf8,
       std::nullopt, printable},
      {"a control byte", kSysopName, "a\x01", utf8, std::nullopt, printable},
      {"a tab", kSysopName, "a\tb", utf8, std::nullopt, printable},
      {"delete", kSysopName, "a\x7F", utf8, std::nullopt, printable},
      {"a key's sequence", kSysopName, "a\x1b[A", utf8, std::nullopt,
       printable},
      {"a C1 control", kSysopName, "a\u009B", utf8, std::nullopt, printable},
      {"full width", kSysopName, thirty, utf8, thirty, ""},
      {"thirty characters of two bytes each", kSysopName, Repeated("é", 30),
       utf8, std::string(30, '\x82'), ""},
      {"one too many", kSysopName, thirty + "x", utf8, std::nullopt,
       "takes at most 30 characters"},
      {"the spaces the save trims do not count", kSysopName,
       "  " + thirty + "  ", utf8, "  " + thirty + "  ", ""},
      {"digits", kAreaCode, "813", utf8, "813", ""},
      {"fewer digits", kAreaCode, "8", utf8, "8", ""},
      {"a letter", kAreaCode, "8a1", utf8, std::nullopt, digits_only},
      {"a space", kAreaCode, " 81", utf8, std::nullopt, digits_only},
      {"another script's digit", kAreaCode, "8\u0663", utf8, std::nullopt,
       digits_only},
      {"no digit", kAreaCode, "", utf8, std::nullopt,
       "takes at least one digit"},
      {"too many digits", kAreaCode, "8134", utf8, std::nullopt,
       "takes at most 3 digits"},
      {"a one-digit field", kCallAttempts, "12", utf8, std::nullopt,
       "takes at most 1 digit"},
      {"y folds", kAllowLongDistance, "y", utf8, "Y", ""},
      {"n folds", kAllowLongDistance, "n", utf8, "N", ""},
      {"N", kAllowLongDistance, "N", utf8, "N", ""},
      {"a word", kAllowLongDistance, "yes", utf8, std::nullopt, yes_no},
      {"two answers", kAllowLongDistance, "YN", utf8, std::nullopt, yes_no},
      {"no answer", kAllowLongDistance, "", utf8, std::nullopt, yes_no},
      {"a digit", kAllowLongDistance, "1", utf8, std::nullopt, yes_no},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckedValue checked = CheckValue(c.field, c.value, c.charset);
    EXPECT_EQ(checked.text, c.text);
    EXPECT_EQ(checked.refusal, c.refusal);
  }
}

// In a set of several bytes a character, a value is read a whole
// character at a time, as the form reads those bytes typed: one that code
// page 437 has is taken (± is F1, é is 82), any other refused whole.
TEST(CheckValue, MultibyteSetsTakeWhatTheFormTakes) {
  const struct {
    const char* codeset;
    std::string value;
    std::optional<std::string> text;
  } cases[] = {
      {"GB18030", "\xa1\xc0\xa8\xa6", "\xf1\x82"},
      {"GBK", "\xa1\xc0\xa8\xa6", "\xf1\x82"},
      {"BIG5", "\xa1\xd3", "\xf1"},
      {"SHIFT_JIS", "\x81\x7d", "\xf1"},
      {"EUC-JP", "\xa1\xde", "\xf1"},
      // 許 (B3 5C in Big5) is no glyph of the page; its trail byte alone
      // would be a backslash.
      {"BIG5", "\xb3\x5c", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeset);
    const std::optional<Charset> charset =
        terminal::CharsetFromIconv(c.codeset);
    ASSERT_TRUE(charset.has_value());
    ASSERT_TRUE(charset->multibyte());
    EXPECT_EQ(
        CheckValue(kSysopName, "a" + c.value, *charset).text,
        c.text ? std::optional<std::string>("a" + *c.text) : std::nullopt);
  }
}

TEST(ReadAssignments, TakesAllOrNamesTheFirstFault) {
  const Charset utf8 = Charset::Utf8();
  const struct {
    std::string_view name;
    std::vector<GivenValue> given;
    std::string error;
  } cases[] = {
      {"an unknown name, spelt",
       {{"x\x07", "1"}},
       "no setting is called 'x\\x07'; --help lists the names"},
      {"one setting by two names",
       {{"2", "813"}, {"AREA-CODE", "814"}},
       "area-code is given twice, first by --set"},
      {"a refused value names the setting and the rule",
       {{"sysop-name", "Bob"}, {"Days-To-Expire", "3\x1b"}},
       "days-to-expire takes digits only: '3\\x1B'"},
      {"a line of --set-from is named by its number",
       {{"sysop-name", "Bob"}, {"area-code", "8a1", 4}},
       "standard input, line 4: area-code takes digits only: '8a1'"},
      {"a second line for a setting names the first",
       {{"area-code", "813", 2}, {"2", "814", 7}},
       "standard input, line 7: area-code is given twice, first on line 2"},
      {"after --set",
       {{"area-code", "813"}, {"2", "814", 1}},
       "standard input, line 1: area-code is given twice, first by --set"},
      // JSON is UTF-8 in every locale; the locale's set reads the rest.
      {"a JSON value in UTF-8", {{"1", "Zo\xc3\xab", 2, true}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAssignments(c.given, Latin1(), true, "standard input").error,
              c.error);
  }
  const std::vector<GivenValue> given = {{"1", "a=b"},
                                         {"allow-long-distance", "n"}};
  const Assignments taken = ReadAssignments(given, utf8, true, "");
  EXPECT_EQ(taken.error, "");
  std::array<std::optional<std::string>, config::kFieldCount> expected{};
  expected[0] = "a=b";
  expected[2] = "N";
  EXPECT_EQ(taken.texts, expected);
}

TEST(SetOptionValues, SplitAtTheFirstEqualsSign) {
  const std::vector<std::string> given = {"1=a=b", "area-code="};
  EXPECT_EQ(SetOptionValues(given, true).values,
            (std::vector<GivenValue>{{"1", "a=b"}, {"area-code", ""}}));
  const std::vector<std::string> bad = {"area-code=813", "area-code"};
  EXPECT_EQ(SetOptionValues(bad, true).error,
            "--set takes NAME=VALUE, not 'area-code'");
}

// What --set saves is what the form saves once the same characters are
// typed into the same fields and Escape is pressed.
TEST(AssignedTexts, AsTypedIntoTheFormAndSavedWithEscape) {
  config::ConfigRecord loaded = ExampleRecord();
  loaded.AreaCode = "81 ";
  const std::vector<GivenValue> given = {{"sysop-name", "  Zoë, Jr"},
                                         {"allow-long-distance", "n"},
                                         {"10", "7"},
                                         {"upgraded-level", ""}};
  const Assignments assignments =
      ReadAssignments(given, Charset::Utf8(), true, "");
  ASSERT_EQ(assignments.error, "");

  ScriptedForm1 run(loaded);
  const struct {
    int field;
    std::string typed;  // as the terminal's decoder hands the bytes on
  } typing[] = {{1, "  Zo\x89, Jr"}, {3, "n"}, {9, ""}, {10, "7"}};
  for (const auto& entry : typing) run.TypeInto(entry.field, entry.typed);
  EXPECT_THROW(run.form.HandleKey({terminal::Key::Escape, 27}), ScriptedEnd);
  ASSERT_TRUE(run.saved.has_value());
  EXPECT_EQ(AssignedTexts(loaded, assignments), *run.saved);
}

}  // namespace
}  // namespace editor
