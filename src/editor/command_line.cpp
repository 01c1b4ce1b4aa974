#include "editor/command_line.h"

#include <sys/stat.h>

#include <cstdio>

#include "config/config_file.h"
#include "editor/diagnostic.h"
#include "editor/version.h"

namespace editor {
namespace {

using Action = CommandLine::Action;

struct LongOption {
  std::string_view name;  // without the leading "--"
  char short_name;
  Action action;
};

constexpr LongOption kOptions[] = {
    {"help", 'h', Action::Help},
    {"version", 'V', Action::Version},
};

CommandLine Usage(std::string error) {
  return {Action::UsageError, std::nullopt,
          std::string(kProgramName) + ": " + error};
}

// "--name" or "--name=value"; a name may be cut short while it is the
// start of one option's name only.
CommandLine LongOptionAction(std::string_view argument, bool utf8) {
  const std::string_view body = argument.substr(2);
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  const LongOption* found = nullptr;
  int matches = 0;
  for (const LongOption& option : kOptions) {
    if (!name.empty() && option.name.starts_with(name)) {
      found = &option;
      ++matches;
    }
  }
  if (matches != 1)
    return Usage("unrecognized option " + Quoted(argument, utf8));
  if (equals != std::string_view::npos) {
    return Usage("option '--" + std::string(found->name) +
                 "' doesn't allow an argument");
  }
  return {found->action, std::nullopt, {}};
}

// "-hV": each letter an option. Every letter either is --help or
// --version, or is invalid, so the first letter decides.
CommandLine ShortOptionsAction(std::string_view argument, bool utf8) {
  const char letter = argument[1];
  for (const LongOption& option : kOptions) {
    if (option.short_name == letter) return {option.action, std::nullopt, {}};
  }
  return Usage("invalid option -- " + Quoted(argument.substr(1, 1), utf8));
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments,
                             bool utf8) {
  CommandLine line;
  std::optional<std::string_view> extra;
  bool options_ended = false;
  for (const std::string_view argument : arguments) {
    const bool is_option =
        !options_ended && argument.size() > 1 && argument[0] == '-';
    if (is_option && argument == "--") {
      options_ended = true;
      continue;
    }
    if (is_option) {
      const CommandLine decided = argument[1] == '-'
                                      ? LongOptionAction(argument, utf8)
                                      : ShortOptionsAction(argument, utf8);
      if (decided.action != Action::Edit) return decided;
      continue;
    }
    if (!line.path) {
      line.path = std::string(argument);
    } else if (!extra) {
      extra = argument;
    }
  }
  if (extra) return Usage("extra operand " + Quoted(*extra, utf8));
  return line;
}

std::string_view HelpText() {
  return "Usage: callback-config [OPTION]... [PATH]\n"
         "Edit the twelve settings of the callback verifier's CALLBACK.CFG "
         "on one\n"
         "80x25 form. PATH is a board directory (its CALLBACK.CFG is "
         "edited) or the\n"
         "file itself; without PATH, CALLBACK.CFG in the current "
         "directory.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "      --         end the options: what follows is PATH\n"
         "\n"
         "Keys:\n"
         "  Escape           save all twelve values and leave\n"
         "  F10              leave at once without saving\n"
         "  Enter, Tab       next field; Shift+Tab: the field before\n"
         "  Insert           insert or overwrite\n"
         "  Ctrl+C, Ctrl+X, Ctrl+V\n"
         "                   copy, cut, paste (also Ctrl+Insert, "
         "Shift+Delete,\n"
         "                   Shift+Insert)\n"
         "\n"
         "Exit status:\n"
         "  0    saved, left with Escape\n"
         "  1    left with F10; nothing was saved\n"
         "  2    usage error: an unknown option or a second PATH\n"
         "  255  an error, reported in one line\n"
         "\n"
         "The manual, callback-config(1), tells the rest.\n";
}

std::string VersionText() {
  return std::string(kProgramName) + " " + std::string(kVersion) + "\n";
}

Options ResolveOptions(const std::optional<std::string>& path) {
  if (!path) return {config::kFileName};
  struct stat info {};
  if (::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    const bool ends_in_slash = path->ends_with('/');
    return {*path + (ends_in_slash ? "" : "/") + config::kFileName};
  }
  return {*path};
}

}  // namespace editor
