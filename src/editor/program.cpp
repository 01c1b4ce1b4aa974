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
#include "terminal/terminal_modes.h"
#include "terminal/terminal_type.h"
#include "terminal/tty.h"

namespace editor {
namespace {

// Thrown by EndProgram and caught only by Run, so that every guard on the
// way out runs.
struct EndOfRun {};

constexpr int kExitError = 255;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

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
  WriteAll(STDOUT_FILENO, ReportLine(error));
  if (console.input && console.output) {
    WriteAll(STDOUT_FILENO, kKeyPrompt);
    BusyPause();
    terminal::WaitForOneKey(STDIN_FILENO);
    WriteAll(STDOUT_FILENO, "\r\n");
  }
  return kExitError;
}

}  // namespace

void EndProgram() { throw EndOfRun{}; }

RunOutcome Run() {
  terminal::IgnoreInterruptKeys();
  const Console console{terminal::IsTerminal(STDIN_FILENO),
                        terminal::IsTerminal(STDOUT_FILENO)};
  std::unique_ptr<terminal::Tty> tty;
  try {
    Form1Procedures procedures(config::LoadConfigFile, config::SaveConfig,
                               EndProgram);
    forms::Form form(kForm1, procedures);

    tty = terminal::Tty::Open();
    if (tty == nullptr) {
      const std::string message =
          std::string("callback-config: cannot open the terminal /dev/tty: ") +
          std::strerror(errno) + "\n";
      WriteAll(STDERR_FILENO, message);
      return {kExitError, 0};
    }
    terminal::OutputOptions output;
    output.utf8 = Utf8Locale();
    output.linux_console = Term() == "linux";
    // GNU screen erases in the default colours unless its bce option is on.
    output.background_erase = !Term().starts_with("screen");

    terminal::InstallSignalHandlers();
    form.Show();
    forms::EventLoop loop(form, *tty, output,
                          terminal::ReadTerminalType(Term()), Term(),
                          output.utf8);
    const int signal_number = loop.Run();
    tty->Leave();
    return {kExitError, signal_number};
  } catch (const EndOfRun&) {
    if (tty != nullptr) tty->Leave(terminal::kReleaseScreen);
    return {0, 0};
  } catch (const errors::ProgramError& error) {
    return {ReportFatalError(error, tty.get(), console), 0};
  }
}

}  // namespace editor
