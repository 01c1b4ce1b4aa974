#include "config/item_stream.h"

#include <stdexcept>
#include <utility>

namespace config {

ItemStream::ItemStream(ChunkSource next_chunk, Lines lines)
    : next_chunk_(std::move(next_chunk)),
      count_lines_(lines == Lines::Counted) {}

ItemStream ItemStream::Over(std::string_view data, Lines lines) {
  return ItemStream(
      [data, given = false]() mutable -> std::optional<std::string_view> {
        if (std::exchange(given, true)) return std::nullopt;
        return data;
      },
      lines);
}

bool ItemStream::Next(std::size_t width) {
  if (past_end_) return false;
  reader_.BeginItem(width);
  first_line_ = 0;
  ItemReader::Status status = ItemReader::Status::NeedMore;
  for (;;) {
    std::size_t used = 0;
    status = reader_.Feed(pending_, used);
    if (used > pending_.size()) {
      throw std::logic_error("ItemReader took more bytes than it was given");
    }
    if (count_lines_) {
      CountLines(pending_.substr(0, used), consumed_,
                 status == ItemReader::Status::Done);
    }
    pending_.remove_prefix(used);
    consumed_ += used;
    if (status != ItemReader::Status::NeedMore) break;
    // The next chunk takes the place of this one: a byte left here would
    // vanish from the data.
    if (!pending_.empty()) {
      throw std::logic_error("ItemReader asked for more and left bytes");
    }
    if (source_over_) {
      status = reader_.Finish();
      if (count_lines_) {
        CountLines({}, consumed_, status == ItemReader::Status::Done);
      }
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

void ItemStream::CountLines(std::string_view taken, std::size_t taken_at,
                            bool done) {
  // An LF right after a CR ends no line of its own: it is on the CR's.
  const auto line_of_next = [this](char byte) {
    return byte == '\n' && after_cr_ ? line_ends_ : line_ends_ + 1;
  };
  // The reader meets the item's first own byte in the Feed that takes it.
  if (first_line_ == 0 && reader_.begun()) {
    const std::size_t before = reader_.span().begin - taken_at;
    if (reader_.span().begin < taken_at || before >= taken.size()) {
      throw std::logic_error("ItemReader began an item it did not take");
    }
    CountLineEnds(taken.substr(0, before));
    first_line_ = line_of_next(taken[before]);
    taken.remove_prefix(before);
  }
  CountLineEnds(taken);
  // Done, the reader has taken the byte that ended the item last.
  if (done) last_line_ = after_line_end_ ? line_ends_ : line_ends_ + 1;
}

void ItemStream::CountLineEnds(std::string_view bytes) {
  if (bytes.empty()) return;
  for (const char byte : bytes) {
    if (byte == '\r' || (byte == '\n' && !after_cr_)) ++line_ends_;
    after_cr_ = byte == '\r';
  }
  after_line_end_ = bytes.back() == '\r' || bytes.back() == '\n';
}

}  // namespace config
