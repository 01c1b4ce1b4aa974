#include "editor/error_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "config/config_file.h"
#include "config/file_check.h"
#include "editor/diagnostic.h"
#include "editor/exit_status.h"
#include "editor/fatal_error.h"
#include "platform/system_call.h"

namespace editor {
namespace {

using errors::Cause;

constexpr std::pair<Cause, std::string_view> kCauseTexts[] = {
    {Cause::NotRegularFile, "not a regular file"},
    {Cause::NoWriteBit, "the file has no write permission"},
    {Cause::HeldByEditor, "another editor holds the file"},
    {Cause::RecordLocked, "another program holds a lock on the file"},
    {Cause::PastEnd, "the data ends before the twelfth setting"},
    {Cause::NameMoved,
     "the name now leads to another file, which was not written"},
    {Cause::DanglingLink,
     "the name is a symbolic link that leads nowhere; nothing was written "
     "through it"},
};

// The system's reasons that its own words leave to be decoded: the same
// "Permission denied" stands for a file that may not be read, one that may
// be read but not written, and one locked by another.
struct SystemCause {
  errors::Place place;
  int err;
  std::string_view text;
};

constexpr SystemCause kSystemCauseTexts[] = {
    {errors::Place::LoadOpen, EACCES, "you may not read the file"},
    {errors::Place::SaveOpen, EACCES, "you may read the file but not write it"},
    {errors::Place::SaveOpen, EPERM,
     "the file may not be changed: it is immutable or append-only"},
    {errors::Place::SaveOpen, EROFS, "the file system is mounted read-only"},
    {errors::Place::SaveCreate, EACCES,
     "you may not create a file in its directory"},
};

std::string CauseText(const errors::ProgramError& error,
                      std::string_view past_end_cause) {
  if (error.cause == Cause::System) {
    for (const SystemCause& row : kSystemCauseTexts) {
      if (row.place == error.place && row.err == error.err) {
        return std::string(row.text);
      }
    }
    return error.err == 0 ? std::string(errors::ErrorText(error.number))
                          : std::strerror(error.err);
  }
  if (error.cause == Cause::PastEnd && !past_end_cause.empty()) {
    return std::string(past_end_cause);
  }
  for (const auto& [cause, text] : kCauseTexts) {
    if (cause == error.cause) return std::string(text);
  }
  return std::string(errors::ErrorText(error.number));
}

// Why a load that failed ran out of data, read afresh from the file; empty
// if it cannot be read now.
std::string PastEndCauseOf(std::string_view path) {
  try {
    return config::PastEndCause(
        config::CheckFile(config::ReadWholeFile(std::string(path))));
  } catch (const errors::ProgramError&) {
    return {};
  }
}

}  // namespace

Console CheckConsole() {
  return {terminal::IsTerminal(STDIN_FILENO),
          terminal::IsTerminal(STDOUT_FILENO)};
}

std::string CauseLine(const errors::ProgramError& error, std::string_view path,
                      bool utf8, std::string_view past_end_cause) {
  std::string line = Quoted(path, utf8);
  line += ": ";
  line += Spelt(CauseText(error, past_end_cause), utf8);
  // The file opened for reading but not for writing: the load refused it
  // so that no edits are made in vain, and a read-only form needs neither.
  if (error.place == errors::Place::SaveOpen) {
    line += "; --view shows it read only";
  }
  return line;
}

int ReportFatalError(const errors::ProgramError& error, std::string_view path,
                     terminal::Tty* tty, Console console,
                     const std::optional<std::string>& past_end_cause) {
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
  std::string why_past_end;
  if (error.cause == Cause::PastEnd) {
    why_past_end = past_end_cause ? *past_end_cause : PastEndCauseOf(path);
  }
  Complain(CauseLine(error, path, LocaleIsUtf8(), why_past_end));
  return kExitError;
}

int ReportingErrors(std::string_view path, const std::function<int()>& command,
                    ReportTo report_to) {
  const Console console = CheckConsole();
  try {
    return command();
  } catch (const errors::ProgramError& error) {
    if (report_to == ReportTo::Console) {
      return ReportFatalError(error, path, nullptr, console);
    }
    std::string report = ReportText(error);
    report += '\n';
    platform::WriteAll(STDERR_FILENO, report);
    const std::string why_past_end =
        error.cause == Cause::PastEnd ? PastEndCauseOf(path) : std::string();
    Complain(CauseLine(error, path, LocaleIsUtf8(), why_past_end));
    return kExitError;
  }
}

}  // namespace editor
