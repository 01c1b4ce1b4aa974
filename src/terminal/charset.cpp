// The one file that calls iconv.
#include "terminal/charset.h"

#include <iconv.h>

#include "terminal/cp437.h"

namespace terminal {
namespace {

bool IsControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// The one iconv conversion of one character; nullopt where it fails or
// takes more than one byte.
class Converter {
 public:
  Converter(const char* to, const char* from)
      : descriptor_(::iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) ::iconv_close(descriptor_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  // Returns the bytes written to out, 0 on failure.
  std::size_t Convert(const void* in, std::size_t in_size, void* out,
                      std::size_t out_size) {
    // Back to the initial shift state: one character at a time.
    ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    char* in_bytes = const_cast<char*>(static_cast<const char*>(in));
    char* out_bytes = static_cast<char*>(out);
    std::size_t in_left = in_size;
    std::size_t out_left = out_size;
    if (::iconv(descriptor_, &in_bytes, &in_left, &out_bytes, &out_left) ==
            static_cast<std::size_t>(-1) ||
        in_left != 0) {
      return 0;
    }
    return out_size - out_left;
  }

 private:
  iconv_t descriptor_;
};

}  // namespace

Charset Charset::Utf8() {
  Charset charset;
  charset.utf8_ = true;
  charset.Derive();
  return charset;
}

Charset Charset::Cp437() {
  std::array<std::uint8_t, 256> sent{};
  std::array<char32_t, 128> typed{};
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    sent[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(byte);
  }
  for (std::size_t i = 0; i < typed.size(); ++i) {
    typed[i] = Cp437Glyph(static_cast<std::uint8_t>(0x80 + i));
  }
  return Narrow(sent, typed);
}

Charset Charset::Ascii() {
  std::array<std::uint8_t, 256> sent{};
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    sent[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(byte);
  }
  return Narrow(sent, {});
}

Charset Charset::Narrow(const std::array<std::uint8_t, 256>& sent,
                        const std::array<char32_t, 128>& typed) {
  Charset charset;
  for (std::size_t byte = 0; byte < sent.size(); ++byte) {
    charset.sent_[byte] = sent[byte] == 0 || IsControl(sent[byte])
                              ? static_cast<std::uint8_t>('?')
                              : sent[byte];
  }
  charset.sent_[0x00] = ' ';  // drawn blank in every set
  charset.typed_ = typed;
  charset.Derive();
  return charset;
}

void Charset::Derive() {
  // The first byte found for each byte sent stands for all that send it;
  // an ASCII byte sent stands for itself, so ' ' is every blank's look.
  std::array<int, 256> first{};
  first.fill(-1);
  for (int byte = 0; byte < 256; ++byte) {
    const auto index = static_cast<std::size_t>(byte);
    if (utf8_) {
      std::string out;
      Append(out, static_cast<std::uint8_t>(byte));
      length_[index] = static_cast<std::uint8_t>(out.size());
      look_[index] = byte == 0x00 ? ' ' : static_cast<std::uint8_t>(byte);
      continue;
    }
    const std::uint8_t sent = sent_[index];
    length_[index] = 1;
    if (sent >= 0x20 && sent < 0x7F) {
      look_[index] = sent;
    } else {
      if (first[sent] < 0) first[sent] = byte;
      look_[index] = static_cast<std::uint8_t>(first[sent]);
    }
  }
}

void Charset::Append(std::string& out, std::uint8_t byte) const {
  if (!utf8_) {
    out.push_back(static_cast<char>(sent_[byte]));
  } else if (byte >= 0x20 && byte < 0x7F) {
    out.push_back(static_cast<char>(byte));
  } else {
    AppendUtf8(out, Cp437Glyph(byte));
  }
}

std::optional<Charset> CharsetFromIconv(const char* codeset) {
  Converter to_set(codeset, "UTF-32LE");
  Converter from_set("UTF-32LE", codeset);
  if (!to_set.ok() || !from_set.ok()) return std::nullopt;
  const auto usable = [](unsigned char byte) {
    return byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte > 0x9F);
  };
  std::array<std::uint8_t, 256> sent{};
  for (int byte = 0x01; byte <= 0xFF; ++byte) {
    const std::uint32_t code_point =
        Cp437Glyph(static_cast<std::uint8_t>(byte));
    unsigned char out[8];
    if (to_set.Convert(&code_point, sizeof code_point, out, sizeof out) == 1 &&
        usable(out[0])) {
      sent[static_cast<std::size_t>(byte)] = out[0];
    }
  }
  std::array<char32_t, 128> typed{};
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(0x80 + i);
    std::uint32_t code_point = 0;
    if (usable(byte) &&
        from_set.Convert(&byte, 1, &code_point, sizeof code_point) ==
            sizeof code_point) {
      typed[i] = code_point;
    }
  }
  return Charset::Narrow(sent, typed);
}

}  // namespace terminal
