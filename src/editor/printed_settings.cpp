#include "editor/printed_settings.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "terminal/cp437.h"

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
      std::snprintf(escaped, sizeof escaped, "\\u%04x",
                    static_cast<unsigned>(glyph));
      out += escaped;
    }
  }
  out += '"';
}

}  // namespace

std::string ShownText(std::string_view text, const terminal::Charset& charset) {
  std::string shown;
  for (const char byte : LessTrailingSpaces(text)) {
    charset.Append(shown, static_cast<std::uint8_t>(byte));
  }
  return shown;
}

std::string ShownValue(const config::ConfigRecord& record, std::size_t i,
                       const terminal::Charset& charset) {
  return ShownText(record.Field(i), charset);
}

std::string PrintedSettings(const config::ConfigRecord& record,
                            const terminal::Charset& charset) {
  std::string printed;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    printed += config::kFields[i].setting;
    printed += '=';
    printed += ShownValue(record, i, charset);
    printed += '\n';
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
