/*
 * Pulls chunks from a callback and lets the reader take one item per Next call. pending_ carries
 * the bytes left over by one call into the next, consumed_ adds up what was taken, and
 * source_over_ and past_end_ stay set once true, so a source that has ended is not asked again.
 */
#include "config/item_stream.h"

#include <stdexcept>
#include <utility>

namespace config {

ItemStream::ItemStream(ChunkSource next_chunk)
    : next_chunk_(std::move(next_chunk)) {}

ItemStream ItemStream::Over(std::string_view data) {
  return ItemStream(
      [data, given = false]() mutable -> std::optional<std::string_view> {
        // The first call sets given and returns the data; the second returns nullopt. Without the
        // flag the same bytes would come round again.
        if (std::exchange(given, true)) return std::nullopt;
        return data;
      });
}

bool ItemStream::Next(std::size_t width) {
  if (past_end_) return false;
  reader_.BeginItem(width);
  ItemReader::Status status = ItemReader::Status::NeedMore;
  for (;;) {
    std::size_t used = 0;
    status = reader_.Feed(pending_, used);
    if (used > pending_.size()) {
      throw std::logic_error("ItemReader took more bytes than it was given");
    }
    pending_.remove_prefix(used);
    consumed_ += used;
    if (status != ItemReader::Status::NeedMore) break;
    // The next chunk takes the place of this one: a byte left here would
    // vanish from the data.
    if (!pending_.empty()) {
      throw std::logic_error("ItemReader asked for more and left bytes");
    }
    // Reached only when the reader has taken all of pending_ and still wants more, so Finish
    // cannot cut off unread bytes.
    if (source_over_) {
      status = reader_.Finish();
      break;
    }
    const std::optional<std::string_view> chunk = next_chunk_();
    if (chunk) {
      pending_ = *chunk;
    } else {
      source_over_ = true;
    }
  }
  if (status == ItemReader::Status::NeedMore) {
    throw std::logic_error("ItemReader asked for more after the end");
  }
  past_end_ = status == ItemReader::Status::PastEnd;
  if (!past_end_ && reader_.value().size() != width) {
    throw std::logic_error("ItemReader gave a value not of the width");
  }
  return !past_end_;
}

}  // namespace config
