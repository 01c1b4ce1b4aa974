// The command line, as GNU programs take it: callback-config [OPTION]...
// [PATH]. Pure: the parse reads no file and no environment; what it asks
// for is done by the command main dispatches to (editor/commands).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

struct CommandLine {
  static constexpr std::chrono::milliseconds kDefaultWait{5000};

  enum class Action {
    Edit,   // the form
    View,   // the form, read only: --view
    Ask,    // the form's questions line by line: --ask
    Print,  // every setting: --print, with --json as one JSON object
    Get,    // one setting: --get NAME
    Set,    // settings written without the form: --set, --set-from
    Check,  // what the verifier would read otherwise: --check
    Init,   // a new file of defaults: --init
    Help,
    Version,
    UsageError,
  };
  Action action = Action::Edit;
  std::optional<std::string> path;  // the first PATH operand, if one came
  // Print, Get and Check: the PATH operands after the first.
  std::vector<std::string> more_paths;
  bool json = false;                     // Print: as one JSON object
  std::string name;                      // Get: NAME as given
  std::vector<std::string> assignments;  // Set: each NAME=VALUE as given
  std::optional<std::string> set_from;   // Set: --set-from FILE, "-" stdin
  bool dry_run = false;  // Set: say what would change, write nothing
  bool verbose = false;  // Set: say what changes
  bool force = false;    // Set: write a file whose lines shift too
  // Set: how long another writer's lock is waited for.
  std::chrono::milliseconds wait = kDefaultWait;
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

// What an option's argument is, for the help and the shell's completion.
enum class OptionArgument : std::uint8_t {
  None,
  SettingName,  // NAME: a setting's name or line number
  Assignment,   // NAME=VALUE
  File,         // FILE: a file's name, "-" for standard input
  Seconds,      // SECONDS: a number of seconds, a fraction allowed
};

// One option the program takes. The table of them is the one list: the
// parse reads it, and the help and the shell completions are made from it.
struct OptionSpec {
  std::string_view name;  // without the leading "--"
  char short_name;        // 0: none
  CommandLine::Action action;
  OptionArgument argument = OptionArgument::None;
  // A form of another option's command, not a command of its own: --json
  // goes with --print. action is then the command it goes with.
  bool modifier = false;
  std::string_view shown;  // as the help shows it: "--get NAME"
  std::string_view help;   // what the help says it does
  // A modifier without an argument: the flag it sets.
  bool CommandLine::*flag = nullptr;
  // A command: whether it takes several PATHs; a modifier: whether its
  // command still does with it.
  bool several_paths = false;
};

// Every option, in the order the help lists them.
std::span<const OptionSpec> OptionTable();

// The line after a usage error's own.
inline constexpr std::string_view kTryHelp =
    "Try 'callback-config --help' for more information.\n";

std::string HelpText();
std::string VersionText();

}  // namespace editor
