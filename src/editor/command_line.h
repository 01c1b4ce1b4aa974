// The command line, as GNU programs take it: callback-config [OPTION]...
// [PATH]. The parse is pure; main does what it asks for: the form, a
// command without it, or the help, the version or a usage error.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// The exit statuses, as --help and the manual list them.
inline constexpr int kExitSaved = 0;
inline constexpr int kExitLeftWithoutSaving = 1;
// --init: a file or a link is there already, and nothing was written.
inline constexpr int kExitAlreadyThere = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitError = 255;

inline constexpr std::string_view kProgramName = "callback-config";

struct CommandLine {
  enum class Action {
    Edit,   // the form
    View,   // the form, read only: --view
    Print,  // every setting: --print, with --json as one JSON object
    Get,    // one setting: --get NAME
    Set,    // settings written without the form: --set NAME=VALUE...
    Check,  // what the verifier would read otherwise: --check
    Init,   // a new file of defaults: --init
    Help,
    Version,
    UsageError,
  };
  Action action = Action::Edit;
  std::optional<std::string> path;       // the PATH operand, if one came
  bool json = false;                     // Print: as one JSON object
  std::string name;                      // Get: NAME as given
  std::vector<std::string> assignments;  // Set: each NAME=VALUE as given
  // UsageError: the fault, as Complain writes it (no program name, no
  // newline).
  std::string error;

  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// arguments: argv[1] on. Options may stand before or after PATH until "--";
// the first of --help, --version or a bad option decides, as getopt does;
// a second PATH, or two options that ask for different things, is an error
// once every option is read. A long option may be cut short (--vers) while
// it stays unambiguous; short options may be run together (-hV). An option
// that takes an argument takes it as --get=NAME or from the next argument,
// whatever that looks like. utf8: whether the locale shows diagnostics in
// UTF-8, which decides the bytes of a named argument that are spelt out.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments,
                             bool utf8);

// The line after a usage error's own.
inline constexpr std::string_view kTryHelp =
    "Try 'callback-config --help' for more information.\n";

std::string HelpText();
std::string VersionText();

// What a run needs from the command line.
struct Options {
  std::string config_path;  // the CALLBACK.CFG to edit, read or create
  bool view = false;        // the form read only: nothing can be changed
};

// PATH as the file: a directory's CALLBACK.CFG, else PATH itself; without
// PATH, CALLBACK.CFG in the current directory. Looks only at whether PATH
// is a directory; the load reports any other fault.
Options ResolveOptions(const std::optional<std::string>& path);

}  // namespace editor
