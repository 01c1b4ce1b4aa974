/*
 * Ties what a user types for a setting to its index in config::kFields, and builds the help list
 * from that same table, so the numbers the list shows are the ones FindSetting accepts.
 */
#include "editor/setting_names.h"

#include <cstdio>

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
  return "no setting is called " + Quoted(name, utf8) +
         "; --help lists the names";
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
