// What makes the load, and the verifier that reads the file the same way,
// take something other than what CALLBACK.CFG seems to say line by line:
// worked out from the file's bytes by the load's own reading rules. Pure:
// bytes in, findings out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace config {

enum class FindingKind : std::uint8_t {
  CommaOutsideQuotes,  // ends a value mid-line
  TextAfterQuote,      // after a closing quote, on the same line
  QuoteSpansLines,     // a quote that closes only on a later line
  QuoteNeverCloses,
  LfAlone,  // the line runs on into the next one
  CrAlone,
  LeadingBlanks,  // spaces or tabs the load drops
  NulHidesQuote,  // a NUL before the opening quote: the value is unquoted
  TooLong,        // cut to the field's width
  NotDigits,
  NotYesNo,
  Utf8Text,       // saved in UTF-8, which the verifier shows byte by byte
  ByteOrderMark,  // read as the start of the first setting
  PastTwelve,     // text after the twelfth setting, never read
  EndMarkEarly,   // a 0x1A byte with more after it, never read
};

// A piece of a finding's message: the check's own words, or bytes of the
// file that it quotes, which only the caller can show in the character set
// the message is read in.
struct MessagePart {
  enum class Kind : std::uint8_t {
    Words,   // ASCII
    Glyphs,  // each byte stands for its code page 437 glyph, as the
             // verifier shows it
    Utf8,    // well-formed UTF-8: the characters an editor saved
  };
  Kind kind;
  std::string text;

  friend bool operator==(const MessagePart&, const MessagePart&) = default;
};

struct Finding {
  std::size_t line;  // the physical line, 1 on
  FindingKind kind;
  // One line of text, naming the setting where one is concerned.
  std::vector<MessagePart> message;

  friend bool operator==(const Finding&, const Finding&) = default;
};

// The message with the file's bytes as they stand.
std::string PlainMessage(const Finding& finding);

struct FileCheck {
  std::vector<Finding> findings;  // in line order
  // The item (1 to 12) that found no data, where the load fails with error
  // 62; 0 when all twelve load.
  std::size_t past_end_item = 0;
  // Lines the data holds, up to a 0x1A byte: each line end ends one, and
  // bytes after the last one make one more unless they are only spaces,
  // which the load skips.
  std::size_t lines = 0;
};

FileCheck CheckFile(std::string_view bytes);

// For a file whose load fails (past_end_item > 0): why the data ran out,
// as a clause that can follow the file's name, e.g. "line 2 ends in LF
// alone: the file needs CR LF line ends" or "the file holds 11 lines; it
// needs 12". It quotes no byte of the file.
std::string PastEndCause(const FileCheck& check);

}  // namespace config
