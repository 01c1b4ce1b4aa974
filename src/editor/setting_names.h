// The settings as the command line names them: by the name config::kFields
// gives each record field after the label beside its field, or by its line
// number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

// The record field (0 to 11, file order) that name stands for: a setting's
// name in any mix of case, or its line number 1 to 12 written plainly
// ("7", not "07" or "+7"). nullopt for anything else.
std::optional<std::size_t> FindSetting(std::string_view name);

// The diagnostic for a name FindSetting does not know, without the
// program's name or a newline; utf8 as for Quoted. It offers the names
// nearest to it, else points to --help.
std::string UnknownSetting(std::string_view name, bool utf8);

// The help's list of the settings, a line each in file order: the line
// number, the name, the kind of value and its width.
std::string SettingsHelp();

}  // namespace editor
