#include "editor/setting_changes.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "config/item_stream.h"
#include "editor/diagnostic.h"
#include "editor/printed_settings.h"

namespace editor {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The record a load of bytes gives. Pre: bytes are a save's image, which
// always holds twelve items.
config::ConfigRecord LoadOf(std::string_view bytes) {
  config::ItemStream stream = config::ItemStream::Over(bytes);
  config::ConfigRecord record;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    if (stream.Next(config::kFields[i].width)) record.Field(i) = stream.value();
  }
  return record;
}

// The twelve lines bytes hold, each without its CR LF (nullopt past the
// last one), and whatever follows the twelfth.
struct SplitLines {
  std::array<std::optional<std::string_view>, config::kFieldCount> lines;
  std::string_view rest;
};

SplitLines Split(std::string_view bytes) {
  SplitLines split;
  for (auto& line : split.lines) {
    const std::size_t end = bytes.find(kLineEnd);
    if (end == std::string_view::npos) break;
    line = bytes.substr(0, end);
    bytes.remove_prefix(end + kLineEnd.size());
  }
  split.rest = bytes;
  return split;
}

// "line 2", "lines 2 and 8", "lines 2, 8 and 12".
std::string LinesNamed(const std::vector<std::size_t>& numbers) {
  std::string named = numbers.size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) named += i + 1 == numbers.size() ? " and " : ", ";
    named += std::to_string(numbers[i]);
  }
  return named;
}

}  // namespace

std::string ChangeLines(const config::ConfigRecord& loaded,
                        std::string_view held, std::string_view image,
                        const terminal::Charset& charset, bool utf8) {
  if (held == image) return {};
  const config::ConfigRecord saved = LoadOf(image);
  std::string lines;
  std::array<bool, config::kFieldCount> changed{};
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    changed[i] = saved.Field(i) != loaded.Field(i);
    if (!changed[i]) continue;
    lines += config::kFields[i].setting;
    lines += ": ";
    lines += Quoted(ShownValue(loaded, i, charset).text, utf8);
    lines += " -> ";
    lines += Quoted(ShownValue(saved, i, charset).text, utf8);
    lines += '\n';
  }
  // A line whose setting stays but whose bytes differ: the save rewrites
  // bytes only.
  const SplitLines as_saved = Split(image);
  const SplitLines as_held = Split(held);
  std::vector<std::size_t> rewritten;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    if (!changed[i] && as_saved.lines[i] != as_held.lines[i]) {
      rewritten.push_back(i + 1);
    }
  }
  std::vector<std::string> parts;
  if (!rewritten.empty()) parts.push_back(LinesNamed(rewritten));
  if (!as_held.rest.empty()) parts.push_back("what follows line 12");
  if (parts.empty()) return lines;
  lines += "rewritten without a change of setting: ";
  lines += parts.front();
  if (parts.size() > 1) lines += " and " + parts.back();
  lines += " (padding, quoting or line ends)\n";
  return lines;
}

}  // namespace editor
