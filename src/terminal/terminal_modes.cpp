#include "terminal/terminal_modes.h"

#include <cstddef>
#include <iterator>

namespace terminal {
namespace {

// What each row's bytes are.
enum class Bytes : std::uint8_t {
  PrivateModes,  // DEC private modes: CSI ? numbers h, CSI ? numbers l
  Fixed,         // on and off as given
  Keypad,        // the terminfo entry's, from the ModeSet
  CursorShape,   // off: CursorShapeBytes of the default shape
};

struct ModeRow {
  Mode mode;
  Bytes bytes;
  std::string_view on;   // PrivateModes: the numbers
  std::string_view off;  // Fixed only
  // Switched on by each frame, not on the way in.
  bool per_frame;
  // Undone on the way out even when never switched on.
  bool reset_always;
};

// In the order of enum class Mode.
constexpr ModeRow kModes[] = {
    // mode, bytes, on, off, per frame, reset always
    {Mode::Colours, Bytes::Fixed, {}, "\x1b[m", true, true},
    {Mode::CursorShape, Bytes::CursorShape, {}, {}, true, true},
    {Mode::CursorVisible, Bytes::Fixed, {}, "\x1b[?25h", true, true},
    {Mode::KeypadTransmit, Bytes::Keypad, {}, {}, false, false},
    // Each terminal takes the richest it knows: PuTTY has no 1003.
    {Mode::Mouse, Bytes::PrivateModes, "1000;1002;1003;1006", {}, false, false},
    {Mode::BracketedPaste, Bytes::PrivateModes, "2004", {}, false, false},
    // A pop, then the flags set to none outright.
    {Mode::KeyboardProtocol, Bytes::Fixed, "\x1b[>1u", "\x1b[<u\x1b[=0u", false,
     true},
    {Mode::ModifyOtherKeys, Bytes::Fixed, "\x1b[>4;2m", "\x1b[>4m", false,
     true},
    {Mode::AltPrefix, Bytes::PrivateModes, "1036", {}, false, false},
    {Mode::SynchronizedOutput, Bytes::PrivateModes, "2026", {}, true, false},
};

constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    if (static_cast<std::size_t>(kModes[i].mode) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder(), "kModes rows in the order of enum class Mode");

// Adjacent private modes set or reset alike go out as one sequence.
class ModeWriter {
 public:
  explicit ModeWriter(char final) : final_(final) {}

  void Private(std::string_view numbers) {
    if (!numbers_.empty()) numbers_ += ';';
    numbers_ += numbers;
  }
  void Raw(std::string_view bytes) {
    Flush();
    out_ += bytes;
  }
  std::string Take() {
    Flush();
    return std::move(out_);
  }

 private:
  void Flush() {
    if (numbers_.empty()) return;
    out_ += "\x1b[?";
    out_ += numbers_;
    out_ += final_;
    numbers_.clear();
  }

  char final_;
  std::string numbers_;
  std::string out_;
};

void Write(ModeWriter& writer, const ModeRow& row, const ModeSet& modes,
           bool on) {
  switch (row.bytes) {
    case Bytes::PrivateModes:
      writer.Private(row.on);
      return;
    case Bytes::Keypad:
      writer.Raw(on ? modes.keypad_on : modes.keypad_off);
      return;
    case Bytes::Fixed:
      writer.Raw(on ? row.on : row.off);
      return;
    case Bytes::CursorShape:
      writer.Raw(CursorShapeBytes(CursorShape::Default, modes.linux_console));
      return;
  }
}

std::string OneMode(Mode mode, bool on) {
  ModeWriter writer(on ? 'h' : 'l');
  Write(writer, kModes[static_cast<std::size_t>(mode)], ModeSet(), on);
  return writer.Take();
}

}  // namespace

void ModeSet::Set(Mode mode, bool on) {
  if (on) {
    bits_ |= Bit(mode);
  } else {
    bits_ &= ~Bit(mode);
  }
}

std::string EnterBytes(const ModeSet& from, const ModeSet& to) {
  ModeWriter writer('h');
  for (const ModeRow& row : kModes) {
    if (!row.per_frame && to.Has(row.mode) && !from.Has(row.mode)) {
      Write(writer, row, to, /*on=*/true);
    }
  }
  return writer.Take();
}

std::string OffBytes(const ModeSet& from, const ModeSet& to) {
  ModeWriter writer('l');
  for (auto row = std::rbegin(kModes); row != std::rend(kModes); ++row) {
    if (!row->per_frame && from.Has(row->mode) && !to.Has(row->mode)) {
      Write(writer, *row, from, /*on=*/false);
    }
  }
  return writer.Take();
}

std::string LeaveBytes(const ModeSet& modes) {
  ModeWriter writer('l');
  for (auto row = std::rbegin(kModes); row != std::rend(kModes); ++row) {
    if (modes.Has(row->mode) || row->reset_always) {
      Write(writer, *row, modes, /*on=*/false);
    }
  }
  return writer.Take();
}

const std::string& SynchronizedBegin() {
  static const std::string bytes = OneMode(Mode::SynchronizedOutput, true);
  return bytes;
}

const std::string& SynchronizedEnd() {
  static const std::string bytes = OneMode(Mode::SynchronizedOutput, false);
  return bytes;
}

}  // namespace terminal
