// The one loop that drives ItemReader over data that arrives in chunks:
// the load's reads, a benchmark's buffer, a test's cuts. It hands the
// reader each chunk until an item is done, keeps what the reader left for
// the next item, and finishes the reader when the data is over.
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

  explicit ItemStream(ChunkSource next_chunk);

  // All of data as one chunk. Pre: data outlives the stream.
  static ItemStream Over(std::string_view data);

  // Reads the next item for a field of this width. True with value() set;
  // false when the data ended before the item began (error 62), and false
  // from then on.
  // Throws std::logic_error if the reader breaks its contract (it takes
  // more than it is given, or asks for more without taking all of it),
  // which would lose or invent bytes of the file.
  bool Next(std::size_t width);

  // Pre: the last Next returned true. Exactly the width given to it.
  const std::string& value() const { return reader_.value(); }

  // Bytes of the data the reader has taken so far: where the last item's
  // reading stopped.
  std::size_t consumed() const { return consumed_; }

 private:
  ChunkSource next_chunk_;
  ItemReader reader_;
  std::string_view pending_;
  std::size_t consumed_ = 0;
  bool source_over_ = false;
  bool past_end_ = false;
};

}  // namespace config
