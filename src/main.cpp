/*
 * Runs one action per process: the arguments are parsed into a CommandLine, and its action picks
 * the call that yields the exit code. Help, version and usage errors return from the first switch,
 * before the options are resolved. The second switch handles the one-shot commands, and an action
 * it does not name goes on to editor::Run.
 */
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "editor/check_command.h"
#include "editor/command_line.h"
#include "editor/command_output.h"
#include "editor/diagnostic.h"
#include "editor/init_command.h"
#include "editor/print_command.h"
#include "editor/program.h"
#include "editor/set_command.h"
#include "platform/system_call.h"
#include "terminal/tty.h"

int main(int argc, char** argv) {
  // Skips the program name; with argc 0 the minimum is 0, so the range is empty instead of
  // starting past its end.
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1),
                                                argv + argc);
  const editor::CommandLine line =
      editor::ParseCommandLine(arguments, editor::LocaleIsUtf8());
  using Action = editor::CommandLine::Action;
  switch (line.action) {
    case Action::Help:
      return editor::PrintOut(editor::HelpText());
    case Action::Version:
      return editor::PrintOut(editor::VersionText());
    case Action::UsageError:
      editor::Complain(line.error);
      platform::WriteAll(STDERR_FILENO, editor::kTryHelp);
      return editor::kExitUsage;
    default:
      break;
  }
  // Only now is PATH looked at: help, version and a usage error touch
  // nothing.
  editor::Options options = editor::ResolveOptions(line.path);
  switch (line.action) {
    case Action::Check: {
      const editor::CheckOutcome outcome =
          editor::RunCheck(options.config_path);
      // A listing that could not be printed outranks the check's own result: the exit code is then
      // kExitError.
      return editor::PrintOut(outcome.listing) == editor::kExitSaved
                 ? outcome.exit_code
                 : editor::kExitError;
    }
    case Action::Print:
      return editor::PrintSettings(options, line.json);
    case Action::Get:
      return editor::GetSetting(options, line.name);
    case Action::Set:
      return editor::SetSettings(options, line.assignments);
    case Action::Init:
      return editor::InitConfig(options);
    default:
      break;
  }
  options.view = line.action == Action::View;
  const editor::RunOutcome outcome = editor::Run(options);
  if (outcome.signal != 0) terminal::EndBySignal(outcome.signal);
  return outcome.exit_code;
}
