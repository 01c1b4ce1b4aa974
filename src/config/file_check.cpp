#include "config/file_check.h"

#include <algorithm>

#include "config/config_record.h"
#include "config/item_reader.h"
#include "config/item_stream.h"
#include "platform/utf8.h"

namespace config {
namespace {

constexpr char kEndOfData = '\x1a';

enum class LineEnd : std::uint8_t { CrLf, Cr, Lf, None };

struct Line {
  std::size_t begin;
  std::size_t content_end;  // where its line end begins
  LineEnd end;
};

// The physical lines up to the end of data, as a text editor shows them:
// CR LF, CR alone and LF alone each end one.
class Lines {
 public:
  Lines(std::string_view bytes, std::size_t data_end) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < data_end; ++i) {
      const char byte = bytes[i];
      if (byte != '\r' && byte != '\n') continue;
      const bool lf_follows = i + 1 < data_end && bytes[i + 1] == '\n';
      const LineEnd end = byte == '\n' ? LineEnd::Lf
                          : lf_follows ? LineEnd::CrLf
                                       : LineEnd::Cr;
      lines_.push_back({begin, i, end});
      if (end == LineEnd::CrLf) ++i;
      begin = i + 1;
    }
    const std::string_view rest = bytes.substr(begin, data_end - begin);
    if (!rest.empty()) lines_.push_back({begin, data_end, LineEnd::None});
    // Spaces alone, with no line end, are skipped before an item that never
    // comes: the load finds no line there.
    const bool spaces_only =
        !rest.empty() && rest.find_first_not_of(' ') == std::string_view::npos;
    counted_ = lines_.size() - (spaces_only ? 1 : 0);
    for (const Line& line : lines_) starts_.push_back(line.begin);
    if (rest.empty()) starts_.push_back(begin);
  }

  const std::vector<Line>& all() const { return lines_; }
  std::size_t counted() const { return counted_; }

  // The line, 1 on, that holds the byte at offset: a line end belongs to
  // the line it ends.
  std::size_t Of(std::size_t offset) const {
    return static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), offset) -
        starts_.begin());
  }

 private:
  std::vector<Line> lines_;
  std::vector<std::size_t> starts_;  // and where a line after the last would
  std::size_t counted_ = 0;
};

// One item as the load reads it, where it lies in the file and the lines
// it lies on.
struct Item {
  ItemSpan span;
  std::size_t first_line;
  std::size_t last_line;
  std::string value;  // whole, before the cut, less its trailing spaces
};

// The items, up to count, as the load reads them.
std::vector<Item> ReadItems(std::string_view bytes, std::size_t count) {
  ItemStream stream = ItemStream::Over(bytes, ItemStream::Lines::Counted);
  // Wide enough for any value the file holds: the cut is made here.
  const std::size_t whole = std::max<std::size_t>(bytes.size(), 1);
  std::vector<Item> items;
  while (items.size() < count && stream.Next(whole)) {
    std::string value = stream.value();
    value.erase(value.find_last_not_of(' ') + 1);
    items.push_back({stream.span(), stream.first_line(), stream.last_line(),
                     std::move(value)});
  }
  return items;
}

// A message built up in parts; words next to each other make one part.
class Message {
 public:
  Message& Say(std::string_view words) {
    Append(MessagePart::Kind::Words, words);
    return *this;
  }
  // Bytes of the file, between single quotes.
  Message& Quote(std::string_view bytes,
                 MessagePart::Kind kind = MessagePart::Kind::Glyphs) {
    Say("'");
    Append(kind, bytes);
    return Say("'");
  }
  const std::vector<MessagePart>& parts() const { return parts_; }

 private:
  void Append(MessagePart::Kind kind, std::string_view text) {
    if (kind == MessagePart::Kind::Words && !parts_.empty() &&
        parts_.back().kind == kind) {
      parts_.back().text += text;
    } else {
      parts_.push_back({kind, std::string(text)});
    }
  }

  std::vector<MessagePart> parts_;
};

class Findings {
 public:
  void Add(std::size_t line, FindingKind kind, const Message& message) {
    findings_.push_back({line, kind, message.parts()});
  }
  void Add(std::size_t line, FindingKind kind, std::string_view words) {
    Add(line, kind, Message().Say(words));
  }

  std::vector<Finding> InLineOrder() && {
    std::stable_sort(
        findings_.begin(), findings_.end(),
        [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return std::move(findings_);
  }

 private:
  std::vector<Finding> findings_;
};

// Whether text holds bytes beyond ASCII and each of them is part of a
// well-formed UTF-8 character: what an editor in UTF-8 saved. Code page
// 437's letters and box pieces seldom fall into that pattern, and hardly
// ever all of them.
bool HoldsUtf8(std::string_view text) {
  bool beyond_ascii = false;
  while (!text.empty()) {
    const platform::Utf8Character read = platform::ReadUtf8(text);
    if (read.kind != platform::Utf8Character::Kind::Whole) return false;
    beyond_ascii = beyond_ascii || read.used > 1;
    text.remove_prefix(read.used);
  }
  return beyond_ascii;
}

// The marks an editor may write first to say how the text is encoded.
struct ByteOrderMark {
  std::string_view bytes;
  std::string_view description;
};

constexpr ByteOrderMark kByteOrderMarks[] = {
    {"\xEF\xBB\xBF", "a UTF-8 byte-order mark (EF BB BF)"},
    {"\xFF\xFE", "a UTF-16 byte-order mark (FF FE)"},
    {"\xFE\xFF", "a UTF-16 byte-order mark (FE FF)"},
};

const ByteOrderMark* MarkAtStart(std::string_view bytes) {
  for (const ByteOrderMark& mark : kByteOrderMarks) {
    if (bytes.starts_with(mark.bytes)) return &mark;
  }
  return nullptr;
}

// The value as the verifier shows it: cut to the field's width, less the
// spaces that pad it.
std::string Shown(const Item& item, std::size_t index) {
  std::string shown = FitToWidth(item.value, kFields[index].width);
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

// What the value of setting index holds that its line does not show: the
// blanks the load drops, a quote a NUL takes away, the cut, what its kind
// does not take, and text that the verifier does not show as the editor
// that saved it did.
void CheckValue(std::size_t index, const Item& item, std::string_view line,
                Findings& findings) {
  const FieldSpec& field = kFields[index];
  const std::size_t number = index + 1;
  const std::string shown = Shown(item, index);
  const std::string setting(field.setting);
  // The line as an editor shows it, where a NUL takes no room. The load
  // drops NULs too, but one in front takes the place of the first byte,
  // where a quote or a blank decides how the value is read.
  std::string seen(line);
  std::erase(seen, '\0');
  const std::string_view after_spaces = std::string_view(seen).substr(
      std::min(seen.find_first_not_of(' '), seen.size()));
  const std::size_t first_unskipped = line.find_first_not_of(' ');
  const bool nul_first = first_unskipped != std::string_view::npos &&
                         line[first_unskipped] == '\0';
  // Spaces alone are dropped to no effect: the field is padded with them.
  const bool starts_blank =
      !seen.empty() && (seen.front() == ' ' || seen.front() == '\t');
  if (!item.span.quoted && after_spaces.starts_with('"')) {
    findings.Add(
        number, FindingKind::NulHidesQuote,
        Message()
            .Say(setting + " begins with a NUL byte (0x00), which hides its "
                           "opening quote from the load: it is read as ")
            .Quote(shown));
  } else if (starts_blank && FitToWidth(seen, field.width) !=
                                 FitToWidth(item.value, field.width)) {
    findings.Add(number, FindingKind::LeadingBlanks,
                 Message()
                     .Say(setting + " begins with " +
                          (nul_first ? "a NUL byte (0x00) and " : "") +
                          "blanks that the load drops: it is read as ")
                     .Quote(shown));
  }
  if (item.value.size() > field.width) {
    findings.Add(
        number, FindingKind::TooLong,
        Message()
            .Say(setting + " holds " + std::to_string(item.value.size()) +
                 " characters where " + std::to_string(field.width) +
                 (field.width == 1 ? " fits" : " fit") + ": it is read as ")
            .Quote(shown));
  }
  if (field.key_class == KeyClass::Digits &&
      shown.find_first_not_of("0123456789") != std::string::npos) {
    findings.Add(number, FindingKind::NotDigits,
                 Message()
                     .Say(setting + " is read as ")
                     .Quote(shown)
                     .Say(", which is not digits"));
  }
  if (field.key_class == KeyClass::YesNo && shown != "Y" && shown != "N") {
    Message message;
    if (shown.empty()) {
      message.Say(setting + " is empty");
    } else {
      message.Say(setting + " is read as ").Quote(shown);
    }
    message.Say(", which is neither Y nor N");
    findings.Add(number, FindingKind::NotYesNo, message);
  }
  // A byte-order mark in front is a finding of its own.
  std::string_view text = item.value;
  if (const ByteOrderMark* mark = MarkAtStart(text)) {
    text.remove_prefix(mark->bytes.size());
  }
  if (HoldsUtf8(text)) {
    findings.Add(number, FindingKind::Utf8Text,
                 Message()
                     .Say(setting + " holds ")
                     .Quote(text, MessagePart::Kind::Utf8)
                     .Say(" in UTF-8, which the verifier shows as ")
                     .Quote(shown));
  }
}

bool HoldsComma(std::string_view bytes, std::size_t from, std::size_t to) {
  return bytes.substr(from, to - from).find(',') != std::string_view::npos;
}

// What follows the last item on the line where it ends, or on the lines
// after it, that the load never reads.
void CheckPastTwelve(std::string_view bytes, std::size_t data_end,
                     const Lines& lines, const Item& last, Findings& findings) {
  // A last comma, blank lines and NUL bytes: nothing there is lost.
  constexpr std::string_view kNothingLost(" \t\r\n\0,", 6);
  // The item may have ended at the 0x1A byte itself, past the data's end.
  const std::size_t read_to = std::min(last.span.end, data_end);
  const std::string_view rest = bytes.substr(read_to, data_end - read_to);
  const std::size_t first = rest.find_first_not_of(kNothingLost);
  if (first == std::string_view::npos) return;
  const std::size_t offset = read_to + first;
  const std::size_t line = lines.Of(offset);
  const std::string setting(kFields[kFieldCount - 1].setting);
  if (line != last.last_line) {
    findings.Add(line, FindingKind::PastTwelve,
                 "text past the twelfth setting: nothing from here on is "
                 "read");
  } else if (last.span.ending == ItemEnd::Comma ||
             HoldsComma(bytes, last.span.end, offset)) {
    findings.Add(line, FindingKind::CommaOutsideQuotes,
                 "a comma outside quotes ends " + setting +
                     ": the rest of the line is never read");
  } else {
    findings.Add(
        line, FindingKind::TextAfterQuote,
        "text after the closing quote of " + setting + " is never read");
  }
}

}  // namespace

FileCheck CheckFile(std::string_view bytes) {
  const std::size_t data_end = std::min(bytes.find(kEndOfData), bytes.size());
  const Lines lines(bytes, data_end);
  const std::vector<Item> items = ReadItems(bytes, kFieldCount);
  Findings findings;

  // The first item begins at the mark: nothing before it is skipped.
  if (const ByteOrderMark* mark = MarkAtStart(bytes)) {
    findings.Add(
        1, FindingKind::ByteOrderMark,
        Message()
            .Say("the file begins with " + std::string(mark->description) +
                 ", which the verifier reads as the start of " +
                 std::string(kFields[0].setting) + ": ")
            .Quote(Shown(items.front(), 0)));
  }

  // Whether every item so far began and ended on its own line.
  bool in_place = true;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    const std::size_t first_line = item.first_line;
    const std::size_t last_line = item.last_line;
    const std::string setting(kFields[k].setting);
    if (item.span.quoted && item.span.ending != ItemEnd::ClosingQuote) {
      findings.Add(first_line, FindingKind::QuoteNeverCloses,
                   "opens a quote in " + setting +
                       " that never closes: the rest of the file is read as "
                       "its value");
    } else if (item.span.quoted && last_line > first_line) {
      findings.Add(first_line, FindingKind::QuoteSpansLines,
                   "opens a quote in " + setting +
                       " that closes only on line " +
                       std::to_string(last_line) +
                       ": the lines between are read as part of its value");
    }
    in_place = in_place && first_line == k + 1;
    if (in_place) {
      const Line& line = lines.all()[k];
      CheckValue(k, item,
                 bytes.substr(line.begin, line.content_end - line.begin),
                 findings);
    }
    in_place = in_place && last_line == k + 1;
    // After what the value holds, which may be why it ends mid-line.
    if (k + 1 < items.size() && items[k + 1].first_line == last_line) {
      const std::string next(kFields[k + 1].setting);
      const std::string shift =
          " is read as " + next + " and the settings after it shift";
      if (item.span.ending == ItemEnd::Comma ||
          HoldsComma(bytes, item.span.end, items[k + 1].span.begin)) {
        findings.Add(last_line, FindingKind::CommaOutsideQuotes,
                     "a comma outside quotes ends " + setting +
                         ": the rest of the line" + shift);
      } else {
        findings.Add(last_line, FindingKind::TextAfterQuote,
                     "text after the closing quote of " + setting + shift);
      }
    }
  }
  if (items.size() == kFieldCount) {
    CheckPastTwelve(bytes, data_end, lines, items.back(), findings);
  }
  if (data_end + 1 < bytes.size()) {
    findings.Add(lines.Of(data_end), FindingKind::EndMarkEarly,
                 "holds an end-of-file byte (0x1A): nothing after it is read");
  }

  // Line ends inside a quoted value are part of it, and those after the
  // last item are never read.
  const auto inside_quotes = [&](std::size_t offset) {
    return std::any_of(items.begin(), items.end(), [&](const Item& item) {
      return item.span.quoted && item.span.begin < offset &&
             offset < item.span.end;
    });
  };
  const std::size_t read_end =
      items.size() == kFieldCount ? items.back().span.end : bytes.size();
  for (std::size_t i = 0; i < lines.all().size(); ++i) {
    const Line& line = lines.all()[i];
    if (line.end != LineEnd::Lf && line.end != LineEnd::Cr) continue;
    if (line.content_end >= read_end || inside_quotes(line.content_end)) {
      continue;
    }
    findings.Add(
        i + 1,
        line.end == LineEnd::Lf ? FindingKind::LfAlone : FindingKind::CrAlone,
        std::string("ends in ") + (line.end == LineEnd::Lf ? "LF" : "CR") +
            " alone: the file needs CR LF line ends");
  }

  FileCheck check;
  check.findings = std::move(findings).InLineOrder();
  check.past_end_item = items.size() < kFieldCount ? items.size() + 1 : 0;
  check.lines = lines.counted();
  return check;
}

std::string PlainMessage(const Finding& finding) {
  std::string text;
  for (const MessagePart& part : finding.message) text += part.text;
  return text;
}

std::string PastEndCause(const FileCheck& check) {
  constexpr FindingKind kTakeLinesAway[] = {
      FindingKind::LfAlone, FindingKind::QuoteSpansLines,
      FindingKind::QuoteNeverCloses, FindingKind::EndMarkEarly};
  for (const Finding& finding : check.findings) {
    if (std::find(std::begin(kTakeLinesAway), std::end(kTakeLinesAway),
                  finding.kind) != std::end(kTakeLinesAway)) {
      return "line " + std::to_string(finding.line) + " " +
             PlainMessage(finding);
    }
  }
  if (check.lines == 0) return "the file holds no lines; it needs 12";
  return "the file holds " + std::to_string(check.lines) +
         (check.lines == 1 ? " line" : " lines") + "; it needs 12";
}

}  // namespace config
