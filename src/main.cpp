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
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1),
                                                argv + argc);
  const editor::CommandLine line =
      editor::ParseCommandLine(arguments, editor::LocaleIsUtf8());
  switch (line.action) {
    case editor::CommandLine::Action::Help:
      return editor::PrintOut(editor::HelpText());
    case editor::CommandLine::Action::Version:
      return editor::PrintOut(editor::VersionText());
    case editor::CommandLine::Action::UsageError:
      editor::Complain(line.error);
      platform::WriteAll(STDERR_FILENO, editor::kTryHelp);
      return editor::kExitUsage;
    case editor::CommandLine::Action::Check: {
      const editor::CheckOutcome outcome =
          editor::RunCheck(editor::ResolveOptions(line.path).config_path);
      return editor::PrintOut(outcome.listing) == editor::kExitSaved
                 ? outcome.exit_code
                 : editor::kExitError;
    }
    case editor::CommandLine::Action::Print:
      return editor::PrintSettings(editor::ResolveOptions(line.path),
                                   line.json);
    case editor::CommandLine::Action::Get:
      return editor::GetSetting(editor::ResolveOptions(line.path), line.name);
    case editor::CommandLine::Action::Set:
      return editor::SetSettings(editor::ResolveOptions(line.path),
                                 line.assignments);
    case editor::CommandLine::Action::Init:
      return editor::InitConfig(editor::ResolveOptions(line.path));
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
