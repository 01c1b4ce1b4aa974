// Any bytes as terminal input: decoded whole and decoded as they trickle in
// over many reads, the events must be the same; no key may carry a
// character that came from inside an escape sequence, and a paste may give
// nothing but text.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "terminal/charset.h"
#include "terminal/cp437.h"
#include "terminal/input_decoder.h"
#include "terminal/key_event.h"

namespace {

using terminal::DecodeContext;
using terminal::Decoded;
using terminal::InputEvent;
using terminal::Key;
using terminal::Match;

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr std::string_view kStringIntroducers = "P]_^X";
const terminal::KeyString kLinuxKeys[] = {
    {"\x1b\t", {Key::Tab, terminal::kNoCode, terminal::kShift}},
    {"\x1b[[A", {Key::Function, terminal::kNoCode, 0, 1}},
};

bool IsFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
// Parameter, intermediate or final: a byte a sequence goes on with.
bool IsSequenceByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }
unsigned char At(std::string_view bytes, std::size_t index) {
  return static_cast<unsigned char>(bytes[index]);
}

// One decoded event and the bytes it took.
struct Step {
  InputEvent event;
  std::size_t offset = 0;
  std::size_t used = 0;
  bool in_paste = false;  // as the call saw it

  bool operator==(const Step& other) const {
    return event == other.event && offset == other.offset &&
           used == other.used && in_paste == other.in_paste;
  }
};

std::string Describe(const std::vector<Step>& steps, std::string_view input) {
  std::ostringstream out;
  for (const Step& step : steps) {
    out << "  " << (step.in_paste ? "[paste] " : "") << step.event << " <- "
        << fuzz::Escaped(input.substr(step.offset, step.used)) << "\n";
  }
  return out.str();
}

// The code point of one well-formed UTF-8 character that is exactly these
// bytes, or nullopt.
std::optional<char32_t> Utf8Character(std::string_view bytes) {
  const unsigned char lead = At(bytes, 0);
  std::size_t length = 0;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (bytes.size() != length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    if ((At(bytes, k) & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (At(bytes, k) & 0x3F);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point < kShortest[length] || surrogate || code_point > 0x10FFFF) {
    return std::nullopt;
  }
  return code_point;
}

// A set of several bytes a character, and iconv's own reading of it.
struct MultibyteSet {
  const char* name;
  terminal::Charset charset;
  iconv_t reader;
};

MultibyteSet OpenSet(const char* name) {
  const std::optional<terminal::Charset> charset =
      terminal::CharsetFromIconv(name);
  FUZZ_CHECK(charset && charset->multibyte(),
             std::string("iconv has no multi-byte ") + name);
  return {name, *charset, ::iconv_open("UTF-32LE", name)};
}

// Big5, whose trail bytes include ASCII, and GB18030, of up to four bytes.
const MultibyteSet& SetOfVariant(int which) {
  static const MultibyteSet sets[] = {OpenSet("BIG5"), OpenSet("GB18030")};
  return sets[which];
}

// The code point of exactly one character of the set that is these bytes.
std::optional<char32_t> IconvCharacter(std::string_view bytes, iconv_t reader) {
  ::iconv(reader, nullptr, nullptr, nullptr, nullptr);
  char32_t code_points[2] = {};
  char* in = const_cast<char*>(bytes.data());
  char* out = reinterpret_cast<char*>(code_points);
  std::size_t in_left = bytes.size();
  std::size_t out_left = sizeof code_points;
  if (::iconv(reader, &in, &in_left, &out, &out_left) ==
          static_cast<std::size_t>(-1) ||
      in_left != 0 || out_left != sizeof code_points[0]) {
    return std::nullopt;
  }
  return code_points[0];
}

// Whether a typed character's bytes are exactly one character that stands
// for this code page byte.
bool IsCharacterOf(std::string_view bytes, int code,
                   const DecodeContext& context) {
  std::optional<char32_t> character;
  if (At(bytes, 0) >= 0x80 && context.multibyte != nullptr) {
    for (int which = 0; which < 2; ++which) {
      const MultibyteSet& set = SetOfVariant(which);
      if (&set.charset == context.multibyte) {
        character = IconvCharacter(bytes, set.reader);
      }
    }
  } else if (At(bytes, 0) < 0x80 || !context.utf8) {
    if (bytes.size() == 1) character = At(bytes, 0);
  } else {
    character = Utf8Character(bytes);
  }
  if (!character) return false;
  const std::optional<std::uint8_t> byte = terminal::Cp437FromTyped(*character);
  return byte && *byte == code;
}

// ESC [ or ESC O, parameters and intermediates, and a final byte: a
// sequence that ended, as the keyboard protocols send a character key.
bool IsFinishedSequence(std::string_view bytes) {
  if (bytes.size() < 3 || At(bytes, 0) != kEsc) return false;
  if (bytes[1] != '[' && bytes[1] != 'O') return false;
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
    if (!IsSequenceByte(At(bytes, i)) || IsFinal(At(bytes, i))) return false;
  }
  if (!IsFinal(At(bytes, bytes.size() - 1))) return false;
  return bytes[1] == 'O' || bytes.back() == 'u' || bytes.back() == '~';
}

void CheckEvent(std::string_view pending, const DecodeContext& context,
                bool timed_out, const Decoded& decoded) {
  // Built only when a check fails: most events pass every one.
  const auto call = [&] {
    return "decoding " + fuzz::Escaped(pending) +
           (timed_out ? " (timed out)" : "") +
           (context.in_paste ? " in a paste" : "");
  };
  FUZZ_CHECK(pending.empty() == (decoded.match == Match::None), call());
  FUZZ_CHECK(!timed_out || decoded.match != Match::Partial, call());
  if (decoded.match != Match::Complete) return;
  FUZZ_CHECK(decoded.used >= 1 && decoded.used <= pending.size(),
             call() + " used " + std::to_string(decoded.used));

  const InputEvent& event = decoded.event;
  const std::string_view bytes = pending.substr(0, decoded.used);
  const auto seen = [&] {
    std::ostringstream out;
    out << call() << " gave " << event << " from " << fuzz::Escaped(bytes);
    return out.str();
  };
  const terminal::KeyEvent& key = event.key;
  const bool is_key = event.kind == InputEvent::Kind::Key;
  const bool untypeable = is_key && key.code == terminal::kUntypeable;
  const bool coded_character =
      is_key && key.key == Key::Character && key.code >= 32 && !untypeable;

  if (context.in_paste) {
    // Between the markers every byte is text: no key, no control byte;
    // only an answer that is due may come in between.
    using Kind = InputEvent::Kind;
    FUZZ_CHECK(untypeable || event.kind == Kind::Ignored ||
                   event.kind == Kind::PasteEnd || coded_character ||
                   (context.answer_due && event.kind == Kind::Reply),
               seen());
    if (event.kind == Kind::PasteEnd) FUZZ_CHECK(bytes == kPasteEnd, seen());
  }
  if (!is_key) return;
  FUZZ_CHECK(key.code == terminal::kNoCode || untypeable ||
                 (key.code >= 0 && key.code <= 255),
             seen());
  // Alt with a key does nothing in a field; it must bring no code along.
  if ((key.mods & terminal::kAlt) != 0) {
    FUZZ_CHECK(key.code == terminal::kNoCode, seen());
  }
  FUZZ_CHECK(
      (key.key == Key::Function) == (key.function >= 1 && key.function <= 12),
      seen());
  if (coded_character) {
    if (context.in_paste || bytes[0] != kEsc) {
      FUZZ_CHECK(key.mods == 0 || !context.in_paste, seen());
      FUZZ_CHECK(IsCharacterOf(bytes, key.code, context), seen());
    } else {
      FUZZ_CHECK(IsFinishedSequence(bytes), seen());
    }
  }
  if (key.key == Key::Escape && bytes == "\x1b") {
    // A lone ESC is Escape once it is known that nothing more of it comes,
    // or once a sequence that takes no Alt follows it.
    const bool decided =
        timed_out || (pending.size() > 1 && pending[1] == kEsc);
    FUZZ_CHECK(decided, seen());
  }
}

// How the caller passes the skip state on: after Complete results only, as
// the event loop does, or after every call, as the decoder allows.
enum class SkipCopy { AfterComplete, AfterEveryCall };

// Decodes input arriving in reads of the given sizes, never timing out
// while bytes are still to come; at the end the wait runs out.
template <typename NextRead>
std::vector<Step> DecodeInReads(std::string_view input, DecodeContext context,
                                SkipCopy skip_copy, NextRead next_read) {
  std::vector<Step> steps;
  std::size_t decoded = 0;
  std::size_t arrived = 0;
  const auto decode_next = [&](bool timed_out) {
    const std::string_view pending = input.substr(decoded, arrived - decoded);
    const Decoded result = terminal::Decode(pending, context, timed_out);
    CheckEvent(pending, context, timed_out, result);
    if (result.match == Match::Complete) {
      steps.push_back({result.event, decoded, result.used, context.in_paste});
      decoded += result.used;
      if (result.event.kind == InputEvent::Kind::PasteBegin) {
        context.in_paste = true;
      } else if (result.event.kind == InputEvent::Kind::PasteEnd) {
        context.in_paste = false;
      }
    }
    if (result.match == Match::Complete ||
        skip_copy == SkipCopy::AfterEveryCall) {
      context.skip = result.skip;
    }
    return result.match;
  };
  for (;;) {
    if (decode_next(/*timed_out=*/false) == Match::Complete) continue;
    if (arrived == input.size()) break;
    arrived = std::min(input.size(), arrived + next_read());
  }
  while (decoded < input.size()) decode_next(/*timed_out=*/true);
  return steps;
}

// What a sequence or string that one event took leaves still to come, and
// must not be typed: an over-long sequence up to its final byte, an
// over-long string up to its terminator.
enum class Tail { None, Sequence, String };

// Pre: bytes is not the end of input.
Tail TailAfter(std::string_view bytes, unsigned char next) {
  if (bytes.size() >= 2 && bytes[0] == kEsc && bytes[1] == kEsc) {
    bytes.remove_prefix(1);  // Alt on what follows
  }
  if (bytes.size() < 2 || bytes[0] != kEsc) return Tail::None;
  if (bytes[1] == '[' || bytes[1] == 'O') {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      if (IsFinal(At(bytes, i))) return Tail::None;
    }
    // rxvt ends Shift+Home and its kin in $ after a lone number.
    const std::string_view rest = bytes.substr(2);
    if (rest.size() >= 2 && rest.back() == '$' &&
        rest.find_first_not_of("0123456789") == rest.size() - 1) {
      return Tail::None;
    }
    return IsSequenceByte(next) ? Tail::Sequence : Tail::None;
  }
  if (kStringIntroducers.find(bytes[1]) != std::string_view::npos) {
    if (bytes.back() == kBel || bytes.ends_with("\x1b\\")) return Tail::None;
    return next == static_cast<unsigned char>(kEsc) ? Tail::None : Tail::String;
  }
  return Tail::None;
}

void CheckTailsIgnored(const std::vector<Step>& steps, std::string_view input) {
  Tail tail = Tail::None;
  for (const Step& step : steps) {
    const std::string_view bytes = input.substr(step.offset, step.used);
    const auto where = [&] {
      return "step at byte " + std::to_string(step.offset) + " of\n" +
             Describe(steps, input);
    };
    const bool ignored = step.event.kind == InputEvent::Kind::Ignored;
    bool in_tail = false;
    if (step.in_paste) {
      tail = Tail::None;
    } else if (tail == Tail::Sequence && IsSequenceByte(At(bytes, 0))) {
      in_tail = true;
      for (const char byte : bytes) {
        if (IsFinal(static_cast<unsigned char>(byte))) tail = Tail::None;
      }
    } else if (tail == Tail::String &&
               (bytes[0] != kEsc || bytes.starts_with("\x1b\\"))) {
      in_tail = true;
      if (bytes.find(kBel) != std::string_view::npos ||
          bytes.find("\x1b\\") != std::string_view::npos) {
        tail = Tail::None;
      }
    }
    if (in_tail) {
      FUZZ_CHECK(
          ignored,
          "a byte inside an escape sequence was taken as input, " + where());
      continue;
    }
    const std::size_t end = step.offset + step.used;
    tail = end < input.size() && !step.in_paste
               ? TailAfter(bytes, At(input, end))
               : Tail::None;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // A short input is decoded in all eight contexts; a long one, which
  // costs the most, in one its bytes choose, so that the fuzzer keeps its
  // pace.
  constexpr std::size_t kAllContextsUpTo = 1024;
  constexpr int kVariants = 8;
  int first = 0;
  int last = kVariants - 1;
  if (size > kAllContextsUpTo)
    first = last = static_cast<int>(fuzz::Hash(input) % kVariants);
  for (int variant = first; variant <= last; ++variant) {
    DecodeContext context;
    // UTF-8, Latin-1, and the two sets of several bytes a character.
    const int set = variant & 3;
    context.utf8 = set == 0;
    std::string variant_name = set == 0 ? "UTF-8" : "Latin-1";
    if (set >= 2) {
      const MultibyteSet& multibyte = SetOfVariant(set - 2);
      context.upper_half = multibyte.charset.upper_half();
      context.multibyte = &multibyte.charset;
      variant_name = multibyte.name;
    }
    // An answer due, with xterm's bare 0x08 and the Linux console's ESC TAB.
    context.answer_due = (variant & 4) != 0;
    context.bare_08_is_ctrl_backspace = context.answer_due;
    if (context.answer_due) context.keys = kLinuxKeys;
    if (context.answer_due) variant_name += ", answer due";

    const std::vector<Step> whole = DecodeInReads(
        input, context, SkipCopy::AfterComplete, [&] { return size; });
    CheckTailsIgnored(whole, input);

    fuzz::ReadSizes sizes(input);
    const std::vector<Step> in_reads = DecodeInReads(
        input, context, SkipCopy::AfterComplete, [&] { return sizes.Next(); });
    FUZZ_CHECK(in_reads == whole, variant_name + "\nwhole:\n" +
                                      Describe(whole, input) + "in reads:\n" +
                                      Describe(in_reads, input));

    const std::vector<Step> skip_always = DecodeInReads(
        input, context, SkipCopy::AfterEveryCall, [&] { return sizes.Next(); });
    FUZZ_CHECK(skip_always == whole, variant_name + "\nwhole:\n" +
                                         Describe(whole, input) +
                                         "skip copied after every call:\n" +
                                         Describe(skip_always, input));
  }
  return 0;
}
