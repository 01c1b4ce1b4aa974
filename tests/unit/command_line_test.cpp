#include "editor/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/board_path.h"
#include "editor/version.h"

namespace editor {
namespace {

using Action = CommandLine::Action;

// The arguments of a case, quoted, for a failure's trace.
std::string Trace(const std::vector<std::string_view>& arguments) {
  std::string trace;
  for (const std::string_view argument : arguments) {
    trace += testing::PrintToString(std::string(argument)) + " ";
  }
  return trace;
}

TEST(CommandLine, Table) {
  const struct {
    std::vector<std::string_view> in;
    Action action;
    std::optional<std::string> path;
    std::string error;
  } cases[] = {
      {{}, Action::Edit, std::nullopt, ""},
      {{"board"}, Action::Edit, "board", ""},
      {{"-"}, Action::Edit, "-", ""},  // a file named "-", not an option
      {{""}, Action::Edit, "", ""},
      {{"--help"}, Action::Help, std::nullopt, ""},
      {{"-h"}, Action::Help, std::nullopt, ""},
      {{"--he"}, Action::Help, std::nullopt, ""},
      {{"--version"}, Action::Version, std::nullopt, ""},
      {{"-V"}, Action::Version, std::nullopt, ""},
      {{"--vers"}, Action::Version, std::nullopt, ""},
      {{"--v"},
       Action::UsageError,
       std::nullopt,
       "option '--v' is ambiguous; possibilities: "
       "'--view' '--verbose' '--version'"},
      // Options anywhere before "--"; the first that decides, decides.
      {{"board", "--help"}, Action::Help, std::nullopt, ""},
      {{"a", "b", "--version"}, Action::Version, std::nullopt, ""},
      {{"--version", "--help"}, Action::Version, std::nullopt, ""},
      {{"-Vh"}, Action::Version, std::nullopt, ""},
      {{"-hx"}, Action::Help, std::nullopt, ""},
      {{"--help", "--bogus"}, Action::Help, std::nullopt, ""},
      {{"--bogus", "--help"},
       Action::UsageError,
       std::nullopt,
       "unrecognized option '--bogus'"},
      // "--" ends the options: what follows is PATH, whatever it looks like.
      {{"--", "--help"}, Action::Edit, "--help", ""},
      {{"--", "-"}, Action::Edit, "-", ""},
      {{"--", "--", "x"},
       Action::UsageError,
       std::nullopt,
       "extra operand 'x'"},
      {{"-v"}, Action::UsageError, std::nullopt, "invalid option -- 'v'"},
      {{"-xh"}, Action::UsageError, std::nullopt, "invalid option -- 'x'"},
      {{"--"}, Action::Edit, std::nullopt, ""},
      {{"--=help"},
       Action::UsageError,
       std::nullopt,
       "unrecognized option '--=help'"},
      {{"--helpme"},
       Action::UsageError,
       std::nullopt,
       "unrecognized option '--helpme'"},
      {{"--help=yes"},
       Action::UsageError,
       std::nullopt,
       "option '--help' doesn't allow an argument"},
      {{"--vers=1"},
       Action::UsageError,
       std::nullopt,
       "option '--version' doesn't allow an argument"},
      {{"a", "b"}, Action::UsageError, std::nullopt, "extra operand 'b'"},
      {{"a", "b", "c"}, Action::UsageError, std::nullopt, "extra operand 'b'"},
      // A diagnostic stays one line of text whatever the argument holds.
      {{"--x\n\x1b[2J\x7f"},
       Action::UsageError,
       std::nullopt,
       "unrecognized option '--x\\x0A\\x1B[2J\\x7F'"},
      {{"a", "b\r"},
       Action::UsageError,
       std::nullopt,
       "extra operand 'b\\x0D'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Trace(c.in));
    const CommandLine line = ParseCommandLine(c.in, /*utf8=*/true);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.path, c.path);
    EXPECT_EQ(line.error, c.error);
  }
}

CommandLine Line(Action action, std::optional<std::string> path = std::nullopt,
                 bool json = false, std::string name = "",
                 std::vector<std::string> assignments = {}) {
  // Fields a row leaves out are filled with empty values here, and error keeps its default, so a
  // row also checks that the parser set nothing else.
  CommandLine line;
  line.action = action;
  line.path = std::move(path);
  line.json = json;
  line.name = std::move(name);
  line.assignments = std::move(assignments);
  return line;
}

CommandLine Error(std::string error) {
  // Everything but action and error keeps its default: a parse that fails after --get a must not
  // hand back the name.
  CommandLine line;
  line.action = Action::UsageError;
  line.error = std::move(error);
  return line;
}

// The options that ask for something other than the form.
TEST(CommandLine, Commands) {
  const struct {
    std::vector<std::string_view> in;
    CommandLine out;
  } cases[] = {
      {{"--view", "board"}, Line(Action::View, "board")},
      {{"--vi"}, Line(Action::View)},
      {{"board", "--ask"}, Line(Action::Ask, "board")},
      {{"--a"}, Line(Action::Ask)},
      {{"--ask", "--view"},
       Error("options '--ask' and '--view' cannot be used together")},
      {{"--print"}, Line(Action::Print)},
      {{"--print", "--json", "b"}, Line(Action::Print, "b", true)},
      {{"--json", "--print"}, Line(Action::Print, std::nullopt, true)},
      {{"--get", "area-code"},
       Line(Action::Get, std::nullopt, false, "area-code")},
      {{"--get=2", "b"}, Line(Action::Get, "b", false, "2")},
      // The next argument is the option's, whatever it looks like.
      {{"--get", "--print"}, Line(Action::Get, std::nullopt, false, "--print")},
      {{"--get", "--help"}, Line(Action::Get, std::nullopt, false, "--help")},
      {{"--get="}, Line(Action::Get, std::nullopt, false, "")},
      {{"--set", "area-code=817", "b", "--set=sysop-name=A=B"},
       Line(Action::Set, "b", false, "", {"area-code=817", "sysop-name=A=B"})},
      {{"--se=1=a"},
       Error("option '--se=1=a' is ambiguous; possibilities: '--set' "
             "'--set-from'")},
      {{"--check", "--", "--print"}, Line(Action::Check, "--print")},
      {{"--init", "new"}, Line(Action::Init, "new")},
      {{"--get"}, Error("option '--get' requires an argument")},
      {{"--set"}, Error("option '--set' requires an argument")},
      {{"--print", "--check"},
       Error("options '--print' and '--check' cannot be used together")},
      {{"--set", "a=1", "--view", "--init"},
       Error("options '--set' and '--view' cannot be used together")},
      {{"--get", "a", "--get", "b"},
       Error("option '--get' may be given only once")},
      {{"--json"}, Error("option '--json' goes only with '--print'")},
      {{"--get", "a", "--json"},
       Error("option '--json' goes only with '--print'")},
      {{"--print=x"}, Error("option '--print' doesn't allow an argument")},
      {{"--p"}, Line(Action::Print)},
      {{"--x", "--print"}, Error("unrecognized option '--x'")},
      // Help and version still decide first, wherever they stand.
      {{"--print", "--check", "--help"}, Line(Action::Help)},
      {{"a", "b", "--view", "-V"}, Line(Action::Version)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Trace(c.in));
    const CommandLine line = ParseCommandLine(c.in, /*utf8=*/true);
    EXPECT_EQ(line.action, c.out.action);
    EXPECT_EQ(line.path, c.out.path);
    EXPECT_EQ(line.json, c.out.json);
    EXPECT_EQ(line.name, c.out.name);
    EXPECT_EQ(line.assignments, c.out.assignments);
    EXPECT_EQ(line.error, c.out.error);
    EXPECT_EQ(line, c.out);
  }
}

template <typename Change>
CommandLine With(CommandLine line, Change change) {
  change(line);
  return line;
}

// --set-from and the options that go with the commands that write, and
// the PATHs of the commands that read several boards.
TEST(CommandLine, WritingOptionsAndSeveralPaths) {
  using std::chrono::milliseconds;
  const CommandLine set = Line(Action::Set);
  const struct {
    std::vector<std::string_view> in;
    CommandLine out;
  } cases[] = {
      {{"--set-from", "-", "--set", "1=a"},
       With(set,
            [](CommandLine& l) {
              l.set_from = "-";
              l.assignments = {"1=a"};
            })},
      {{"--set-f=new.txt", "b"},
       With(Line(Action::Set, "b"),
            [](CommandLine& l) { l.set_from = "new.txt"; })},
      {{"--set-from", "a", "--set-from", "b"},
       Error("option '--set-from' may be given only once")},
      {{"--dry-run", "--set", "1=a", "--verbose", "--force"},
       With(set,
            [](CommandLine& l) {
              l.assignments = {"1=a"};
              l.dry_run = l.verbose = l.force = true;
            })},
      {{"--dry-run"},
       Error("option '--dry-run' goes only with '--set' or '--set-from'")},
      {{"--print", "--force"},
       Error("option '--force' goes only with '--set' or '--set-from'")},
      {{"--wait=0.25", "--set-from=-"},
       With(set,
            [](CommandLine& l) {
              l.set_from = "-";
              l.wait = milliseconds(250);
            })},
      {{"--set", "1=a", "--wait", "0"},
       With(set,
            [](CommandLine& l) {
              l.assignments = {"1=a"};
              l.wait = milliseconds(0);
            })},
      {{"--wait=12.3456", "--set-from=-"},
       With(set,
            [](CommandLine& l) {
              l.set_from = "-";
              l.wait = milliseconds(12345);
            })},
      {{"--wait=1", "--check"},
       Error("option '--wait' goes only with '--set' or '--set-from'")},
      // --init takes no lock: it makes a file only where none is.
      {{"--wait=1", "--init"},
       Error("option '--wait' goes only with '--set' or '--set-from'")},
      {{"--wait=-1", "--set-from=-"},
       Error("option '--wait' takes a number of seconds, not '-1'")},
      {{"--wait=1.", "--set-from=-"},
       Error("option '--wait' takes a number of seconds, not '1.'")},
      {{"--wait=1e3", "--set-from=-"},
       Error("option '--wait' takes a number of seconds, not '1e3'")},
      {{"--wait=86401", "--set-from=-"},
       Error("option '--wait' takes a number of seconds, not '86401'")},
      {{"--wait=1", "--wait=2", "--set-from=-"},
       Error("option '--wait' may be given only once")},
      {{"--print", "a", "b", "c"},
       With(Line(Action::Print, "a"),
            [](CommandLine& l) {
              l.more_paths = {"b", "c"};
            })},
      {{"a", "--get", "1", "b"},
       With(Line(Action::Get, "a", false, "1"),
            [](CommandLine& l) { l.more_paths = {"b"}; })},
      {{"--check", "a", "--", "-b"},
       With(Line(Action::Check, "a"),
            [](CommandLine& l) { l.more_paths = {"-b"}; })},
      {{"--print", "--json", "a", "b"},
       Error("option '--json' takes only one PATH")},
      {{"--set", "1=a", "a", "b"}, Error("extra operand 'b'")},
      {{"--init", "a", "b"}, Error("extra operand 'b'")},
      {{"a", "b"}, Error("extra operand 'b'")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Trace(c.in));
    const CommandLine line = ParseCommandLine(c.in, /*utf8=*/true);
    EXPECT_EQ(line.error, c.out.error);
    EXPECT_EQ(line.more_paths, c.out.more_paths);
    EXPECT_EQ(line.wait, c.out.wait);
    EXPECT_EQ(line, c.out);
  }
}

// The C1 controls are spelt out in the form the locale's set gives them;
// other characters of that set stay as they are.
TEST(CommandLine, NamedArgumentsInEitherCharacterSet) {
  // 0x9B is a C1 control in a one-byte set such as Latin-1, and UTF-8 writes the same control as
  // 0xC2 0x9B. So with utf8 true both bytes are spelt out, and with utf8 false 0xC2 stays, being a
  // letter in Latin-1. The literals are split before 2J because \x takes every hex digit that
  // follows and would read the 2 as part of the number.
  const struct {
    std::string_view argument;
    bool utf8;
    std::string named;
  } cases[] = {
      {"b\x9b"
       "2J",
       false, "'b\\x9B2J'"},
      {"b\xc2\x9b"
       "2J",
       true, "'b\\xC2\\x9B2J'"},
      {"b\xc2\x9b"
       "2J",
       false, "'b\xc2\\x9B2J'"},
      {"\xe9t\xe9", false, "'\xe9t\xe9'"},               // Latin-1 "ete"
      {"\xc4\x81\xc3\xa9", true, "'\xc4\x81\xc3\xa9'"},  // UTF-8: 0x81 inside
      {"\xc2", true, "'\xc2'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.argument)));
    // The first argument takes the place of PATH, so the second is refused and its quoted form
    // appears in the error.
    const std::vector<std::string_view> in = {"a", c.argument};
    EXPECT_EQ(ParseCommandLine(in, c.utf8).error, "extra operand " + c.named);
  }
}

TEST(CommandLine, HelpAndVersionTexts) {
  EXPECT_EQ(VersionText(), "callback-config " + std::string(kVersion) + "\n");
  const std::string help(HelpText());
  EXPECT_TRUE(help.starts_with("Usage: callback-config [OPTION]... [PATH]\n"));
  for (const char* line : {"-h, --help", "-V, --version", "Escape", "F10",
                           "  0  ", "  1  ", "  2  ", "  255  "}) {
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
  // Every line fits an 80-column terminal.
  std::size_t start = 0;
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    // The difference leaves the newline out, so a line may have 79 bytes at most. Bytes are
    // counted, which equals columns as long as the text is ASCII.
    EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

class ConfigPathTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time out of each other's directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("cbcfg-resolve-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "board");
    std::filesystem::create_directory_symlink(dir_ / "board", dir_ / "link");
  }
  // remove_all deletes the link itself and does not follow it into board.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string At(const std::string& name) const { return dir_ / name; }

  std::filesystem::path dir_;
};

TEST_F(ConfigPathTest, ADirectoryMeansItsCallbackCfg) {
  EXPECT_EQ(ConfigPathFor(std::nullopt), "CALLBACK.CFG");
  EXPECT_EQ(ConfigPathFor(At("board")), At("board") + "/CALLBACK.CFG");
  EXPECT_EQ(ConfigPathFor(At("board") + "/"), At("board") + "/CALLBACK.CFG");
  EXPECT_EQ(ConfigPathFor(At("link")), At("link") + "/CALLBACK.CFG");
  // Anything else is the file itself, there or not: the load reports it.
  EXPECT_EQ(ConfigPathFor(At("board/OTHER.CFG")), At("board/OTHER.CFG"));
  EXPECT_EQ(ConfigPathFor(At("none/CALLBACK.CFG")), At("none/CALLBACK.CFG"));
  EXPECT_EQ(ConfigPathFor(std::string("")), "");
}

// --init: where nothing is there, a new board directory, as "git init DIR"
// makes one, unless the name ends in .CFG.
TEST_F(ConfigPathTest, InitMakesABoardWhereNothingIs) {
  const struct {
    std::optional<std::string> path;
    InitPlace place;
  } cases[] = {
      {std::nullopt, {std::nullopt, "CALLBACK.CFG"}},
      {At("board"), {std::nullopt, At("board") + "/CALLBACK.CFG"}},
      {At("new"), {At("new"), At("new") + "/CALLBACK.CFG"}},
      {At("new/"), {At("new/"), At("new/CALLBACK.CFG")}},
      {At("new.cfg/"), {At("new.cfg/"), At("new.cfg/CALLBACK.CFG")}},
      {At("board/NEW.CFG"), {std::nullopt, At("board/NEW.CFG")}},
      {At("board/new.Cfg"), {std::nullopt, At("board/new.Cfg")}},
      // Its parent missing: the file, whose create then says so.
      {At("none/NEW.CFG"), {std::nullopt, At("none/NEW.CFG")}},
      {At("none/new"), {At("none/new"), At("none/new/CALLBACK.CFG")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.value_or("(none)"));
    EXPECT_EQ(InitPlaceFor(c.path), c.place);
  }
  // Anything there, a dangling link included, is ConfigPathFor's.
  std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  EXPECT_EQ(InitPlaceFor(At("dangling")),
            (InitPlace{std::nullopt, At("dangling")}));
}

}  // namespace
}  // namespace editor
