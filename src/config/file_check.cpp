#include "config/file_check.h"

#include <algorithm>

#include "config/config_record.h"
#include "config/item_reader.h"
#include "config/item_stream.h"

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

std::string Quote(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

class Findings {
 public:
  void Add(std::size_t line, FindingKind kind, std::string message) {
    findings_.push_back({line, kind, std::move(message)});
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

// What the value of setting index holds that its line does not show: the
// blanks the load drops, the cut, and what its kind does not take.
void CheckValue(std::size_t index, const Item& item, std::string_view line,
                Findings& findings) {
  const FieldSpec& field = kFields[index];
  const std::size_t number = index + 1;
  std::string shown = FitToWidth(item.value, field.width);
  shown.erase(shown.find_last_not_of(' ') + 1);
  const std::string setting(field.setting);
  // Spaces alone are dropped to no effect: the field is padded with them.
  const bool starts_blank =
      !line.empty() && (line.front() == ' ' || line.front() == '\t');
  if (starts_blank &&
      FitToWidth(line, field.width) != FitToWidth(item.value, field.width)) {
    findings.Add(number, FindingKind::LeadingBlanks,
                 setting + " begins with blanks that the load drops: it is " +
                     "read as " + Quote(shown));
  }
  if (item.value.size() > field.width) {
    findings.Add(number, FindingKind::TooLong,
                 setting + " holds " + std::to_string(item.value.size()) +
                     " characters where " + std::to_string(field.width) +
                     (field.width == 1 ? " fits" : " fit") +
                     ": it is read as " + Quote(shown));
  }
  if (field.key_class == KeyClass::Digits &&
      shown.find_first_not_of("0123456789") != std::string::npos) {
    findings.Add(
        number, FindingKind::NotDigits,
        setting + " is read as " + Quote(shown) + ", which is not digits");
  }
  if (field.key_class == KeyClass::YesNo && shown != "Y" && shown != "N") {
    findings.Add(
        number, FindingKind::NotYesNo,
        setting +
            (shown.empty() ? " is empty" : " is read as " + Quote(shown)) +
            ", which is neither Y nor N");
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
  const std::string_view rest =
      bytes.substr(last.span.end, data_end - last.span.end);
  const std::size_t first = rest.find_first_not_of(kNothingLost);
  if (first == std::string_view::npos) return;
  const std::size_t offset = last.span.end + first;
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
    in_place = in_place && first_line == k + 1;
    if (in_place) {
      const Line& line = lines.all()[k];
      CheckValue(k, item,
                 bytes.substr(line.begin, line.content_end - line.begin),
                 findings);
    }
    in_place = in_place && last_line == k + 1;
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

std::string PastEndCause(const FileCheck& check) {
  constexpr FindingKind kTakeLinesAway[] = {
      FindingKind::LfAlone, FindingKind::QuoteSpansLines,
      FindingKind::QuoteNeverCloses, FindingKind::EndMarkEarly};
  for (const Finding& finding : check.findings) {
    if (std::find(std::begin(kTakeLinesAway), std::end(kTakeLinesAway),
                  finding.kind) != std::end(kTakeLinesAway)) {
      return "line " + std::to_string(finding.line) + " " + finding.message;
    }
  }
  if (check.lines == 0) return "the file holds no lines; it needs 12";
  return "the file holds " + std::to_string(check.lines) +
         (check.lines == 1 ? " line" : " lines") + "; it needs 12";
}

}  // namespace config
