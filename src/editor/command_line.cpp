/*
 * Turns the arguments into a CommandLine, and a PATH into the file it means. ParseCommandLine
 * sorts each argument into operand, long option or short option and hands it to a Parser, whose
 * Long and Short look the option up and pass it to Take. When one of them returns true the parse
 * ends there, with line() as the result. Clashes between options and extra operands are only noted
 * on the way, and Finish turns them into a usage error once every argument is read. So --print
 * --check --help still gives the help.
 */
#include "editor/command_line.h"

#include <sys/stat.h>

#include <cstdio>
#include <initializer_list>

#include "config/config_file.h"
#include "editor/diagnostic.h"
#include "editor/setting_names.h"
#include "editor/version.h"

namespace editor {
namespace {

using Action = CommandLine::Action;

struct LongOption {
  std::string_view name;  // without the leading "--"
  char short_name;        // 0: none
  Action action;
  bool takes_argument = false;
  // --json: a form of --print, not a thing to do of its own.
  bool json = false;
};

// The order here is the order in which an ambiguous prefix lists its candidates: --v names
// '--version' and then '--view'.
constexpr LongOption kOptions[] = {
    {"help", 'h', Action::Help},   {"version", 'V', Action::Version},
    {"print", 0, Action::Print},   {"json", 0, Action::Print, false, true},
    {"get", 0, Action::Get, true}, {"set", 0, Action::Set, true},
    {"check", 0, Action::Check},   {"view", 0, Action::View},
    {"init", 0, Action::Init},
};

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

// Gives the full name from the table even where the user cut it short: --pri=x is reported as
// '--print'.
std::string OptionName(const LongOption& option) {
  return Joined({"'--", option.name, "'"});
}

// The option a long name stands for: the one it names whole, else the one
// it is the start of. nullptr with the usage error in error.
const LongOption* FindLongOption(std::string_view argument,
                                 std::string_view name, bool utf8,
                                 std::string& error) {
  std::vector<const LongOption*> candidates;
  for (const LongOption& option : kOptions) {
    if (option.name == name) return &option;
    // An empty name, as in --=x, is the start of every option and would be called ambiguous; this
    // test makes it unrecognized.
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
  for (const LongOption* option : candidates) {
    error += ' ';
    error += OptionName(*option);
  }
  return nullptr;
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
  bool Take(const LongOption& option, std::string_view value);
  // Returns true in every case, so that a caller can report the error and end the parse in one
  // return statement.
  bool Fail(std::string_view error) {
    line_ = Usage(error);
    return true;
  }

  bool utf8_;
  CommandLine line_;
  // Both pointers lead into kOptions, which lives as long as the program.
  const LongOption* command_ = nullptr;   // the first option that is one
  const LongOption* conflict_ = nullptr;  // a second, different one
  bool get_twice_ = false;
  // The first operand after the path. It is a view of the caller's argument, which must outlive
  // the parser.
  std::optional<std::string_view> extra_;
};

// Records one recognized option. It returns true only for Help and Version; a clash is stored for
// Finish, so that a later --help or bad option can still decide.
bool Parser::Take(const LongOption& option, std::string_view value) {
  if (Decides(option.action)) {
    // Drops whatever was gathered so far, so the result is the same as if this option had stood
    // alone.
    line_ = {};
    line_.action = option.action;
    return true;
  }
  // --json does not count as a command, so it may stand before or after --print; Finish checks
  // that the two go together.
  if (option.json) {
    line_.json = true;
    return false;
  }
  if (command_ == nullptr) {
    command_ = &option;
  } else if (command_->action != option.action) {
    // Only the first clash is kept: --print --check --view names --print and --check in the error.
    if (conflict_ == nullptr) conflict_ = &option;
  } else if (option.action == Action::Get) {
    // A repeated --print changes nothing and a repeated --set adds an assignment, but a second
    // --get would overwrite the first name.
    get_twice_ = true;
  }
  if (option.action == Action::Get) line_.name = std::string(value);
  if (option.action == Action::Set) {
    line_.assignments.emplace_back(value);
  }
  return false;
}

bool Parser::Long(std::string_view argument, const std::string_view* next,
                  bool& consumed_next) {
  consumed_next = false;
  const std::string_view body = argument.substr(2);
  // Only the first '=' splits, so --set=A=B gives the name "set" and the value "A=B".
  const std::size_t equals = body.find('=');
  std::string error;
  const LongOption* option =
      FindLongOption(argument, body.substr(0, equals), utf8_, error);
  if (option == nullptr) return Fail(error);
  if (!option->takes_argument) {
    if (equals != std::string_view::npos) {
      return Fail(Joined(
          {"option ", OptionName(*option), " doesn't allow an argument"}));
    }
    return Take(*option, {});
  }
  // An '=' with nothing after it still counts as an argument: --get= passes an empty value and
  // leaves the next argument alone.
  if (equals != std::string_view::npos) {
    return Take(*option, body.substr(equals + 1));
  }
  if (next == nullptr) {
    return Fail(
        Joined({"option ", OptionName(*option), " requires an argument"}));
  }
  // The caller must skip next, or it would be read a second time as an option or operand. In --get
  // --print, "--print" is the name to get.
  consumed_next = true;
  return Take(*option, *next);
}

// "-hV": each letter an option. Every short option either is --help or
// --version, or is invalid, so the first letter decides.
bool Parser::Short(std::string_view argument) {
  const char letter = argument[1];
  for (const LongOption& option : kOptions) {
    // 0 marks an option without a short form, so it must not match a letter that is itself 0.
    if (option.short_name != 0 && option.short_name == letter) {
      return Take(option, {});
    }
  }
  return Fail(
      Joined({"invalid option -- ", Quoted(argument.substr(1, 1), utf8_)}));
}

// The first operand becomes the path and the second is kept for the error message; later ones are
// dropped, since one is enough to fail.
void Parser::Operand(std::string_view argument) {
  if (!line_.path) {
    line_.path = std::string(argument);
  } else if (!extra_) {
    extra_ = argument;
  }
}

// The order of the checks settles which error is told when several apply: extra operand, clashing
// options, doubled --get, then --json without --print.
CommandLine Parser::Finish() {
  if (extra_) return Usage(Joined({"extra operand ", Quoted(*extra_, utf8_)}));
  if (conflict_ != nullptr) {
    return Usage(Joined({"options ", OptionName(*command_), " and ",
                         OptionName(*conflict_), " cannot be used together"}));
  }
  if (get_twice_) return Usage("option '--get' may be given only once");
  // Without a command the action is Edit, so --json on its own fails the test below.
  const Action action = command_ == nullptr ? Action::Edit : command_->action;
  if (line_.json && action != Action::Print) {
    return Usage("option '--json' goes only with '--print'");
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

// The list of settings comes from SettingsHelp. The options, keys and exit statuses are written
// out by hand, so a change to kOptions or to the kExit constants has to be made here too.
std::string HelpText() {
  return std::string(
             "Usage: callback-config [OPTION]... [PATH]\n"
             "Edit the twelve settings of the callback verifier's "
             "CALLBACK.CFG on one\n"
             "80x25 form. PATH is a board directory (its CALLBACK.CFG is "
             "edited) or the\n"
             "file itself; without PATH, CALLBACK.CFG in the current "
             "directory.\n"
             "\n"
             "      --view            show the form read only; nothing is "
             "written\n"
             "      --print           print every setting as NAME=VALUE\n"
             "      --print --json    print every setting as one JSON "
             "object\n"
             "      --get NAME        print one setting's value\n"
             "      --set NAME=VALUE  change settings without the form "
             "(repeatable)\n"
             "      --check           list what the verifier would read "
             "otherwise\n"
             "      --init            create a CALLBACK.CFG of default "
             "values\n"
             "  -h, --help            show this help and exit\n"
             "  -V, --version         show the version and exit\n"
             "      --                end the options: what follows is "
             "PATH\n"
             "\n"
             "Settings: NAME is the name, in any case, or the line number; "
             "a value is\n"
             "text, digits, or Y or N, of at most the width the verifier "
             "reads.\n") +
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
         "\n"
         "Exit status:\n"
         "  0    saved, left with Escape, or left --view; --print, --get, "
         "--set or\n"
         "       --init done; --check found nothing to say\n"
         "  1    left with F10, nothing written; --check listed something; "
         "--init\n"
         "       found a file there\n"
         "  2    usage error: an unknown option, setting or value, or a "
         "second PATH\n"
         "  255  an error, reported in one line, and its cause on standard "
         "error\n"
         "\n"
         "The manual, callback-config(1), tells the rest.\n";
}

std::string VersionText() {
  return std::string(kProgramName) + " " + std::string(kVersion) + "\n";
}

Options ResolveOptions(const std::optional<std::string>& path) {
  if (!path) return {config::kFileName};
  struct stat info {};
  // stat follows symbolic links, so a link to a directory counts as a directory. If stat fails, as
  // for a file not yet created, the path passes through unchanged.
  if (::stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    // Avoids a doubled slash: "boards" and "boards/" give the same file.
    const bool ends_in_slash = path->ends_with('/');
    return {*path + (ends_in_slash ? "" : "/") + config::kFileName};
  }
  return {*path};
}

}  // namespace editor
