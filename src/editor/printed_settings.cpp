#include "editor/printed_settings.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "editor/setting_value.h"
#include "terminal/cp437.h"
#include "terminal/input_decoder.h"

namespace editor {
namespace {

std::string_view LessTrailingSpaces(std::string_view value) {
  const std::size_t last = value.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{}
                                        : value.substr(0, last + 1);
}

void AppendJsonString(std::string& out, std::string_view value) {
  out += '"';
  for (const char byte : value) {
    const char32_t glyph =
        terminal::Cp437Glyph(static_cast<std::uint8_t>(byte));
    if (glyph == '"' || glyph == '\\') {
      out += '\\';
      out += static_cast<char>(glyph);
    } else if (glyph >= 0x20 && glyph < 0x7F) {
      out += static_cast<char>(glyph);
    } else {
      // Every glyph of code page 437 lies in the Basic Multilingual Plane.
      char escaped[7];
      // Backslash, u, four hex digits and the NUL make up the seven bytes.
      std::snprintf(escaped, sizeof escaped, "\\u%04x",
                    static_cast<unsigned>(glyph));
      out += escaped;
    }
  }
  out += '"';
}

// Whether glyph, the set's bytes for byte, is read by --set as byte
// again: one character, typed as that byte. A control byte is no typed
// character; its picture is shown where the set has one.
bool ReadsBackAs(std::string_view glyph, std::uint8_t byte,
                 const terminal::DecodeContext& typing) {
  if (byte < 0x20 || byte == 0x7F) return glyph != "?";
  const terminal::Decoded decoded =
      terminal::Decode(glyph, typing, /*ended=*/true);
  return decoded.used == glyph.size() &&
         decoded.event.kind == terminal::InputEvent::Kind::Key &&
         decoded.event.key.key == terminal::Key::Character &&
         decoded.event.key.mods == 0 && decoded.event.key.code == byte;
}

}  // namespace

std::string ShownText(std::string_view text, const terminal::Charset& charset) {
  std::string shown;
  for (const char byte : LessTrailingSpaces(text)) {
    charset.Append(shown, static_cast<std::uint8_t>(byte));
  }
  return shown;
}

Shown ShownValue(const config::ConfigRecord& record, std::size_t i,
                 const terminal::Charset& charset) {
  const terminal::DecodeContext typing = TypingIn(charset);
  Shown shown;
  for (const char value_byte : LessTrailingSpaces(record.Field(i))) {
    const auto byte = static_cast<std::uint8_t>(value_byte);
    std::string glyph;
    charset.Append(glyph, byte);
    if (ReadsBackAs(glyph, byte, typing)) {
      shown.text += glyph;
      continue;
    }
    char spelt[5];
    std::snprintf(spelt, sizeof spelt, "\\x%02X", byte);
    shown.text += spelt;
    if (!shown.lacking) shown.lacking = terminal::Cp437Glyph(byte);
  }
  return shown;
}

Printed PrintedSetting(const config::ConfigRecord& record, std::size_t i,
                       const terminal::Charset& charset,
                       std::string_view prefix) {
  Printed printed;
  const Shown shown = ShownValue(record, i, charset);
  if (shown.lacking) {
    printed.left_out.push_back({i, *shown.lacking});
  } else {
    printed.text = std::string(prefix) + shown.text + "\n";
  }
  return printed;
}

Printed PrintedSettings(const config::ConfigRecord& record,
                        const terminal::Charset& charset,
                        std::string_view prefix) {
  Printed printed;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    std::string name = std::string(prefix);
    name += config::kFields[i].setting;
    name += '=';
    const Printed one = PrintedSetting(record, i, charset, name);
    printed.text += one.text;
    printed.left_out.insert(printed.left_out.end(), one.left_out.begin(),
                            one.left_out.end());
  }
  return printed;
}

std::string JsonSettings(const config::ConfigRecord& record) {
  std::string json = "{\n";
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    json += "  ";
    AppendJsonString(json, config::kFields[i].setting);
    json += ": ";
    AppendJsonString(json, LessTrailingSpaces(record.Field(i)));
    json += i + 1 < config::kFieldCount ? ",\n" : "\n";
  }
  json += "}\n";
  return json;
}

}  // namespace editor
