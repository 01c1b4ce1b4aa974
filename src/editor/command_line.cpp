#include "editor/command_line.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "editor/diagnostic.h"
#include "editor/program_name.h"
#include "editor/setting_names.h"
#include "editor/version.h"

namespace editor {
namespace {

using Action = CommandLine::Action;
using Argument = OptionArgument;

constexpr OptionSpec kOptions[] = {
    {"view", 0, Action::View, Argument::None, false, "--view",
     "show the form read only; nothing is written"},
    {"ask", 0, Action::Ask, Argument::None, false, "--ask",
     "ask the form's questions line by line, no screen"},
    {"print", 0, Action::Print, Argument::None, false, "--print",
     "print every setting as NAME=VALUE", nullptr, true},
    {"json", 0, Action::Print, Argument::None, true, "--print --json",
     "print every setting as one JSON object", &CommandLine::json},
    {"get", 0, Action::Get, Argument::SettingName, false, "--get NAME",
     "print one setting's value", nullptr, true},
    {"set", 0, Action::Set, Argument::Assignment, false, "--set NAME=VALUE",
     "change settings without the form (repeatable)"},
    {"set-from", 0, Action::Set, Argument::File, false, "--set-from FILE",
     "change the settings FILE lists, as --print writes them"},
    {"dry-run", 0, Action::Set, Argument::None, true, "--dry-run",
     "say what --set would change; write nothing", &CommandLine::dry_run},
    {"verbose", 0, Action::Set, Argument::None, true, "--verbose",
     "say what --set changes", &CommandLine::verbose},
    {"force", 0, Action::Set, Argument::None, true, "--force",
     "set also where the file's lines shift", &CommandLine::force},
    {"wait", 0, Action::Set, Argument::Seconds, true, "--wait=SECONDS",
     "wait so long for another writer (default 5)"},
    {"check", 0, Action::Check, Argument::None, false, "--check",
     "list what the verifier would read otherwise", nullptr, true},
    {"init", 0, Action::Init, Argument::None, false, "--init",
     "create a board: its CALLBACK.CFG of default values"},
    {"help", 'h', Action::Help, Argument::None, false, "--help",
     "show this help and exit"},
    {"version", 'V', Action::Version, Argument::None, false, "--version",
     "show the version and exit"},
};

bool TakesArgument(const OptionSpec& option) {
  return option.argument != Argument::None;
}

// Help and Version end the parse at once, as a bad option does.
bool Decides(Action action) {
  return action == Action::Help || action == Action::Version;
}

// The pieces of a message, one after the other.
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (const std::string_view piece : pieces) joined += piece;
  return joined;
}

// Starts from a fresh CommandLine, so a path or assignment read before the error does not survive
// in the result.
CommandLine Usage(std::string_view error) {
  CommandLine line;
  line.action = Action::UsageError;
  line.error = std::string(error);
  return line;
}

std::string OptionName(const OptionSpec& option) {
  return Joined({"'--", option.name, "'"});
}

// The option a long name stands for: the one it names whole, else the one
// it is the start of. nullptr with the usage error in error.
const OptionSpec* FindLongOption(std::string_view argument,
                                 std::string_view name, bool utf8,
                                 std::string& error) {
  std::vector<const OptionSpec*> candidates;
  for (const OptionSpec& option : kOptions) {
    if (option.name == name) return &option;
    if (!name.empty() && option.name.starts_with(name)) {
      candidates.push_back(&option);
    }
  }
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) {
    error = Joined({"unrecognized option ", Quoted(argument, utf8)});
    return nullptr;
  }
  error = Joined(
      {"option ", Quoted(argument, utf8), " is ambiguous; possibilities:"});
  for (const OptionSpec* option : candidates) {
    error += ' ';
    error += OptionName(*option);
  }
  return nullptr;
}

// "5", "0.5", "2.25": whole milliseconds, a finer fraction cut off.
// nullopt for anything else, and for more than a day.
std::optional<std::chrono::milliseconds> Seconds(std::string_view text) {
  constexpr long long kMostSeconds = 24 * 60 * 60;
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? "" : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (whole.empty() || !digits(whole) || !digits(fraction) ||
      (point != std::string_view::npos && fraction.empty())) {
    return std::nullopt;
  }
  long long seconds = 0;
  for (const char digit : whole) {
    seconds = seconds * 10 + (digit - '0');
    if (seconds > kMostSeconds) return std::nullopt;
  }
  long long milliseconds = seconds * 1000;
  long long scale = 100;
  for (const char digit : fraction.substr(0, 3)) {
    milliseconds += (digit - '0') * scale;
    scale /= 10;
  }
  return std::chrono::milliseconds(milliseconds);
}

// An option with a value of its own may be given once; each --set adds one.
bool GivenOnce(const OptionSpec& option) {
  return TakesArgument(option) && option.argument != Argument::Assignment;
}

// "'--set' or '--set-from'": the options that ask for action.
std::string CommandsOf(Action action) {
  std::vector<const OptionSpec*> commands;
  for (const OptionSpec& option : kOptions) {
    if (!option.modifier && option.action == action) {
      commands.push_back(&option);
    }
  }
  std::string named;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (i > 0) named += i + 1 == commands.size() ? " or " : ", ";
    named += OptionName(*commands[i]);
  }
  return named;
}

// The parse, one argument at a time.
class Parser {
 public:
  explicit Parser(bool utf8) : utf8_(utf8) {}

  // Returns whether the parse is decided (line() then holds the outcome).
  // next: the argument after this one, which an option that takes an
  // argument may consume (consumed_next then says so).
  bool Long(std::string_view argument, const std::string_view* next,
            bool& consumed_next);
  // Pre: argument has at least one character after the dash, since argument[1] is read unchecked.
  bool Short(std::string_view argument);
  void Operand(std::string_view argument);
  // For use after the last argument, when no earlier call has decided the parse.
  CommandLine Finish();
  const CommandLine& line() const { return line_; }

 private:
  bool Take(const OptionSpec& option, std::string_view value);
  bool TakeValue(const OptionSpec& option, std::string_view value);
  bool Fail(std::string_view error) {
    line_ = Usage(error);
    return true;
  }

  bool utf8_;
  CommandLine line_;
  const OptionSpec* command_ = nullptr;   // the first option that is one
  const OptionSpec* conflict_ = nullptr;  // a second, different one
  const OptionSpec* twice_ = nullptr;     // one of GivenOnce, given again
  std::vector<const OptionSpec*> given_;  // every option taken
};

// The value of an option that takes one, into its place in the line.
bool Parser::TakeValue(const OptionSpec& option, std::string_view value) {
  switch (option.argument) {
    case Argument::None:
      break;
    case Argument::SettingName:
      line_.name = std::string(value);
      break;
    case Argument::Assignment:
      line_.assignments.emplace_back(value);
      break;
    case Argument::File:
      line_.set_from = std::string(value);
      break;
    case Argument::Seconds: {
      const std::optional<std::chrono::milliseconds> wait = Seconds(value);
      if (!wait) {
        return Fail(
            Joined({"option ", OptionName(option),
                    " takes a number of seconds, not ", Quoted(value, utf8_)}));
      }
      line_.wait = *wait;
      break;
    }
  }
  return false;
}

bool Parser::Take(const OptionSpec& option, std::string_view value) {
  if (Decides(option.action)) {
    line_ = {};
    line_.action = option.action;
    return true;
  }
  if (GivenOnce(option) &&
      std::find(given_.begin(), given_.end(), &option) != given_.end() &&
      twice_ == nullptr) {
    twice_ = &option;
  }
  given_.push_back(&option);
  if (option.flag != nullptr) line_.*option.flag = true;
  if (!option.modifier) {
    if (command_ == nullptr) {
      command_ = &option;
    } else if (command_->action != option.action && conflict_ == nullptr) {
      conflict_ = &option;
    }
  }
  return TakeValue(option, value);
}

bool Parser::Long(std::string_view argument, const std::string_view* next,
                  bool& consumed_next) {
  consumed_next = false;
  const std::string_view body = argument.substr(2);
  const std::size_t equals = body.find('=');
  std::string error;
  const OptionSpec* option =
      FindLongOption(argument, body.substr(0, equals), utf8_, error);
  if (option == nullptr) return Fail(error);
  if (!TakesArgument(*option)) {
    if (equals != std::string_view::npos) {
      return Fail(Joined(
          {"option ", OptionName(*option), " doesn't allow an argument"}));
    }
    return Take(*option, {});
  }
  if (equals != std::string_view::npos) {
    return Take(*option, body.substr(equals + 1));
  }
  if (next == nullptr) {
    return Fail(
        Joined({"option ", OptionName(*option), " requires an argument"}));
  }
  consumed_next = true;
  return Take(*option, *next);
}

// "-hV": each letter an option. Every short option either is --help or
// --version, or is invalid, so the first letter decides.
bool Parser::Short(std::string_view argument) {
  const char letter = argument[1];
  for (const OptionSpec& option : kOptions) {
    if (option.short_name != 0 && option.short_name == letter) {
      return Take(option, {});
    }
  }
  return Fail(
      Joined({"invalid option -- ", Quoted(argument.substr(1, 1), utf8_)}));
}

void Parser::Operand(std::string_view argument) {
  if (!line_.path) {
    line_.path = std::string(argument);
  } else {
    line_.more_paths.emplace_back(argument);
  }
}

CommandLine Parser::Finish() {
  const bool several_paths = command_ != nullptr && command_->several_paths;
  if (!line_.more_paths.empty() && !several_paths) {
    return Usage(
        Joined({"extra operand ", Quoted(line_.more_paths.front(), utf8_)}));
  }
  if (conflict_ != nullptr) {
    return Usage(Joined({"options ", OptionName(*command_), " and ",
                         OptionName(*conflict_), " cannot be used together"}));
  }
  if (twice_ != nullptr) {
    return Usage(
        Joined({"option ", OptionName(*twice_), " may be given only once"}));
  }
  const Action action = command_ == nullptr ? Action::Edit : command_->action;
  for (const OptionSpec* option : given_) {
    if (!option->modifier) continue;
    if (option->action != action) {
      return Usage(Joined({"option ", OptionName(*option), " goes only with ",
                           CommandsOf(option->action)}));
    }
    if (!line_.more_paths.empty() && !option->several_paths) {
      return Usage(
          Joined({"option ", OptionName(*option), " takes only one PATH"}));
    }
  }
  line_.action = action;
  return line_;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments,
                             bool utf8) {
  Parser parser(utf8);
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" and an empty argument are too short to be options and count as operands, as does
    // everything after "--".
    const bool is_option =
        !options_ended && argument.size() > 1 && argument[0] == '-';
    if (is_option && argument == "--") {
      options_ended = true;
      continue;
    }
    if (!is_option) {
      parser.Operand(argument);
      continue;
    }
    bool decided = false;
    if (argument[1] == '-') {
      const bool has_next = i + 1 < arguments.size();
      bool consumed_next = false;
      decided = parser.Long(argument, has_next ? &arguments[i + 1] : nullptr,
                            consumed_next);
      if (consumed_next) ++i;
    } else {
      decided = parser.Short(argument);
    }
    if (decided) return parser.line();
  }
  return parser.Finish();
}

std::span<const OptionSpec> OptionTable() { return kOptions; }

std::string HelpText() {
  std::string options;
  for (const OptionSpec& option : kOptions) {
    char line[160];
    const char short_name[] = {'-', option.short_name, ',', '\0'};
    std::snprintf(line, sizeof line, "  %-3s %-17.*s %.*s\n",
                  option.short_name != 0 ? short_name : "",
                  static_cast<int>(option.shown.size()), option.shown.data(),
                  static_cast<int>(option.help.size()), option.help.data());
    options += line;
  }
  return std::string(
             "Usage: callback-config [OPTION]... [PATH]\n"
             "Edit the twelve settings of the callback verifier's "
             "CALLBACK.CFG on one\n"
             "80x25 form. PATH is a board directory (its CALLBACK.CFG is "
             "edited) or the\n"
             "file itself; without PATH, CALLBACK.CFG in the current "
             "directory.\n"
             "--print, --get and --check take several PATHs: each line "
             "then begins with\n"
             "its file's name and a colon.\n"
             "\n") +
         options +
         "      --                end the options: what follows is PATH\n"
         "\n"
         "Settings: NAME is the name, in any case, or the line number; "
         "a value is\n"
         "text, digits, or Y or N, of at most the width the verifier "
         "reads.\n" +
         SettingsHelp() +
         "\n"
         "Keys:\n"
         "  Escape           save all twelve values and leave\n"
         "  F10              leave at once without saving\n"
         "  F1               list the keys on the screen\n"
         "  Enter, Tab       next field; Shift+Tab: the field before\n"
         "  Insert           insert or overwrite\n"
         "  Ctrl+C, Ctrl+X, Ctrl+V\n"
         "                   copy, cut, paste (also Ctrl+Insert, "
         "Shift+Delete,\n"
         "                   Shift+Insert)\n"
         "With --view, Escape and F10 both leave and nothing is written.\n"
         "With --ask, each setting is asked in a line: Enter keeps it, < "
         "goes back,\n"
         "? lists the keys, . ends the questions; then Save? [y/n].\n"
         "\n"
         "Exit status:\n"
         "  0    saved, left with Escape or y to --ask's Save?, or left "
         "--view;\n"
         "       --print, --get, --set or --init done; --check found nothing "
         "to say;\n"
         "       --dry-run: nothing to write\n"
         "  1    left with F10, or n to --ask's Save?, nothing written; "
         "--check\n"
         "       listed something; --init found a file there; --print or "
         "--get left\n"
         "       out a value the locale cannot show; --set refused a file "
         "whose lines\n"
         "       shift; --dry-run: the save would write\n"
         "  2    usage error: an unknown option, setting or value, a second "
         "PATH, or\n"
         "       a --set-from FILE that cannot be read or is refused; "
         "nothing written\n"
         "  255  an error, reported on standard error (the form's on "
         "standard output)\n"
         "Of several PATHs, the worst counts: 255, then 2, then 1, then 0.\n"
         "\n"
         "The manual, callback-config(1), tells the rest.\n";
}

std::string VersionText() {
  return std::string(kProgramName) + " " + std::string(kVersion) + "\n";
}

}  // namespace editor
