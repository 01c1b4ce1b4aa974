// Any bytes as CALLBACK.CFG: the streaming reader must give the same twelve
// values (or the same item without data) however the file arrives in reads,
// must agree with a plain one-pass reading of the rules and with the file's
// check, and a save of what it read, or of any texts, must read back
// without a field moving.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.h"
#include "config/config_writer.h"
#include "config/file_check.h"
#include "config/item_stream.h"
#include "fuzz_support.h"

namespace {

using config::FieldTexts;
using config::kFieldCount;
using config::kFields;

constexpr char kEndOfData = '\x1a';

struct Load {
  // The item (0 to 11) that found no data, or kFieldCount when all twelve
  // were read.
  std::size_t past_end_at = kFieldCount;
  std::array<std::string, kFieldCount> values;
  // Where in the bytes each item's reading stopped.
  std::array<std::size_t, kFieldCount> item_ends{};
  // Where each item lay, as the reader reports it.
  std::array<config::ItemSpan, kFieldCount> spans{};

  bool Complete() const { return past_end_at == kFieldCount; }
};

std::string Describe(const Load& load) {
  std::string out;
  if (!load.Complete()) {
    out += "past end at item " + std::to_string(load.past_end_at + 1) + "; ";
  }
  for (std::size_t i = 0; i < load.past_end_at; ++i) {
    const config::ItemSpan& span = load.spans[i];
    out += std::to_string(i + 1) + "=" + fuzz::Escaped(load.values[i]) + " [" +
           std::to_string(span.begin) + "," + std::to_string(span.end) + ") ";
  }
  return out;
}

// Reads the way the load does, through the one reading loop, with reads
// of the sizes next_read gives. The loop itself throws if the reader takes
// more than it is given or leaves bytes behind when it asks for more.
template <typename NextRead>
Load ReadItems(std::string_view bytes, NextRead next_read) {
  Load load;
  std::size_t read_end = 0;  // bytes handed to it so far
  config::ItemStream stream([&]() -> std::optional<std::string_view> {
    if (read_end == bytes.size()) return std::nullopt;
    const std::size_t start = read_end;
    read_end = std::min(bytes.size(), read_end + next_read());
    return bytes.substr(start, read_end - start);
  });
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (!stream.Next(kFields[i].width)) {
      load.past_end_at = i;
      return load;
    }
    load.values[i] = stream.value();
    load.item_ends[i] = stream.consumed();
    load.spans[i] = stream.span();
  }
  return load;
}

Load ReadWhole(std::string_view bytes) {
  return ReadItems(bytes, [&] { return bytes.size(); });
}

// The reading rules applied the obvious way: the whole item first, then cut
// to the width. Slow on long items, which is why the reader is not this.
class PlainReader {
 public:
  explicit PlainReader(std::string_view bytes)
      : bytes_(bytes.substr(0, bytes.find(kEndOfData))),
        end_mark_(bytes_.size() < bytes.size()) {}

  // nullopt when the data ends before the item begins.
  std::optional<std::string> Next(std::size_t width) {
    while (More() && bytes_[at_] == ' ') ++at_;
    if (!More()) return std::nullopt;
    span_ = {at_, 0, bytes_[at_] == '"', config::ItemEnd::EndOfData};
    const std::string value = span_.quoted ? Quoted() : Unquoted();
    return config::FitToWidth(value, width);
  }

  // Where the last item lay: from its first byte after the spaces to past
  // the byte that ended it, the tail after a closing quote and the LF
  // after a CR not counted.
  const config::ItemSpan& span() const { return span_; }

 private:
  bool More() const { return at_ < bytes_.size(); }

  void Ended(config::ItemEnd ending) {
    span_.end = at_;
    span_.ending = ending;
  }
  // The item ran to the end of data: a 0x1A byte is the item's last.
  void RanOut() {
    span_.end = at_ + (end_mark_ ? 1 : 0);
    span_.ending =
        end_mark_ ? config::ItemEnd::EndMark : config::ItemEnd::EndOfData;
  }

  std::string Quoted() {
    ++at_;
    std::string value;
    while (More() && bytes_[at_] != '"') {
      if (bytes_[at_] != '\0') value += bytes_[at_];
      ++at_;
    }
    if (!More()) {
      RanOut();
      return value;
    }
    ++at_;
    Ended(config::ItemEnd::ClosingQuote);
    while (More() && bytes_[at_] == ' ') ++at_;
    if (More() && bytes_[at_] == ',') {
      ++at_;
    } else if (More() && bytes_[at_] == '\r') {
      ++at_;
      if (More() && bytes_[at_] == '\n') ++at_;
    }
    return value;
  }

  std::string Unquoted() {
    std::string collected;
    bool after_dropped_lf = false;
    bool ended = false;
    while (!ended && More()) {
      const char byte = bytes_[at_++];
      if (byte == ',') {
        Ended(config::ItemEnd::Comma);
        ended = true;
      } else if (byte == '\r' && after_dropped_lf) {
        after_dropped_lf = false;
      } else if (byte == '\r') {
        Ended(config::ItemEnd::LineEnd);
        if (More() && bytes_[at_] == '\n') ++at_;
        ended = true;
      } else {
        after_dropped_lf = byte == '\n';
        if (byte != '\n' && byte != '\0') collected += byte;
      }
    }
    if (!ended) RanOut();
    const std::size_t first = collected.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::string_view kept = std::string_view(collected).substr(first);
    if (kept.front() == '"') {
      const std::string_view inner = kept.substr(1);
      return std::string(inner.substr(0, inner.find('"')));
    }
    return std::string(kept.substr(0, kept.find_last_not_of(' ') + 1));
  }

  std::string_view bytes_;
  bool end_mark_;  // a 0x1A byte ends bytes_
  std::size_t at_ = 0;
  config::ItemSpan span_;
};

Load ReadPlain(std::string_view bytes) {
  Load load;
  PlainReader reader(bytes);
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    std::optional<std::string> value = reader.Next(kFields[i].width);
    if (!value) {
      load.past_end_at = i;
      return load;
    }
    load.values[i] = std::move(*value);
    load.spans[i] = reader.span();
  }
  return load;
}

bool SameResult(const Load& a, const Load& b) {
  return a.past_end_at == b.past_end_at && a.values == b.values &&
         a.spans == b.spans;
}

// The text a save starts from: the free-text fields lose their spaces.
std::string_view SavedText(std::size_t field, std::string_view text) {
  if (!kFields[field].trimmed_on_save) return text;
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What a save of this text, written as line (CR LF excluded), must read
// back as, where the text alone says: a quoted line gives the text whole,
// less what reading drops at its ends, each double quote an apostrophe; a
// bare one holding no byte that means more to the reading than a character
// gives the text itself. nullopt for a bare line that holds such bytes: it
// reads as its line reads, which the caller holds to no field moving.
std::optional<std::string> ReadBackOf(std::size_t field, std::string_view text,
                                      std::string_view line) {
  const std::string_view saved = SavedText(field, text);
  std::string value;
  for (const char byte : saved) {
    if (byte != '\0' && byte != kEndOfData) value += byte;
  }
  value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
  if (line == saved) {
    const bool plain = saved.find_first_of(std::string_view(
                           ",\r\n\0\x1a", 5)) == std::string_view::npos &&
                       !value.starts_with('"');
    if (!plain) return std::nullopt;
    return config::FitToWidth(value, kFields[field].width);
  }
  value.erase(value.find_last_not_of(' ') + 1);
  for (char& byte : value) byte = byte == '"' ? '\'' : byte;
  return config::FitToWidth(value, kFields[field].width);
}

// A save is twelve lines that read back as twelve items, item n from line
// n as if the reading began there; texts come back as ReadBackOf says.
void CheckSaveReadsBack(const FieldTexts& texts, bool texts_were_loaded) {
  const config::SaveImage image = config::BuildSaveImage(texts);
  const std::string_view bytes = image.bytes;
  const auto shown = [&] { return fuzz::Escaped(bytes); };
  FUZZ_CHECK(image.line_ends.back() == bytes.size(), shown());

  const Load load = ReadWhole(bytes);
  FUZZ_CHECK(load.Complete(), Describe(load) + "from " + shown());
  const Load after = ReadWhole(bytes.substr(image.line_ends[kFieldCount - 2]));
  FUZZ_CHECK(after.past_end_at == 1, "a thirteenth item in " + shown());

  std::size_t line_start = 0;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const std::size_t line_end = image.line_ends[i];
    const auto where = [&] {
      return "line " + std::to_string(i + 1) + " of " + shown();
    };
    FUZZ_CHECK(line_end >= line_start + 2, where());
    const std::string_view line =
        bytes.substr(line_start, line_end - line_start);
    FUZZ_CHECK(line.ends_with("\r\n"), where());
    // Read afresh from this line's first byte, the item must be the one the
    // whole file gives and end where it ends there: else a field moved.
    config::ItemStream fresh =
        config::ItemStream::Over(bytes.substr(line_start));
    FUZZ_CHECK(fresh.Next(kFields[i].width) &&
                   fresh.value() == load.values[i] &&
                   line_start + fresh.consumed() == load.item_ends[i],
               where());
    FUZZ_CHECK(load.item_ends[i] < line_end, where());

    const std::string_view text = texts[i];
    const std::optional<std::string> expected =
        ReadBackOf(i, text, line.substr(0, line.size() - 2));
    // Whatever the file gave comes back, but for an LF inside a value
    // written bare, which the reading drops as it always does.
    if (texts_were_loaded && text.find('\n') == std::string_view::npos) {
      FUZZ_CHECK(expected.has_value() && load.values[i] == *expected,
                 where() + " text " + fuzz::Escaped(text));
    }
    if (expected) {
      FUZZ_CHECK(load.values[i] == *expected,
                 where() + " text " + fuzz::Escaped(text) + " read back as " +
                     fuzz::Escaped(load.values[i]));
    }
    line_start = line_end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const Load whole = ReadWhole(bytes);
  const Load one_by_one = ReadItems(bytes, [] { return std::size_t{1}; });
  fuzz::ReadSizes sizes(bytes);
  const Load in_reads = ReadItems(bytes, [&] { return sizes.Next(); });
  FUZZ_CHECK(SameResult(whole, one_by_one),
             Describe(whole) + "\nbyte by byte: " + Describe(one_by_one));
  FUZZ_CHECK(SameResult(whole, in_reads),
             Describe(whole) + "\nin reads: " + Describe(in_reads));

  const Load plain = ReadPlain(bytes);
  FUZZ_CHECK(SameResult(whole, plain), "reader: " + Describe(whole) +
                                           "\nrules: " + Describe(plain) +
                                           "\nfile: " + fuzz::Escaped(bytes));

  // The file's check reads it by the same rules: it fails where the load
  // does, and its own bookkeeping of where each item lies holds.
  const config::FileCheck check = config::CheckFile(bytes);
  FUZZ_CHECK(
      check.past_end_item == (whole.Complete() ? 0 : whole.past_end_at + 1),
      "check: item " + std::to_string(check.past_end_item) +
          "\nload: " + Describe(whole));

  if (whole.Complete()) {
    CheckSaveReadsBack(whole.values, /*texts_were_loaded=*/true);
  }

  // The same bytes as twelve texts typed into the fields: anything a field
  // can hold.
  FieldTexts texts;
  std::size_t at = 0;
  for (std::string& text : texts) {
    const std::size_t length = std::min(sizes.Next() % 48, size - at);
    text.assign(bytes.substr(at, length));
    at += length;
  }
  CheckSaveReadsBack(texts, /*texts_were_loaded=*/false);
  return 0;
}
