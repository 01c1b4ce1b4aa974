// The command line, as GNU programs take it: callback-config [OPTION]...
// [PATH]. The parse is pure; main prints what it asks for and exits.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace editor {

// The exit statuses, as --help and the manual list them.
inline constexpr int kExitSaved = 0;
inline constexpr int kExitLeftWithoutSaving = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitError = 255;

inline constexpr std::string_view kProgramName = "callback-config";

struct CommandLine {
  enum class Action { Edit, Help, Version, UsageError };
  Action action = Action::Edit;
  std::optional<std::string> path;  // Edit: the PATH operand, if one came
  std::string error;  // UsageError: one line naming the fault, no newline
};

// arguments: argv[1] on. Options may stand before or after PATH until "--";
// the first of --help, --version or a bad option decides, as getopt does;
// a second PATH is an error once every option is read. A long option may be
// cut short (--vers) while it stays unambiguous; short options may be run
// together (-hV). utf8: whether the locale shows diagnostics in UTF-8,
// which decides the bytes of a named argument that are spelt out.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments,
                             bool utf8);

// The line after a usage error's own.
inline constexpr std::string_view kTryHelp =
    "Try 'callback-config --help' for more information.\n";

std::string_view HelpText();
std::string VersionText();

// What the run needs from the command line.
struct Options {
  std::string config_path;  // the CALLBACK.CFG to edit
};

// PATH as the file to edit: a directory's CALLBACK.CFG, else PATH itself;
// without PATH, CALLBACK.CFG in the current directory. Looks only at
// whether PATH is a directory; the load reports any other fault.
Options ResolveOptions(const std::optional<std::string>& path);

}  // namespace editor
