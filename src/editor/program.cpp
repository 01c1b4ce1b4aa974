#include "editor/program.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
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

// The character set of the user's locale, read as setlocale would choose
// it (LC_ALL, then LC_CTYPE, then LANG) without loading the locale's data,
// which start-up does not otherwise need; a UTF-8 terminal whose locale is
// named but not installed still gets its glyphs.
bool Utf8Locale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    return lower.find("utf-8") != std::string::npos ||
           lower.find("utf8") != std::string::npos;
  }
  return false;
}

std::string_view Term() {
  const char* term = std::getenv("TERM");
  return term == nullptr ? std::string_view() : std::string_view(term);
}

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
    terminal::OutputOptions output;
    output.utf8 = Utf8Locale();
    output.linux_console = Term() == "linux";
    // GNU screen erases in the default colours unless its bce option is on.
    output.background_erase = !Term().starts_with("screen");
    terminal::DecodeContext context;
    context.utf8 = output.utf8;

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
