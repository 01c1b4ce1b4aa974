#include "editor/program.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "config/config_file.h"
#include "editor/board_path.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "editor/exit_status.h"
#include "editor/field_procedures.h"
#include "editor/form1.h"
#include "forms/event_loop.h"
#include "forms/form.h"
#include "terminal/output_options.h"
#include "terminal/terminal_modes.h"
#include "terminal/terminal_type.h"
#include "terminal/tty.h"

namespace editor {
namespace {

// Thrown by EndProgram and caught only by Run, so that every guard on the
// way out runs.
struct EndOfRun {};

}  // namespace

void EndProgram() { throw EndOfRun{}; }

RunOutcome Run(const std::string& config_path, bool view) {
  terminal::IgnoreInterruptKeys();
  const Console console = CheckConsole();
  // Before the file is read: a terminal that cannot show the form is
  // refused with the file untouched.
  const terminal::OutputEnvironment environment =
      terminal::ReadOutputEnvironment();
  const terminal::OutputChoice choice = terminal::ChooseOutput(environment);
  if (choice.refused) {
    Complain("the terminal " +
             Quoted(environment.term.value_or(""), LocaleIsUtf8()) +
             " cannot show the form, which needs cursor addressing; --ask "
             "asks the same questions line by line");
    return {kExitError, 0};
  }
  // From here on a signal that ends the run waits for the first moment it
  // can be handled (the loop's, or the key prompt's wait) and is never let
  // in halfway through the load.
  terminal::InstallSignalHandlers();
  std::unique_ptr<terminal::Tty> tty;
  try {
    using Access = config::ConfigFile::Access;
    config::ConfigFile file(config_path, view ? Access::Read : Access::Edit);
    Form1Procedures::SaveConfigFn save_config;
    if (!view) {
      save_config = [&file](const config::FieldTexts& texts) {
        file.SaveConfig(texts);
      };
    }
    Form1Procedures procedures([&file] { return file.Load(); },
                               std::move(save_config), EndProgram);
    forms::Form form = CreateForm1(procedures, view);

    tty = terminal::Tty::Open();
    if (tty == nullptr) {
      Complain(std::string("cannot open the terminal /dev/tty: ") +
               std::strerror(errno));
      return {kExitError, 0};
    }
    const terminal::OutputOptions output =
        terminal::MakeOutputOptions(choice, environment);

    form.Show();
    const std::string term = environment.term.value_or("");
    forms::EventLoop loop(form, *tty, output,
                          terminal::TerminalTypeOf(environment.terminfo, term),
                          term);
    const int signal_number = loop.Run();
    if (signal_number == 0) {
      // The form was unloaded (F10): the run ends as when the event loop
      // runs out of forms, with the screen released and nothing saved.
      // Viewed, the form has nothing to save: F10 leaves as Escape does.
      tty->Leave(terminal::kReleaseScreen);
      return {view ? kExitSuccess : kExitLeftWithoutSaving, 0};
    }
    tty->Leave();
    return {kExitError, signal_number};
  } catch (const EndOfRun&) {
    if (tty != nullptr) tty->Leave(terminal::kReleaseScreen);
    return {kExitSuccess, 0};
  } catch (const errors::ProgramError& error) {
    const int exit_code =
        ReportFatalError(error, config_path, tty.get(), console);
    // A signal that ended the key prompt's wait ends the process as well.
    return {exit_code, terminal::TakeSignals().terminate};
  }
}

namespace {

int Ended(const RunOutcome& outcome) {
  if (outcome.signal != 0) terminal::EndBySignal(outcome.signal);
  return outcome.exit_code;
}

}  // namespace

int EditCommand(const CommandLine& line) {
  return Ended(Run(ConfigPathFor(line.path), /*view=*/false));
}

int ViewCommand(const CommandLine& line) {
  return Ended(Run(ConfigPathFor(line.path), /*view=*/true));
}

}  // namespace editor
