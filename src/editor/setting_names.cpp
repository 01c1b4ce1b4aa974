#include "editor/setting_names.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "config/config_record.h"
#include "editor/diagnostic.h"

namespace editor {
namespace {

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view KindOf(config::KeyClass key_class) {
  switch (key_class) {
    case config::KeyClass::Digits:
      return "digits";
    case config::KeyClass::YesNo:
      return "Y or N";
    case config::KeyClass::FreeText:
      break;
  }
  return "text";
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = Lower(c);
  return lowered;
}

// Edits that turn one into the other: a letter put in, left out, changed,
// or two letters swapped ("aera" for "area").
std::size_t Distance(std::string_view from, std::string_view to) {
  const std::size_t columns = to.size() + 1;
  std::vector<std::size_t> d((from.size() + 1) * columns);
  const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& {
    return d[i * columns + j];
  };
  for (std::size_t i = 0; i <= from.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= to.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t changed = from[i - 1] == to[j - 1] ? 0 : 1;
      at(i, j) = std::min(
          {at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + changed});
      if (i > 1 && j > 1 && from[i - 1] == to[j - 2] &&
          from[i - 2] == to[j - 1]) {
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(from.size(), to.size());
}

// A part of a name is meant for the names that hold it ("level"), and a
// name inside more text for itself ("CALLBACK.CFG:area-code"); otherwise
// the names a slip or two away ("aera-code", "area_code").
std::vector<std::string_view> NearestSettings(std::string_view name) {
  constexpr std::size_t kShortestPart = 3;
  constexpr std::size_t kMostSlips = 2;
  const std::string given = Lowered(name);
  std::vector<std::string_view> nearest;
  for (const config::FieldSpec& field : config::kFields) {
    const bool holds_it = given.size() >= kShortestPart &&
                          field.setting.find(given) != std::string_view::npos;
    if (holds_it || given.find(field.setting) != std::string::npos) {
      nearest.push_back(field.setting);
    }
  }
  if (!nearest.empty()) return nearest;
  std::size_t fewest = kMostSlips + 1;
  for (const config::FieldSpec& field : config::kFields) {
    const std::size_t slips = Distance(given, field.setting);
    // Fewer slips than half the letters: "ab" is not a slip from "id".
    if (slips * 2 >= given.size()) continue;
    if (slips < fewest) {
      fewest = slips;
      nearest.clear();
    }
    if (slips == fewest) nearest.push_back(field.setting);
  }
  return nearest;
}

}  // namespace

std::optional<std::size_t> FindSetting(std::string_view name) {
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    // The number is the index plus one: "12" matches at i = 11, while "0" and "13" match no
    // number.
    if (SameIgnoringCase(name, config::kFields[i].setting) ||
        name == std::to_string(i + 1)) {
      return i;
    }
  }
  return std::nullopt;
}

std::string UnknownSetting(std::string_view name, bool utf8) {
  std::string message = "no setting is called " + Quoted(name, utf8) + "; ";
  const std::vector<std::string_view> nearest = NearestSettings(name);
  if (nearest.empty()) return message + "--help lists the names";
  message += "did you mean ";
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    if (i > 0) message += i + 1 == nearest.size() ? " or " : ", ";
    message += nearest[i];
  }
  return message + "?";
}

std::string SettingsHelp() {
  std::string help;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    const config::FieldSpec& field = config::kFields[i];
    char line[80];
    // The views need not end in a null byte, so each is printed with its size as the precision. 24
    // and 7 are minimum widths: a longer name shifts the columns after it.
    std::snprintf(line, sizeof line, "  %2zu  %-24.*s %-7.*s %2zu\n", i + 1,
                  static_cast<int>(field.setting.size()), field.setting.data(),
                  static_cast<int>(KindOf(field.key_class).size()),
                  KindOf(field.key_class).data(), field.width);
    help += line;
  }
  return help;
}

}  // namespace editor
