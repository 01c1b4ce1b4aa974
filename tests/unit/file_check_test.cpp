#include "config/file_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "config/item_stream.h"

namespace config {
namespace {

using namespace std::string_literals;
using Kind = FindingKind;

// One valid value for each setting, in the order of kFields, so index i stands for line i + 1. The
// fixtures count on this file giving no finding of its own.
const std::vector<std::string> kClean = {
    "John Smith", "813", "Y", "Y", "Y", "10", "99", "30", "20", "3", "30", "N"};

// The clean file with line n (1 on) replaced by text, its line end
// included; text may hold several lines, or none.
std::string With(std::size_t n, const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < kClean.size(); ++i) {
    // The line end is replaced along with the value, so a text without CR LF runs straight into
    // the next line. That is how the fixtures with a lone LF or CR are made.
    bytes += i + 1 == n ? text : kClean[i] + "\r\n";
  }
  return bytes;
}

std::string Joined(const std::vector<std::string>& lines,
                   const std::string& end = "\r\n") {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

// What a fixture states about a finding. The message is left out, so that findings can be compared
// as whole lists while only the first message is spelt out.
struct Expected {
  std::size_t line;
  Kind kind;
  friend bool operator==(const Expected&, const Expected&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Expected; without it a failed comparison would print raw bytes.
void PrintTo(const Expected& e, std::ostream* out) {
  *out << "{line " << e.line << ", kind " << static_cast<int>(e.kind) << "}";
}

// Keeps the order of the findings, so a fixture also fixes which of two findings on one line comes
// first.
std::vector<Expected> Seen(const FileCheck& check) {
  std::vector<Expected> seen;
  for (const Finding& f : check.findings) seen.push_back({f.line, f.kind});
  return seen;
}

// One fixture for each finding, the message of the first in full; and the
// files that look odd but are read as they look.
TEST(CheckFile, EachFindingAtItsLine) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<Expected> findings;
    std::string first_message;
  } cases[] = {
      {"a clean file", Joined(kClean), {}, ""},
      {"a comma in the name",
       With(1, "Smith, John\r\n"),
       {{1, Kind::CommaOutsideQuotes}, {12, Kind::PastTwelve}},
       "a comma outside quotes ends sysop-name: the rest of the line is read "
       "as area-code and the settings after it shift"},
      {"a comma after a closing quote",
       With(6, "\"10\",\r\n"),
       {{6, Kind::CommaOutsideQuotes}, {12, Kind::PastTwelve}},
       "a comma outside quotes ends new-user-level: the rest of the line is "
       "read as sysop-level and the settings after it shift"},
      {"text after a closing quote",
       With(1, "\"Smith\" Jr\r\n"),
       {{1, Kind::TextAfterQuote}, {12, Kind::PastTwelve}},
       "text after the closing quote of sysop-name is read as area-code and "
       "the settings after it shift"},
      {"a quote that closes a line later",
       With(1, "\"John\r\nSmith\"\r\n"),
       {{1, Kind::QuoteSpansLines}},
       "opens a quote in sysop-name that closes only on line 2: the lines "
       "between are read as part of its value"},
      {"a quote that never closes",
       With(12, "\"N\r\n"),
       {{12, Kind::QuoteNeverCloses}, {12, Kind::TooLong}},
       "opens a quote in add-area-code-local-ld that never closes: the rest "
       "of the file is read as its value"},
      {"a line ending in LF alone",
       With(5, "Y\n") + "extra\r\n",
       {{5, Kind::TooLong}, {5, Kind::LfAlone}},
       "send-sysop-message holds 3 characters where 1 fits: it is read as "
       "'Y'"},
      {"a last line ending in LF alone",
       With(12, "N\n"),
       {{12, Kind::LfAlone}},
       "ends in LF alone: the file needs CR LF line ends"},
      {"a line ending in CR alone",
       With(3, "Y\r"),
       {{3, Kind::CrAlone}},
       "ends in CR alone: the file needs CR LF line ends"},
      {"leading spaces",
       With(2, "  813\r\n"),
       {{2, Kind::LeadingBlanks}},
       "area-code begins with blanks that the load drops: it is read as "
       "'813'"},
      {"a leading tab",
       With(7, "\t99\r\n"),
       {{7, Kind::LeadingBlanks}},
       "sysop-level begins with blanks that the load drops: it is read as "
       "'99'"},
      {"a yes/no value too long",
       With(3, "Yes\r\n"),
       {{3, Kind::TooLong}},
       "allow-long-distance holds 3 characters where 1 fits: it is read as "
       "'Y'"},
      {"a name too long",
       With(1, std::string(35, 'x') + "\r\n"),
       {{1, Kind::TooLong}},
       "sysop-name holds 35 characters where 30 fit: it is read as '" +
           std::string(30, 'x') + "'"},
      {"a digits field with a letter",
       With(2, "8a1\r\n"),
       {{2, Kind::NotDigits}},
       "area-code is read as '8a1', which is not digits"},
      {"a yes/no field in lower case",
       With(4, "y\r\n"),
       {{4, Kind::NotYesNo}},
       "send-welcome is read as 'y', which is neither Y nor N"},
      {"an empty yes/no field",
       With(5, "\r\n"),
       {{5, Kind::NotYesNo}},
       "send-sysop-message is empty, which is neither Y nor N"},
      {"a thirteenth line",
       Joined(kClean) + "extra\r\n",
       {{13, Kind::PastTwelve}},
       "text past the twelfth setting: nothing from here on is read"},
      {"a comma in the last line",
       With(12, "N,Y\r\n"),
       {{12, Kind::CommaOutsideQuotes}},
       "a comma outside quotes ends add-area-code-local-ld: the rest of the "
       "line is never read"},
      {"text after the last closing quote",
       With(12, "\"N\" or Y\r\n"),
       {{12, Kind::TextAfterQuote}},
       "text after the closing quote of add-area-code-local-ld is never "
       "read"},
      {"an end-of-file byte before the end",
       Joined(kClean) + "\x1A" + "junk\r\n",
       {{13, Kind::EndMarkEarly}},
       "holds an end-of-file byte (0x1A): nothing after it is read"},
      {"an end-of-file byte in the last line, text after it",
       With(12,
            "N\x1A"
            "junk\r\n"),
       {{12, Kind::EndMarkEarly}},
       "holds an end-of-file byte (0x1A): nothing after it is read"},
      {"a NUL before an opening quote",
       With(6, "\0\"2\"0\r\n"s),
       {{6, Kind::NulHidesQuote}},
       "new-user-level begins with a NUL byte (0x00), which hides its "
       "opening quote from the load: it is read as '2'"},
      {"a NUL before a quote around a comma",
       With(1, " \0\"Smith, John\"\r\n"s),
       {{1, Kind::NulHidesQuote},
        {1, Kind::CommaOutsideQuotes},
        {12, Kind::PastTwelve}},
       "sysop-name begins with a NUL byte (0x00), which hides its opening "
       "quote from the load: it is read as 'Smith'"},
      {"a NUL before leading blanks",
       With(2, "\0 813\r\n"s),
       {{2, Kind::LeadingBlanks}},
       "area-code begins with a NUL byte (0x00) and blanks that the load "
       "drops: it is read as '813'"},
      {"a name saved in UTF-8",
       With(1, "Zo\xC3\xAB\r\n"),
       {{1, Kind::Utf8Text}},
       "sysop-name holds 'Zo\xC3\xAB' in UTF-8, which the verifier shows "
       "as 'Zo\xC3\xAB'"},
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBF" + Joined(kClean),
       {{1, Kind::ByteOrderMark}},
       "the file begins with a UTF-8 byte-order mark (EF BB BF), which the "
       "verifier reads as the start of sysop-name: '\xEF\xBB\xBF"
       "John Smith'"},
      {"a byte-order mark before a name in UTF-8",
       "\xEF\xBB\xBF" + With(1, "Zo\xC3\xAB\r\n"),
       {{1, Kind::ByteOrderMark}, {1, Kind::Utf8Text}},
       "the file begins with a UTF-8 byte-order mark (EF BB BF), which the "
       "verifier reads as the start of sysop-name: '\xEF\xBB\xBF"
       "Zo\xC3\xAB'"},
      // Read as they look.
      {"a wholly quoted value with a comma",
       With(1, "\"Smith, John\"\r\n"),
       {},
       ""},
      {"a digits field one short, padded with a space",
       With(2, "81\r\n"),
       {},
       ""},
      {"trailing spaces", With(6, "10   \r\n"), {}, ""},
      {"a line of spaces only", With(9, "   \r\n"), {}, ""},
      {"blank lines and a comma after the twelfth",
       Joined(kClean) + "\r\n  ,\r\n",
       {},
       ""},
      {"an end-of-file byte as the last byte", Joined(kClean) + "\x1A", {}, ""},
      {"a NUL before a value",
       With(2,
            "\0"
            "813\r\n"s),
       {},
       ""},
      {"code page 437 beyond ASCII",
       With(1, "Zo\x89 \xC9\xCD\xBB\r\n"),
       {},
       ""},
      {"no line end after the last line",
       Joined(kClean).substr(0, Joined(kClean).size() - 2),
       {},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FileCheck check = CheckFile(c.bytes);
    EXPECT_EQ(check.past_end_item, 0u);
    EXPECT_EQ(Seen(check), c.findings);
    if (!check.findings.empty()) {
      EXPECT_EQ(PlainMessage(check.findings.front()), c.first_message);
    }
  }
}

// Which bytes of a message are the file's, and which of them are UTF-8
// text: only the caller knows how to show them.
TEST(CheckFile, QuotedBytesAreMarked) {
  using Part = MessagePart;
  const auto words = [](std::string text) {
    return Part{Part::Kind::Words, std::move(text)};
  };
  const auto glyphs = [](std::string text) {
    return Part{Part::Kind::Glyphs, std::move(text)};
  };
  const FileCheck utf8 = CheckFile(With(1, "Zo\xC3\xAB\r\n"));
  ASSERT_EQ(utf8.findings.size(), 1u);
  EXPECT_EQ(utf8.findings[0].message,
            (std::vector<Part>{words("sysop-name holds '"),
                               {Part::Kind::Utf8, "Zo\xC3\xAB"},
                               words("' in UTF-8, which the verifier shows "
                                     "as '"),
                               glyphs("Zo\xC3\xAB"),
                               words("'")}));
  const FileCheck cut = CheckFile(With(3, "\x1B[\r\n"));
  ASSERT_EQ(cut.findings.size(), 2u);
  EXPECT_EQ(cut.findings[0].message,
            (std::vector<Part>{words("allow-long-distance holds 2 characters "
                                     "where 1 fits: it is read as '"),
                               glyphs("\x1B"), words("'")}));
}

// Where the load fails with error 62, the item it fails at and the reason
// the data ran out: the first finding that takes lines away, else the
// count of lines.
TEST(CheckFile, WhyTheDataRunsOut) {
  std::vector<std::string> eleven(kClean.begin(), kClean.end() - 1);
  const struct {
    const char* what;
    std::string bytes;
    std::size_t item;
    std::string cause;
  } cases[] = {
      {"empty", "", 1, "the file holds no lines; it needs 12"},
      {"spaces only", "    ", 1, "the file holds no lines; it needs 12"},
      {"one line", "John\r\n", 2, "the file holds 1 line; it needs 12"},
      {"eleven lines", Joined(eleven), 12,
       "the file holds 11 lines; it needs 12"},
      {"eleven lines and spaces", Joined(eleven) + "   ", 12,
       "the file holds 11 lines; it needs 12"},
      {"every line ending in LF alone", Joined(kClean, "\n"), 2,
       "line 1 ends in LF alone: the file needs CR LF line ends"},
      {"line 2 ending in LF alone", With(2, "813\n"), 12,
       "line 2 ends in LF alone: the file needs CR LF line ends"},
      {"an end-of-file byte in line 5",
       "a\r\nb\r\nc\r\nd\r\n\x1A"
       "e\r\n",
       5, "line 5 holds an end-of-file byte (0x1A): nothing after it is read"},
      {"a quote that never closes", With(1, "\"John Smith\r\n"), 2,
       "line 1 opens a quote in sysop-name that never closes: the rest of "
       "the file is read as its value"},
      {"a quote that closes a line later",
       Joined({"\"John", "Smith\"", "Y", "Y", "Y", "10", "99", "30", "20", "3",
               "30", "N"}),
       12,
       "line 1 opens a quote in sysop-name that closes only on line 2: the "
       "lines between are read as part of its value"},
      // A comma makes more items, not fewer: it is no reason.
      {"ten lines, one with a comma",
       Joined(
           {"Smith, John", "813", "Y", "Y", "Y", "10", "99", "30", "20", "3"}),
       12, "the file holds 10 lines; it needs 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FileCheck check = CheckFile(c.bytes);
    EXPECT_EQ(check.past_end_item, c.item);
    EXPECT_EQ(PastEndCause(check), c.cause);
  }
}

// Against the load itself, on files of random lines, most of them the clean
// file's, the rest made of the bytes that matter to the reading rules: the
// check fails where the load fails, and where it finds nothing, each
// setting is read as its own line shows it, where a NUL takes no room.
TEST(CheckFile, AgreesWithTheLoad) {
  std::mt19937 random(20260315);
  const std::string with_quotes = "aY7 ,\t\r\n\"\x1A\0"s;
  const std::string without_quotes = "aY7 ,\t\r\n\x1A\0"s;
  int silent = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::string& alphabet = round % 2 ? with_quotes : without_quotes;
    std::string bytes;
    const std::size_t lines = 11 + random() % 3;
    for (std::size_t line = 0; line < lines; ++line) {
      if (line < kClean.size() && random() % 6 != 0) {
        bytes += kClean[line];
      } else {
        for (std::size_t i = random() % 4; i > 0; --i) {
          bytes += alphabet[random() % alphabet.size()];
        }
      }
      bytes += "\r\n";
    }
    SCOPED_TRACE(testing::PrintToString(bytes));
    ItemStream stream = ItemStream::Over(bytes);
    std::vector<std::string> loaded;
    while (loaded.size() < kFieldCount &&
           stream.Next(kFields[loaded.size()].width)) {
      loaded.push_back(stream.value());
    }
    const FileCheck check = CheckFile(bytes);
    const std::size_t expected_item =
        loaded.size() < kFieldCount ? loaded.size() + 1 : 0;
    ASSERT_EQ(check.past_end_item, expected_item);
    if (expected_item != 0 || !check.findings.empty() ||
        alphabet == with_quotes) {
      continue;
    }
    ++silent;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      const std::size_t end = bytes.find("\r\n", begin);
      std::string seen = bytes.substr(begin, end - begin);
      std::erase(seen, '\0');
      EXPECT_EQ(loaded[i], FitToWidth(seen, kFields[i].width))
          << "line " << i + 1;
      begin = end + 2;
    }
  }
  EXPECT_GT(silent, 20);
}

}  // namespace
}  // namespace config
