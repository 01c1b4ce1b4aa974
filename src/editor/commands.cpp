#include "editor/commands.h"

#include <unistd.h>

#include <cstddef>
#include <iterator>

#include "editor/ask_command.h"
#include "editor/check_command.h"
#include "editor/command_output.h"
#include "editor/diagnostic.h"
#include "editor/exit_status.h"
#include "editor/init_command.h"
#include "editor/print_command.h"
#include "editor/program.h"
#include "editor/set_command.h"
#include "platform/system_call.h"

namespace editor {
namespace {

using Action = CommandLine::Action;

// Help, version and a usage error touch no file.
int HelpCommand(const CommandLine&) { return PrintOut(HelpText()); }

int VersionCommand(const CommandLine&) { return PrintOut(VersionText()); }

int UsageErrorCommand(const CommandLine& line) {
  Complain(line.error);
  platform::WriteAll(STDERR_FILENO, kTryHelp);
  return kExitUsage;
}

struct CommandRow {
  Action action;
  int (*command)(const CommandLine&);
};

// A row for each action, in the order of the actions.
constexpr CommandRow kCommands[] = {
    {Action::Edit, EditCommand},
    {Action::View, ViewCommand},
    {Action::Ask, AskCommand},
    {Action::Print, PrintCommand},
    {Action::Get, GetCommand},
    {Action::Set, SetCommand},
    {Action::Check, CheckCommand},
    {Action::Init, InitCommand},
    {Action::Help, HelpCommand},
    {Action::Version, VersionCommand},
    {Action::UsageError, UsageErrorCommand},
};

constexpr bool EveryActionInItsPlace() {
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    if (static_cast<std::size_t>(kCommands[i].action) != i) return false;
  }
  return std::size(kCommands) ==
         static_cast<std::size_t>(Action::UsageError) + 1;
}
static_assert(EveryActionInItsPlace());

}  // namespace

int RunCommand(const CommandLine& line) {
  return kCommands[static_cast<std::size_t>(line.action)].command(line);
}

}  // namespace editor
