#include "editor/program.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "editor/fatal_error.h"
#include "editor/field_procedures.h"
#include "editor/screen_description.h"
#include "forms/event_loop.h"
#include "forms/form.h"
#include "platform/system_call.h"
#include "terminal/output_options.h"
#include "terminal/tty.h"

namespace editor {
namespace {

// Thrown by EndProgram and caught only by Run, so that every guard on the
// way out runs.
struct EndOfRun {};

// Mouse reports with motion (the pointer cell follows the mouse) in SGR
// form, and bracketed paste.
constexpr std::string_view kEnterModes = "\x1b[?1003;1006;2004h";
// Colours, cursor shape and visibility back to the terminal's own, those
// modes undone, and both key reportings reset whether or not one was
// chosen, so a terminal that missed a push or a pop still leaves plain keys
// behind. The event loop adds what else it switches on.
constexpr std::string_view kLeaveModes =
    "\x1b[m\x1b[ q\x1b[?25h\x1b[?1003;1006;2004l\x1b[<u\x1b[=0u\x1b[>4m";
// The normal end blanks the whole screen in the default colours, with the
// cursor at the top left.
constexpr std::string_view kReleaseScreen = "\x1b[H\x1b[J";


struct Console {
  bool input;
  bool output;
};

int ReportFatalError(const errors::ProgramError& error, terminal::Tty* tty,
                     Console console) {
  // The form stays on screen; only the modes are given back, so that the
  // report is written in the terminal's own colours and the prompt's key is
  // not a mouse report.
  if (tty != nullptr) tty->Leave();
  platform::WriteAll(STDOUT_FILENO, ReportLine(error));
  if (console.input && console.output) {
    platform::WriteAll(STDOUT_FILENO, kKeyPrompt);
    BusyPause();
    terminal::WaitForOneKey(STDIN_FILENO);
    platform::WriteAll(STDOUT_FILENO, "\r\n");
  }
  return kExitError;
}

}  // namespace

void EndProgram() { throw EndOfRun{}; }

RunOutcome Run(const Options& options) {
  terminal::IgnoreInterruptKeys();
  const Console console{terminal::IsTerminal(STDIN_FILENO),
                        terminal::IsTerminal(STDOUT_FILENO)};
  // Before the file is read: a terminal that cannot show the form is
  // refused with the file untouched.
  const terminal::OutputEnvironment environment =
      terminal::ReadOutputEnvironment();
  const terminal::OutputChoice choice = terminal::ChooseOutput(environment);
  if (choice.refused) {
    platform::WriteAll(STDERR_FILENO, "callback-config: the terminal '" +
                                environment.term.value_or("") +
                                "' cannot show the form: it has no cursor "
                                "addressing\n");
    return {kExitError, 0};
  }
  std::unique_ptr<terminal::Tty> tty;
  try {
    config::ConfigFile file(options.config_path);
    Form1Procedures procedures(
        [&file] { return file.Load(); },
        [&file](const config::FieldTexts& texts) { file.SaveConfig(texts); },
        EndProgram);
    forms::Form form(kForm1Controls, procedures);

    tty = terminal::Tty::Open();
    if (tty == nullptr) {
      const std::string message =
          std::string("callback-config: cannot open the terminal /dev/tty: ") +
          std::strerror(errno) + "\n";
      platform::WriteAll(STDERR_FILENO, message);
      return {kExitError, 0};
    }
    const terminal::OutputOptions output =
        terminal::MakeOutputOptions(choice, environment);
    terminal::DecodeContext context;
    context.utf8 = output.charset.utf8();
    context.upper_half = output.charset.upper_half();

    terminal::InstallSignalHandlers();
    tty->Enter(kLeaveModes);
    form.Show();
    forms::EventLoop loop(form, *tty, {kEnterModes, kLeaveModes}, output,
                          context);
    const int signal_number = loop.Run();
    if (signal_number == 0) {
      // The form was unloaded (F10): the run ends as when the event loop
      // runs out of forms, with the screen released and nothing saved.
      tty->Leave(kReleaseScreen);
      return {kExitLeftWithoutSaving, 0};
    }
    tty->Leave();
    return {kExitError, signal_number};
  } catch (const EndOfRun&) {
    if (tty != nullptr) tty->Leave(kReleaseScreen);
    return {kExitSaved, 0};
  } catch (const errors::ProgramError& error) {
    return {ReportFatalError(error, tty.get(), console), 0};
  } catch (const config::EditedElsewhere&) {
    platform::WriteAll(STDERR_FILENO, std::string("callback-config: ") +
                                          options.config_path +
                                          " is being edited elsewhere\n");
    return {kExitError, 0};
  }
}

}  // namespace editor
