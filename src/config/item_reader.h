// The reading rules of CALLBACK.CFG as a pure, streaming core: bytes go in
// in chunks of any size, items come out already cut to a field width, each
// with where it lay in the data. Memory stays at the width however long an
// item is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// What ended the reading of an item.
enum class ItemEnd : std::uint8_t {
  Comma,
  LineEnd,       // a CR; an LF after it is left to the next item
  ClosingQuote,  // the spaces, comma or CR after it are left to the next
  EndMark,       // a 0x1A byte
  EndOfData,     // the physical end of the file
};

// Where an item lay, in offsets from the first byte fed to the reader.
struct ItemSpan {
  // Its first own byte: past the spaces skipped before it and whatever the
  // item before it left (an LF after a CR, the tail after a closing quote).
  std::size_t begin = 0;
  // One past the byte that ended it; for EndOfData, the end of the data.
  std::size_t end = 0;
  bool quoted = false;  // its first own byte is the opening quote
  ItemEnd ending = ItemEnd::EndOfData;

  friend bool operator==(const ItemSpan&, const ItemSpan&) = default;
};

class ItemReader {
 public:
  enum class Status {
    NeedMore,  // the item is not finished: Feed more bytes, or Finish
    Done,      // value() holds the item, cut and padded to the width
    PastEnd,   // end of data met before the item began (error 62)
  };

  // Starts reading the next item, to be assigned to a field of this width.
  void BeginItem(std::size_t width);

  // Consumes bytes from the front of data. Returns the status and, through
  // used, how many bytes of data were consumed; bytes after a finished item
  // are left unconsumed and belong to the next item.
  Status Feed(std::string_view data, std::size_t& used);

  // The physical end of the file: no more bytes will come.
  Status Finish();

  // Pre: the last status was Done. Exactly the width given to BeginItem.
  const std::string& value() const { return value_; }

  // Whether the item has met its first own byte; from then on span() has
  // its begin and whether it is quoted.
  bool begun() const;
  // Pre: the last status was Done, or begun() for begin and quoted alone.
  const ItemSpan& span() const { return span_; }

 private:
  // Where the reading stands; see item_reader.cpp.
  enum class Phase : unsigned char;

  // Reads from next on, phase after phase, until one ends the run.
  Status Run(const char*& next, const char* end);
  // One phase each: it reads from next on and either ends the run with a
  // status or moves phase_ on and returns nothing.
  using Step = std::optional<Status>;
  Step StartItem(const char*& next, const char* end);
  Step TakeLfAfterCr(const char*& next, const char* end);
  Step EndQuotedItem(const char*& next, const char* end);
  Step CollectQuoted(const char*& next, const char* end);
  Step StartUnquoted(const char*& next, const char* end);
  Step CollectUnquoted(const char*& next, const char* end);
  // Handles a byte that stops the collecting of an unquoted item, next
  // being the byte after it; true when it ended the item.
  bool UnquotedStop(char byte, const char* next);
  void Keep(const char* begin, const char* end);
  // end: one past the byte that ended the item.
  Status Finished(Phase next_start, ItemEnd ending, std::size_t end);
  // The offset in the whole data of a byte of the chunk being fed.
  std::size_t OffsetOf(const char* byte) const {
    return taken_ + static_cast<std::size_t>(byte - chunk_);
  }

  std::size_t width_ = 0;
  std::string value_;  // never longer than width_
  Phase phase_{};
  // How the next item starts: the end of this one may still owe the stream
  // an LF after a CR, or the tail after a closing quote.
  Phase next_start_{};
  bool end_of_data_ = false;  // a 0x1A byte or Finish: it stays met
  bool after_dropped_lf_ = false;
  ItemSpan span_;
  std::size_t taken_ = 0;        // bytes taken by the Feeds before this one
  const char* chunk_ = nullptr;  // the data of the Feed under way
};

}  // namespace config
