#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "editor/check_command.h"
#include "editor/command_line.h"
#include "editor/diagnostic.h"
#include "editor/program.h"
#include "terminal/tty.h"

namespace {

// What --help, --version and --check print: a failed write (a full disk, a
// closed pipe) is an error, not a silent success.
int Print(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    const std::string message = std::string(editor::kProgramName) +
                                ": write error: " + std::strerror(errno) + "\n";
    std::fputs(message.c_str(), stderr);
    return editor::kExitError;
  }
  return editor::kExitSaved;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1),
                                                argv + argc);
  const editor::CommandLine line =
      editor::ParseCommandLine(arguments, editor::LocaleIsUtf8());
  switch (line.action) {
    case editor::CommandLine::Action::Help:
      return Print(editor::HelpText());
    case editor::CommandLine::Action::Version:
      return Print(editor::VersionText());
    case editor::CommandLine::Action::UsageError:
      std::fputs((line.error + "\n").c_str(), stderr);
      std::fwrite(editor::kTryHelp.data(), 1, editor::kTryHelp.size(), stderr);
      return editor::kExitUsage;
    // Each command is built on a branch of its own; until they are merged
    // the base only parses them.
    case editor::CommandLine::Action::Check: {
      const editor::CheckOutcome outcome =
          editor::RunCheck(editor::ResolveOptions(line.path).config_path);
      return Print(outcome.listing) == editor::kExitSaved ? outcome.exit_code
                                                          : editor::kExitError;
    }
    case editor::CommandLine::Action::Print:
    case editor::CommandLine::Action::Get:
    case editor::CommandLine::Action::Set:
    case editor::CommandLine::Action::Init:
      std::fputs("callback-config: not built yet\n", stderr);
      return editor::kExitUsage;
    case editor::CommandLine::Action::Edit:
    case editor::CommandLine::Action::View:
      break;
  }
  editor::Options options = editor::ResolveOptions(line.path);
  options.view = line.action == editor::CommandLine::Action::View;
  const editor::RunOutcome outcome = editor::Run(options);
  if (outcome.signal != 0) terminal::EndBySignal(outcome.signal);
  return outcome.exit_code;
}
