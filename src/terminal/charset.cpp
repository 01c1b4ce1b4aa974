// The one file that calls iconv.
#include "terminal/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/cp437.h"

namespace terminal {

// One iconv conversion, from the initial shift state each time: a call
// depends on its input alone.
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

  struct Result {
    std::size_t read = 0;
    std::size_t written = 0;
    int error = 0;  // EINVAL: input ends inside a character; EILSEQ: none
  };

  // Converts in into the first `room` bytes of out, then writes what the
  // converter still holds back into the rest of out_size: a character it
  // keeps for a mark that may follow (CP1258, BIG5-HKSCS the other way),
  // or the second code point of a character that stands for two.
  Result Convert(const void* in, std::size_t in_size, void* out,
                 std::size_t room, std::size_t out_size) const {
    ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    char* in_bytes = const_cast<char*>(static_cast<const char*>(in));
    char* out_bytes = static_cast<char*>(out);
    std::size_t in_left = in_size;
    std::size_t room_left = room;
    Result result;
    if (::iconv(descriptor_, &in_bytes, &in_left, &out_bytes, &room_left) ==
        static_cast<std::size_t>(-1)) {
      result.error = errno;
    }
    result.read = in_size - in_left;
    std::size_t out_left = out_size - (room - room_left);
    // Only a call that ran out of room, or took all its input and gave
    // nothing, can leave something held back.
    if (result.error == E2BIG || (result.error == 0 && room_left == room)) {
      ::iconv(descriptor_, nullptr, nullptr, &out_bytes, &out_left);
    }
    result.written = out_size - out_left;
    return result;
  }

  // Whether bytes are the start of a character and no more.
  bool Begins(std::string_view bytes) const {
    char32_t code_point = 0;
    const Result result = Convert(bytes.data(), bytes.size(), &code_point,
                                  sizeof code_point, sizeof code_point);
    return result.error == EINVAL && result.written == 0;
  }

 private:
  iconv_t descriptor_;
};

namespace {

bool IsControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// The longest character of the multi-byte sets a locale may have (GB18030,
// EUC-TW).
constexpr std::size_t kMaxCharacter = 4;

// Every double-byte set frames a character as a lead byte from 0x81 to 0xFE
// and a trail byte from 0x40 to 0xFE but 0x7F, whatever characters it
// assigns. The terminal may know characters that iconv does not (its
// user-defined ones, a vendor's additions): such a character is refused as
// one, and its trail byte is never typed as a key of its own.
bool CouldLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool CouldTrail(unsigned char byte) {
  return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

}  // namespace

Charset Charset::Utf8() {
  // Built once: every OutputOptions starts from it, and the loop makes
  // several before the first frame.
  static const Charset utf8 = [] {
    Charset charset;
    charset.utf8_ = true;
    charset.Derive();
    return charset;
  }();
  return utf8;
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
    charset.sent_[byte][0] = static_cast<char>(
        sent[byte] == 0 || IsControl(sent[byte]) ? '?' : sent[byte]);
    charset.length_[byte] = 1;
  }
  charset.sent_[0x00][0] = ' ';  // drawn blank in every set
  charset.typed_ = typed;
  charset.Derive();
  return charset;
}

void Charset::Derive() {
  // The first byte found for each string sent stands for all that send it;
  // an ASCII byte sent stands for itself, so ' ' is every blank's look.
  std::array<int, 256> first{};  // by the one byte sent
  first.fill(-1);
  std::vector<std::size_t> several;  // the bytes sent as several so far
  const auto sent_for = [this](std::size_t index) {
    return std::string_view(sent_[index].data(), length_[index]);
  };
  for (int byte = 0; byte < 256; ++byte) {
    const auto index = static_cast<std::size_t>(byte);
    if (utf8_) {
      std::string out;
      AppendUtf8Glyph(out, static_cast<std::uint8_t>(byte));
      length_[index] = static_cast<std::uint8_t>(out.size());
      look_[index] = byte == 0x00 ? ' ' : static_cast<std::uint8_t>(byte);
      continue;
    }
    const std::string_view sent = sent_for(index);
    const auto lead = static_cast<unsigned char>(sent[0]);
    look_[index] = static_cast<std::uint8_t>(byte);
    if (sent.size() == 1 && lead >= 0x20 && lead < 0x7F) {
      look_[index] = lead;
    } else if (sent.size() == 1) {
      if (first[lead] < 0) first[lead] = byte;
      look_[index] = static_cast<std::uint8_t>(first[lead]);
    } else {
      for (const std::size_t earlier : several) {
        if (sent_for(earlier) == sent) {
          look_[index] = look_[earlier];
          break;
        }
      }
      several.push_back(index);
    }
  }
}

void Charset::AppendUtf8Glyph(std::string& out, std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) {
    out.push_back(static_cast<char>(byte));
  } else {
    AppendUtf8(out, Cp437Glyph(byte));
  }
}

SetCharacter Charset::Read(std::string_view bytes) const {
  using Kind = SetCharacter::Kind;
  const std::string_view front = bytes.substr(0, kMaxCharacter);
  // Room for one code point, and for a second that the first character
  // may stand for: such a letter with its mark is no glyph of code page
  // 437, even where the letter alone is.
  char32_t code_points[2] = {};
  const Converter::Result result =
      reader_->Convert(front.data(), front.size(), code_points,
                       sizeof code_points[0], sizeof code_points);
  if (result.written == sizeof code_points[0]) {
    return {Kind::Whole, result.read, code_points[0]};
  }
  if (result.written > 0) return {Kind::Invalid, result.read};
  if (result.error == EINVAL && front.size() == bytes.size()) {
    return {Kind::Incomplete};
  }
  // Invalid, and iconv took none of it: how many bytes began a character.
  std::size_t begun = 0;
  while (begun < front.size() && reader_->Begins(front.substr(0, begun + 1))) {
    ++begun;
  }
  const auto lead = static_cast<unsigned char>(front[0]);
  if (begun == 0) {
    // No character of iconv's set starts so, but one of the terminal's may.
    if (!CouldLead(lead)) return {Kind::Invalid, 1};
    if (front.size() == 1) return {Kind::Incomplete};
    return {Kind::Invalid,
            CouldTrail(static_cast<unsigned char>(front[1])) ? 2u : 1u};
  }
  if (begun == front.size()) return {Kind::Invalid, begun};
  if (CouldTrail(static_cast<unsigned char>(front[begun]))) {
    return {Kind::Invalid, begun + 1};
  }
  return {Kind::Cut, begun};
}

std::optional<Charset> CharsetFromIconv(const char* codeset,
                                        const std::bitset<256>& wide) {
  const Converter to_set(codeset, "UTF-32LE");
  auto from_set = std::make_shared<const Converter>("UTF-32LE", codeset);
  if (!to_set.ok() || !from_set->ok()) return std::nullopt;
  const auto usable = [](unsigned char byte) {
    return byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte > 0x9F);
  };
  // What each byte of the upper half is alone; only a set of several bytes
  // a character has a byte that begins one.
  bool multibyte = false;
  std::array<char32_t, 128> typed{};
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(0x80 + i);
    std::uint32_t code_point = 0;
    const Converter::Result result = from_set->Convert(
        &byte, 1, &code_point, sizeof code_point, sizeof code_point);
    multibyte = multibyte || (result.error == EINVAL && result.written == 0);
    if (usable(byte) && result.error == 0 && result.read == 1 &&
        result.written == sizeof code_point) {
      typed[i] = code_point;
    }
  }
  std::array<std::uint8_t, 256> sent{};
  Charset charset;
  for (int byte = 0x01; byte <= 0xFF; ++byte) {
    const auto index = static_cast<std::size_t>(byte);
    const std::uint32_t code_point =
        Cp437Glyph(static_cast<std::uint8_t>(byte));
    unsigned char out[2 * Charset::kMaxSent];
    const Converter::Result result = to_set.Convert(
        &code_point, sizeof code_point, out, sizeof out, sizeof out);
    if (result.error != 0 || result.read != sizeof code_point) continue;
    if (result.written == 1 && usable(out[0])) {
      sent[index] = out[0];
    } else if (multibyte && result.written > 1 &&
               result.written <= Charset::kMaxSent && !wide[index] &&
               std::none_of(out, out + result.written, IsControl)) {
      std::copy(out, out + result.written, charset.sent_[index].begin());
      charset.length_[index] = static_cast<std::uint8_t>(result.written);
    }
  }
  if (multibyte) {
    // The glyphs of one byte as a one-byte set has them, '?' for the rest.
    const Charset narrow = Charset::Narrow(sent, {});
    for (std::size_t byte = 0; byte < 256; ++byte) {
      if (charset.length_[byte] != 0) continue;
      charset.sent_[byte] = narrow.sent_[byte];
      charset.length_[byte] = 1;
    }
    charset.reader_ = std::move(from_set);
    charset.Derive();
    return charset;
  }
  return Charset::Narrow(sent, typed);
}

}  // namespace terminal
