#include "editor/settings_batch.h"

#include <cstdint>
#include <optional>
#include <string>

#include "editor/diagnostic.h"
#include "terminal/cp437.h"

namespace editor {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::size_t LineAt(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
  }
  return line;
}

GivenValues Fault(std::string_view source, std::size_t line,
                  std::string_view fault) {
  GivenValues given;
  given.error = std::string(source) + ", line " + std::to_string(line) + ": " +
                std::string(fault);
  return given;
}

GivenValues ReadLines(std::string_view text, std::string_view source,
                      bool utf8) {
  GivenValues given;
  std::size_t line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    const std::string_view content = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      return Fault(source, line, "not NAME=VALUE: " + Quoted(content, utf8));
    }
    given.values.push_back({std::string(content.substr(0, equals)),
                            std::string(content.substr(equals + 1)), line});
  }
  return given;
}

// A JSON text read from its start; each step says what it found missing.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::size_t line() const { return LineAt(text_, at_); }

  void SkipBlanks() {
    while (at_ < text_.size() && kBlanks.find(text_[at_]) != kBlanks.npos) {
      ++at_;
    }
  }
  bool Take(char byte) {
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != byte) return false;
    ++at_;
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    return at_ == text_.size();
  }

  // A string, its escapes undone, in UTF-8; nullopt with fault_ set.
  std::optional<std::string> String();
  const std::string& fault() const { return fault_; }

 private:
  std::optional<unsigned> Hex4();
  std::optional<std::string> Failed(std::string fault) {
    fault_ = std::move(fault);
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string fault_;
};

std::optional<unsigned> JsonReader::Hex4() {
  if (text_.size() - at_ < 4) return std::nullopt;
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = text_[at_++];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      value |= static_cast<unsigned>((c | 0x20) - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

std::optional<std::string> JsonReader::String() {
  constexpr std::pair<char, char> kEscapes[] = {
      {'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
      {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
  };
  if (!Take('"')) return Failed("a string in double quotes was expected");
  std::string value;
  for (;;) {
    if (at_ >= text_.size()) return Failed("a string never ends");
    const char byte = text_[at_++];
    if (byte == '"') return value;
    if (static_cast<unsigned char>(byte) < 0x20) {
      --at_;  // on its own line, which a line end would end
      return Failed("a control byte stands unescaped in a string");
    }
    if (byte != '\\') {
      value += byte;
      continue;
    }
    if (at_ >= text_.size()) return Failed("a string never ends");
    const char escaped = text_[at_++];
    if (escaped != 'u') {
      bool known = false;
      for (const auto& [letter, meant] : kEscapes) {
        if (letter == escaped) {
          value += meant;
          known = true;
        }
      }
      if (!known) return Failed("a string holds an unknown escape");
      continue;
    }
    std::optional<unsigned> unit = Hex4();
    if (!unit) return Failed("a \\u escape needs four hex digits");
    char32_t code_point = *unit;
    // A pair of surrogates stands for one code point beyond the first
    // plane; a surrogate alone for none.
    if (*unit >= 0xD800 && *unit <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
      at_ += 2;
      const std::optional<unsigned> low = Hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) {
        return Failed("a \\u escape holds half a character");
      }
      code_point = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
    } else if (*unit >= 0xD800 && *unit <= 0xDFFF) {
      return Failed("a \\u escape holds half a character");
    }
    terminal::AppendUtf8(value, code_point);
  }
}

GivenValues ReadJson(std::string_view text, std::string_view source) {
  JsonReader json(text);
  const auto failed = [&](std::string_view fault) {
    return Fault(source, json.line(),
                 "not one JSON object of strings: " + std::string(fault));
  };
  GivenValues given;
  if (!json.Take('{')) return failed("'{' was expected");
  if (!json.Take('}')) {
    do {
      json.SkipBlanks();
      const std::size_t line = json.line();
      std::optional<std::string> name = json.String();
      if (!name) return failed(json.fault());
      if (!json.Take(':')) return failed("':' was expected after a name");
      std::optional<std::string> value = json.String();
      if (!value) return failed(json.fault());
      given.values.push_back({std::move(*name), std::move(*value), line, true});
    } while (json.Take(','));
    if (!json.Take('}')) return failed("',' or '}' was expected");
  }
  if (!json.AtEnd()) return failed("text follows the object's '}'");
  return given;
}

}  // namespace

GivenValues ReadBatch(std::string_view text, std::string_view source,
                      bool utf8) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first != std::string_view::npos && text[first] == '{') {
    return ReadJson(text, source);
  }
  return ReadLines(text, source, utf8);
}

}  // namespace editor
