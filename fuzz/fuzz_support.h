// What the fuzz targets share: a check that names the broken property and
// stops the run where libFuzzer saves the input, and the read sizes a target
// cuts its input into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Prints the property and what was seen, then traps: libFuzzer takes the
// trap as a crash and keeps the input that caused it.
[[noreturn]] inline void Fail(const char* file, int line, const char* property,
                              const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: property broken: %s\n%s\n", file, line,
               property, detail.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

// Bytes as C escapes, so a failure shows control bytes and quotes plainly.
inline std::string Escaped(std::string_view bytes) {
  constexpr std::size_t kShown = 400;
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      out += static_cast<char>(byte);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  out += '"';
  if (bytes.size() > kShown) {
    out += " ... (" + std::to_string(bytes.size()) + " bytes)";
  }
  return out;
}

// FNV-1a: choices a target makes from its input, so that the same input
// always runs the same way and every mutation may run another.
inline std::uint64_t Hash(std::string_view data) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const char byte : data) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001B3ULL;
  }
  return hash;
}

// Read sizes drawn from the input's own bytes: the same input always splits
// the same way, and every mutation splits it anew. Most reads are a byte or
// a few, as from a terminal or a slow pipe; some are long, so that both
// sides of every length limit are met.
class ReadSizes {
 public:
  explicit ReadSizes(std::string_view data) : state_(Hash(data) | 1) {}

  std::size_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    const std::uint64_t pick = state_ >> 40;
    switch (pick % 8) {
      case 0:
      case 1:
      case 2:
        return 1;
      case 3:
      case 4:
        return 2 + (pick >> 3) % 7;
      case 5:
        return 9 + (pick >> 3) % 62;
      case 6:
        return 71 + (pick >> 3) % 200;
      default:
        return 271 + (pick >> 3) % 5000;
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace fuzz

// The property as written in the source, and a detail built only when it
// fails.
#define FUZZ_CHECK(property, detail)                         \
  do {                                                       \
    if (!(property)) {                                       \
      ::fuzz::Fail(__FILE__, __LINE__, #property, (detail)); \
    }                                                        \
  } while (false)
