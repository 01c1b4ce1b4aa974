// The one loop that drives ItemReader over data that arrives in chunks:
// the load's reads, a benchmark's buffer, a test's cuts, the file's check.
// It hands the reader each chunk until an item is done, keeps what the
// reader left for the next item, and finishes the reader when the data is
// over. Asked to, it also counts the lines the items lie on.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/item_reader.h"

namespace config {

class ItemStream {
 public:
  // The next chunk of the data, nullopt once it is over. An empty chunk is
  // no end, only nothing for now. A chunk stays valid until the next call.
  using ChunkSource = std::function<std::optional<std::string_view>()>;

  // Counting the lines costs a pass over every byte, which the load does
  // without: it never says where a value was.
  enum class Lines : bool { Uncounted, Counted };

  explicit ItemStream(ChunkSource next_chunk, Lines lines = Lines::Uncounted);

  // All of data as one chunk. Pre: data outlives the stream.
  static ItemStream Over(std::string_view data, Lines lines = Lines::Uncounted);

  // Reads the next item for a field of this width. True with value() set;
  // false when the data ended before the item began (error 62), and false
  // from then on.
  // Throws std::logic_error if the reader breaks its contract (it takes
  // more than it is given, or asks for more without taking all of it),
  // which would lose or invent bytes of the file.
  bool Next(std::size_t width);

  // Pre: the last Next returned true. Exactly the width given to it.
  const std::string& value() const { return reader_.value(); }

  // Pre: the last Next returned true. Where the item lay in the data.
  const ItemSpan& span() const { return reader_.span(); }

  // Pre: Lines::Counted, and the last Next returned true. The lines, 1 on,
  // of the item's first own byte and of the byte that ended it, as a text
  // editor shows lines: CR LF, CR alone and LF alone each end one, and a
  // line end belongs to the line it ends.
  std::size_t first_line() const { return first_line_; }
  std::size_t last_line() const { return last_line_; }

  // Bytes of the data the reader has taken so far: where the last item's
  // reading stopped.
  std::size_t consumed() const { return consumed_; }

 private:
  ChunkSource next_chunk_;
  // Counts the line ends of taken, the bytes of pending_ that the reader
  // has just taken, and notes the lines of the item's ends among them.
  void CountLines(std::string_view taken, std::size_t taken_at, bool done);
  void CountLineEnds(std::string_view bytes);

  ItemReader reader_;
  std::string_view pending_;
  std::size_t consumed_ = 0;
  bool source_over_ = false;
  bool past_end_ = false;

  bool count_lines_;
  std::size_t line_ends_ = 0;    // among the bytes taken so far
  bool after_cr_ = false;        // the last byte taken was a CR
  bool after_line_end_ = false;  // it was a CR or an LF
  std::size_t first_line_ = 0;   // 0 until the item has begun
  std::size_t last_line_ = 0;
};

}  // namespace config
