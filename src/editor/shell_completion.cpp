#include "editor/shell_completion.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_record.h"
#include "editor/program_name.h"

namespace editor {
namespace {

// How the shells complete an option's argument.
enum class ArgumentCompletion : std::uint8_t {
  SettingName,  // a setting's name
  Assignment,   // NAME=, then Y or N for a yes/no setting
  File,         // a file's name
  Number,       // nothing to offer: the user types it
};

struct ArgumentRule {
  ArgumentCompletion completion;
  bool repeats;  // the option may be given again, each time adding one
};

// No default: a new kind of argument stops the build here until it says
// how it is completed.
std::optional<ArgumentRule> RuleOf(OptionArgument argument) {
  switch (argument) {
    case OptionArgument::None:
      break;
    case OptionArgument::SettingName:
      return ArgumentRule{ArgumentCompletion::SettingName, false};
    case OptionArgument::Assignment:
      return ArgumentRule{ArgumentCompletion::Assignment, true};
    case OptionArgument::File:
      return ArgumentRule{ArgumentCompletion::File, false};
    case OptionArgument::Seconds:
      return ArgumentRule{ArgumentCompletion::Number, false};
  }
  return std::nullopt;
}

// The pieces, one after the other. (GCC 12 warns falsely of an overlap
// where a literal is added to a temporary string.)
std::string Cat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

bool IsPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Names go into the scripts as they are, unquoted: a name that would need
// quoting stops the build rather than make a script that breaks.
std::string Plain(std::string_view word) {
  if (word.empty() || !std::all_of(word.begin(), word.end(), IsPlain)) {
    throw std::invalid_argument(
        Cat({"not a plain word for a shell script: '", word, "'"}));
  }
  return std::string(word);
}

std::string Joined(const std::vector<std::string>& words,
                   std::string_view between) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += between;
    joined += word;
  }
  return joined;
}

std::string LongName(const OptionSpec& option) {
  return Cat({"--", Plain(option.name)});
}

std::optional<std::string> ShortName(const OptionSpec& option) {
  if (option.short_name == 0) return std::nullopt;
  return Cat({"-", Plain(std::string(1, option.short_name))});
}

// Every way the parse takes the option: its short name, its long name, and
// each start of the long name that no other option's name begins with.
std::vector<std::string> Spellings(const OptionSpec& option,
                                   std::span<const OptionSpec> options) {
  std::vector<std::string> spellings;
  if (const std::optional<std::string> short_name = ShortName(option)) {
    spellings.push_back(*short_name);
  }
  for (std::size_t length = 1; length < option.name.size(); ++length) {
    const std::string_view start = option.name.substr(0, length);
    const auto sharing = std::count_if(
        options.begin(), options.end(),
        [&](const OptionSpec& other) { return other.name.starts_with(start); });
    if (sharing == 1) spellings.push_back(Cat({"--", Plain(start)}));
  }
  spellings.push_back(LongName(option));
  return spellings;
}

std::vector<std::string> SettingNames() {
  std::vector<std::string> names;
  for (const config::FieldSpec& field : config::kFields) {
    names.push_back(Plain(field.setting));
  }
  return names;
}

// The yes/no settings as --set takes them: by name (which the scripts
// compare in lower case) or by line number.
std::vector<std::string> YesNoSettings() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    if (config::kFields[i].key_class != config::KeyClass::YesNo) continue;
    names.push_back(Plain(config::kFields[i].setting));
    names.push_back(std::to_string(i + 1));
  }
  return names;
}

// text with each {{KEY}} of replacements replaced by its value.
std::string Filled(
    std::string text,
    const std::vector<std::pair<std::string, std::string>>& replacements) {
  for (const auto& [key, value] : replacements) {
    const std::string token = Cat({"{{", key, "}}"});
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + value.size())) {
      text.replace(at, token.size(), value);
    }
  }
  if (text.find("{{") != std::string::npos) {
    throw std::logic_error("a completion template kept a {{KEY}}");
  }
  return text;
}

// A name for a bash function: bash-completion's own take no hyphens.
std::string FunctionName() {
  std::string name = Plain(kProgramName);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

constexpr std::string_view kBashTemplate =
    R"(# bash completion for {{PROGRAM}}                       -*- shell-script -*-
# Made when the program is built, from its own tables of options and
# settings: change those, not this file.

# NAME= for a setting's name; after a yes/no setting's =, Y or N.
_{{FUNCTION}}_assignment()
{
    if [[ $cur != *=* ]]; then
        COMPREPLY=($(compgen -S = -W '{{SETTINGS}}' -- "$cur"))
        compopt -o nospace
        return
    fi
    local name=${cur%%=*}
    case ${name,,} in
        {{YES_NO}})
            COMPREPLY=($(compgen -W 'Y N' -- "${cur#*=}"))
            ;;
    esac
    # Where = parts words, readline completes what follows the last one.
    [[ $COMP_WORDBREAKS == *=* ]] || COMPREPLY=("${COMPREPLY[@]/#/$name=}")
}

_{{FUNCTION}}()
{
    local cur prev words cword split
    _init_completion -s || return

    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir
            return
        fi
    done

    case $prev in
{{ARGUMENTS}}    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '{{OPTIONS}}' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _{{FUNCTION}} {{PROGRAM}}

# ex: filetype=sh
)";

std::string BashArgumentCase(const OptionSpec& option,
                             std::span<const OptionSpec> options,
                             ArgumentCompletion completion) {
  std::string arm =
      Cat({"        ", Joined(Spellings(option, options), " | "), ")\n"});
  switch (completion) {
    case ArgumentCompletion::SettingName:
      arm += Cat({"            COMPREPLY=($(compgen -W '",
                  Joined(SettingNames(), " "), "' -- \"$cur\"))\n"});
      break;
    case ArgumentCompletion::Assignment:
      arm += Cat({"            _", FunctionName(), "_assignment\n"});
      break;
    case ArgumentCompletion::File:
      arm += "            _filedir\n";
      break;
    case ArgumentCompletion::Number:
      break;
  }
  arm += "            return\n            ;;\n";
  return arm;
}

constexpr std::string_view kZshTemplate = R"(#compdef {{PROGRAM}}
# zsh completion for {{PROGRAM}}
# Made when the program is built, from its own tables of options and
# settings: change those, not this file.

# NAME= for a setting's name; after a yes/no setting's =, Y or N.
(( $+functions[_{{PROGRAM}}_assignment] )) ||
_{{PROGRAM}}_assignment() {
  if compset -P '*='; then
    case ${${${IPREFIX%=}##*=}:l} in
      ({{YES_NO}}) compadd Y N ;;
    esac
  else
    compadd -S = -- {{SETTINGS}}
  fi
}

_arguments -S \
{{OPTIONS}}  ':path:_files'
)";

// text as one word of zsh in single quotes.
std::string ZshQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The help of an option as _arguments shows it between brackets.
std::string ZshDescription(std::string_view help) {
  std::string description;
  for (const char c : help) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') description += '\\';
    description += c;
  }
  return description;
}

// One _arguments line for each name of option, each leaving out the
// options of another command, which the parse refuses beside it, and the
// option's other name.
std::string ZshOptionLines(const OptionSpec& option,
                           std::span<const OptionSpec> options) {
  std::vector<std::string> excluded;
  for (const OptionSpec& other : options) {
    if (other.action == option.action && &other != &option) continue;
    const std::optional<ArgumentRule> rule = RuleOf(other.argument);
    if (&other == &option && rule && rule->repeats) continue;
    if (const std::optional<std::string> short_name = ShortName(other)) {
      excluded.push_back(*short_name);
    }
    excluded.push_back(LongName(other));
  }
  const std::optional<ArgumentRule> rule = RuleOf(option.argument);
  std::string argument;
  if (rule) {
    switch (rule->completion) {
      case ArgumentCompletion::SettingName:
        argument = Cat({":setting:(", Joined(SettingNames(), " "), ")"});
        break;
      case ArgumentCompletion::Assignment:
        argument =
            Cat({":setting=value:_", Plain(kProgramName), "_assignment"});
        break;
      case ArgumentCompletion::File:
        argument = ":file:_files";
        break;
      case ArgumentCompletion::Number:
        argument = ":seconds: ";
        break;
    }
  }
  std::vector<std::string> names;
  if (const std::optional<std::string> short_name = ShortName(option)) {
    names.push_back(*short_name);
  }
  // --name= takes the argument in the same word after = or as the next.
  names.push_back(Cat({LongName(option), rule ? "=" : ""}));
  std::string lines;
  for (const std::string& name : names) {
    lines += Cat({"  ",
                  ZshQuoted(Cat({"(", Joined(excluded, " "), ")",
                                 rule && rule->repeats ? "*" : "", name, "[",
                                 ZshDescription(option.help), "]", argument})),
                  " \\\n"});
  }
  return lines;
}

}  // namespace

std::string BashCompletion(std::span<const OptionSpec> options) {
  std::vector<std::string> names;
  std::string arguments;
  for (const OptionSpec& option : options) {
    names.push_back(LongName(option));
    if (const std::optional<std::string> short_name = ShortName(option)) {
      names.push_back(*short_name);
    }
    if (const std::optional<ArgumentRule> rule = RuleOf(option.argument)) {
      arguments += BashArgumentCase(option, options, rule->completion);
    }
  }
  return Filled(std::string(kBashTemplate),
                {{"PROGRAM", Plain(kProgramName)},
                 {"FUNCTION", FunctionName()},
                 {"SETTINGS", Joined(SettingNames(), " ")},
                 {"YES_NO", Joined(YesNoSettings(), " | ")},
                 {"ARGUMENTS", arguments},
                 {"OPTIONS", Joined(names, " ")}});
}

std::string ZshCompletion(std::span<const OptionSpec> options) {
  std::string lines;
  for (const OptionSpec& option : options) {
    lines += ZshOptionLines(option, options);
  }
  return Filled(std::string(kZshTemplate),
                {{"PROGRAM", Plain(kProgramName)},
                 {"SETTINGS", Joined(SettingNames(), " ")},
                 {"YES_NO", Joined(YesNoSettings(), "|")},
                 {"OPTIONS", lines}});
}

}  // namespace editor
