#include "config/item_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace config {

// Leading is the zero value: a fresh reader starts the first item there.
// The first three come before the item's first own byte.
enum class ItemReader::Phase : unsigned char {
  Leading,       // spaces before the item are skipped
  AfterCr,       // an LF right here still belongs to the CR before it
  AfterQuote,    // tail of a quoted item: spaces, then a comma or a CR
  Quoted,        // after the opening quote, up to the closing one
  UnquotedLead,  // tabs and spaces that the value does not keep
  Unquoted,
  InnerQuoted,  // unquoted, but what was collected began with a quote
  InnerClosed,  // past that inner closing quote: nothing more is kept
  Done,
};

namespace {

constexpr char kEndOfData = '\x1a';

// The bytes that interrupt a run in each phase. Between them, bytes are
// kept (or skipped) in bulk, which is where a long item spends its time.
constexpr std::array<char, 3> kQuotedStops = {'"', '\0', kEndOfData};
constexpr std::array<char, 5> kUnquotedStops = {',', '\r', '\n', '\0',
                                                kEndOfData};
constexpr std::array<char, 6> kInnerQuotedStops = {'"',  ',',  '\r',
                                                   '\n', '\0', kEndOfData};
// NUL needs no stop once nothing is kept: dropping it changes nothing.
constexpr std::array<char, 4> kInnerClosedStops = {',', '\r', '\n', kEndOfData};
constexpr std::array<char, 1> kSpace = {' '};
constexpr std::array<char, 2> kBlanks = {' ', '\t'};

template <std::size_t N>
bool IsOneOf(char byte, const std::array<char, N>& set) {
  return std::find(set.begin(), set.end(), byte) != set.end();
}

// A long item spends nearly all its time finding the next byte of a small
// set. memchr, which the C library runs many bytes a compare, finds each
// byte of the set in turn, and each search ends where an earlier one found
// its byte. The search starts with a short window that doubles up to
// kLongestWindow: a short item ends in the first window, whatever bytes of
// the set its chunk lacks, and a long one is scanned in long strides.
constexpr std::size_t kFirstWindow = 64;
constexpr std::size_t kLongestWindow = 64 * 1024;

template <std::size_t N>
const char* FindFirstOf(const char* begin, const char* end,
                        const std::array<char, N>& set) {
  std::size_t window = kFirstWindow;
  while (begin != end) {
    const char* window_end =
        begin + std::min(window, static_cast<std::size_t>(end - begin));
    const char* first = window_end;
    for (const char byte : set) {
      const void* found =
          std::memchr(begin, byte, static_cast<std::size_t>(first - begin));
      if (found != nullptr) first = static_cast<const char*>(found);
    }
    if (first != window_end) return first;
    begin = window_end;
    window = std::min(window * 2, kLongestWindow);
  }
  return end;
}

// Runs of blanks are short in any file the verifier reads; a plain loop.
template <std::size_t N>
const char* SkipAll(const char* begin, const char* end,
                    const std::array<char, N>& set) {
  while (begin != end && IsOneOf(*begin, set)) ++begin;
  return begin;
}

}  // namespace

void ItemReader::BeginItem(std::size_t width) {
  width_ = width;
  value_.clear();
  value_.reserve(width);
  phase_ = next_start_;
  after_dropped_lf_ = false;
  span_ = {};
}

ItemReader::Status ItemReader::Feed(std::string_view data, std::size_t& used) {
  chunk_ = data.data();
  const char* next = chunk_;
  const Status status = Run(next, data.data() + data.size());
  used = static_cast<std::size_t>(next - data.data());
  taken_ += used;
  return status;
}

bool ItemReader::begun() const {
  switch (phase_) {
    case Phase::Leading:
    case Phase::AfterCr:
    case Phase::AfterQuote:
      return false;
    default:
      return true;
  }
}

ItemReader::Status ItemReader::Finish() {
  end_of_data_ = true;
  switch (phase_) {
    case Phase::Leading:
    case Phase::AfterCr:
    case Phase::AfterQuote:
      return Status::PastEnd;
    case Phase::Done:
      return Status::Done;
    default:
      return Finished(Phase::Leading, ItemEnd::EndOfData, taken_);
  }
}

void ItemReader::Keep(const char* begin, const char* end) {
  const std::size_t room = width_ - value_.size();
  value_.append(begin, std::min(room, static_cast<std::size_t>(end - begin)));
}

ItemReader::Status ItemReader::Finished(Phase next_start, ItemEnd ending,
                                        std::size_t end) {
  value_.resize(width_, ' ');
  phase_ = Phase::Done;
  next_start_ = next_start;
  span_.end = end;
  span_.ending = ending;
  return Status::Done;
}

bool ItemReader::UnquotedStop(char byte, const char* next) {
  switch (byte) {
    case ',':
      Finished(Phase::Leading, ItemEnd::Comma, OffsetOf(next));
      return true;
    case '\r':
      if (after_dropped_lf_) {
        after_dropped_lf_ = false;
        return false;
      }
      Finished(Phase::AfterCr, ItemEnd::LineEnd, OffsetOf(next));
      return true;
    case '\n':
      after_dropped_lf_ = true;
      return false;
    case kEndOfData:
      end_of_data_ = true;
      Finished(Phase::Leading, ItemEnd::EndMark, OffsetOf(next));
      return true;
    default:  // NUL, dropped; it also parts an LF from a CR after it
      after_dropped_lf_ = false;
      return false;
  }
}

ItemReader::Status ItemReader::Run(const char*& next, const char* end) {
  if (phase_ != Phase::Done && end_of_data_) return Status::PastEnd;
  for (;;) {
    Step step;
    switch (phase_) {
      case Phase::Leading:
        step = StartItem(next, end);
        break;
      case Phase::AfterCr:
        step = TakeLfAfterCr(next, end);
        break;
      case Phase::AfterQuote:
        step = EndQuotedItem(next, end);
        break;
      case Phase::Quoted:
        step = CollectQuoted(next, end);
        break;
      case Phase::UnquotedLead:
        step = StartUnquoted(next, end);
        break;
      case Phase::Unquoted:
      case Phase::InnerQuoted:
      case Phase::InnerClosed:
        step = CollectUnquoted(next, end);
        break;
      case Phase::Done:
        return Status::Done;
    }
    if (step) return *step;
  }
}

// The phases are inline: Run is their only caller, and a file of many short
// items would pay for a call at each phase of each.

// Whether the item is quoted, unquoted, or there is none: the data ended.
inline ItemReader::Step ItemReader::StartItem(const char*& next,
                                              const char* end) {
  next = SkipAll(next, end, kSpace);
  if (next == end) return Status::NeedMore;
  if (*next == kEndOfData) {
    ++next;
    end_of_data_ = true;
    return Status::PastEnd;
  }
  span_.begin = OffsetOf(next);
  span_.quoted = *next == '"';
  if (span_.quoted) {
    ++next;
    phase_ = Phase::Quoted;
  } else {
    phase_ = Phase::UnquotedLead;
  }
  return std::nullopt;
}

// Whether an LF belongs to the CR that ended the item before.
inline ItemReader::Step ItemReader::TakeLfAfterCr(const char*& next,
                                                  const char* end) {
  if (next == end) return Status::NeedMore;
  if (*next == '\n') ++next;
  phase_ = Phase::Leading;
  return std::nullopt;
}

// Past a closing quote and the spaces after it: a comma or a CR still
// belongs to the item just read; anything else begins the next one.
inline ItemReader::Step ItemReader::EndQuotedItem(const char*& next,
                                                  const char* end) {
  next = SkipAll(next, end, kSpace);
  if (next == end) return Status::NeedMore;
  if (*next == ',') {
    ++next;
    phase_ = Phase::Leading;
  } else if (*next == '\r') {
    ++next;
    phase_ = Phase::AfterCr;
  } else {
    phase_ = Phase::Leading;
  }
  return std::nullopt;
}

// Keeps everything up to the closing quote or the end of data, NULs
// dropped.
inline ItemReader::Step ItemReader::CollectQuoted(const char*& next,
                                                  const char* end) {
  const char* stop = FindFirstOf(next, end, kQuotedStops);
  Keep(next, stop);
  next = stop;
  if (next == end) return Status::NeedMore;
  const char byte = *next++;
  if (byte == '"') {
    return Finished(Phase::AfterQuote, ItemEnd::ClosingQuote, OffsetOf(next));
  }
  if (byte == kEndOfData) {
    end_of_data_ = true;
    return Finished(Phase::Leading, ItemEnd::EndMark, OffsetOf(next));
  }
  return std::nullopt;  // NUL, dropped
}

// Whether an unquoted item ends before it keeps anything, and whether what
// it keeps begins with a quote.
inline ItemReader::Step ItemReader::StartUnquoted(const char*& next,
                                                  const char* end) {
  const char* stop = SkipAll(next, end, kBlanks);
  if (stop != next) after_dropped_lf_ = false;
  next = stop;
  if (next == end) return Status::NeedMore;
  const char byte = *next;
  if (IsOneOf(byte, kUnquotedStops)) {
    ++next;
    if (UnquotedStop(byte, next)) return Status::Done;
    return std::nullopt;
  }
  // The first byte the value keeps; a quote here is not kept itself.
  after_dropped_lf_ = false;
  if (byte == '"') {
    ++next;
    phase_ = Phase::InnerQuoted;
  } else {
    phase_ = Phase::Unquoted;
  }
  return std::nullopt;
}

// Keeps an unquoted item's bytes, or after an inner closing quote skips
// them, up to the byte that ends the item.
inline ItemReader::Step ItemReader::CollectUnquoted(const char*& next,
                                                    const char* end) {
  // Trailing spaces are never trimmed: once padded to the width they look
  // the same as the spaces that fill the field.
  const char* stop = nullptr;
  if (phase_ == Phase::Unquoted) {
    stop = FindFirstOf(next, end, kUnquotedStops);
    Keep(next, stop);
  } else if (phase_ == Phase::InnerQuoted) {
    stop = FindFirstOf(next, end, kInnerQuotedStops);
    Keep(next, stop);
  } else {
    stop = FindFirstOf(next, end, kInnerClosedStops);
  }
  if (stop != next) after_dropped_lf_ = false;
  next = stop;
  if (next == end) return Status::NeedMore;
  const char byte = *next++;
  if (byte == '"') {  // only InnerQuoted stops at a quote
    after_dropped_lf_ = false;
    phase_ = Phase::InnerClosed;
  } else if (UnquotedStop(byte, next)) {
    return Status::Done;
  }
  return std::nullopt;
}

}  // namespace config
