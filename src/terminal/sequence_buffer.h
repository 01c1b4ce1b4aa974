// A short control sequence, built on the stack: the cursor moves and the
// pens both build theirs in one.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace terminal {

class SequenceBuffer {
 public:
  SequenceBuffer() = default;
  explicit SequenceBuffer(std::string_view text) { Append(text); }

  void Append(std::string_view text) {
    for (const char c : text) bytes_[size_++] = c;
  }
  void AppendNumber(int number);
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, 32> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace terminal
