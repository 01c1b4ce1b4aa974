#include "editor/set_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "config/config_file.h"
#include "config/config_writer.h"
#include "config/file_check.h"
#include "editor/board_path.h"
#include "editor/check_command.h"
#include "editor/command_output.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "editor/exit_status.h"
#include "editor/setting_changes.h"
#include "editor/setting_value.h"
#include "editor/settings_batch.h"
#include "platform/system_call.h"
#include "terminal/output_options.h"
#include "terminal/tty.h"

namespace editor {
namespace {

// The findings whose lines the load takes otherwise than they look: every
// setting after them is read from another line than its own.
constexpr config::FindingKind kShiftingKinds[] = {
    config::FindingKind::CommaOutsideQuotes,
    config::FindingKind::TextAfterQuote,
    config::FindingKind::QuoteSpansLines,
};

config::FileCheck ShiftingFindings(std::string_view bytes) {
  config::FileCheck shifting;
  for (config::Finding& finding : config::CheckFile(bytes).findings) {
    if (std::find(std::begin(kShiftingKinds), std::end(kShiftingKinds),
                  finding.kind) != std::end(kShiftingKinds)) {
      shifting.findings.push_back(std::move(finding));
    }
  }
  return shifting;
}

// What the save of texts would do, worked out without writing.
struct SavePreview {
  std::string held;   // the bytes the file holds
  std::string image;  // the bytes the save would leave there
  bool writes;        // as the save itself decides it
};

// Pre: file has loaded. The bytes are those of the file the load read,
// whatever its name leads to now.
SavePreview PreviewSave(const config::ConfigFile& file,
                        const config::FieldTexts& texts) {
  return {file.HeldBytes(), config::BuildSaveImage(texts).bytes,
          file.WouldSave(texts) == config::SaveOutcome::Written};
}

// All of fd's bytes; nullopt with errno set where a read fails.
std::optional<std::string> ReadAll(int fd) {
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = platform::RetryOnEintr(
        [&] { return ::read(fd, buffer, sizeof buffer); });
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// --set-from's text: the file named, or standard input for "-". nullopt
// with the reason in error.
std::optional<std::string> ReadSetFrom(const std::string& name,
                                       std::string& error) {
  if (name == "-") {
    std::optional<std::string> text = ReadAll(STDIN_FILENO);
    if (!text) error = std::strerror(errno);
    return text;
  }
  const int fd = platform::RetryOnEintr(
      [&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::optional<std::string> text = ReadAll(fd);
  if (!text) error = std::strerror(errno);
  ::close(fd);
  return text;
}

// Every value --set and --set-from give, checked; the fault in error.
Assignments Assigned(const CommandLine& line, const terminal::Charset& charset,
                     bool utf8) {
  GivenValues given = SetOptionValues(line.assignments, utf8);
  std::string source;
  if (given.error.empty() && line.set_from) {
    source =
        *line.set_from == "-" ? "standard input" : Quoted(*line.set_from, utf8);
    std::string why;
    const std::optional<std::string> text = ReadSetFrom(*line.set_from, why);
    if (!text) {
      given.error = "cannot read " + source + ": " + why;
    } else {
      GivenValues batch = ReadBatch(*text, source, utf8);
      given.error = std::move(batch.error);
      given.values.insert(given.values.end(), batch.values.begin(),
                          batch.values.end());
    }
  }
  if (!given.error.empty()) {
    Assignments refused;
    refused.error = std::move(given.error);
    return refused;
  }
  return ReadAssignments(given.values, charset, utf8, source);
}

}  // namespace

int SetCommand(const CommandLine& line) {
  const bool utf8 = LocaleIsUtf8();
  const std::string path = ConfigPathFor(line.path);
  const std::string not_written = "nothing written to " + Quoted(path, utf8);
  const terminal::Charset charset =
      terminal::CodesetCharset(terminal::LocaleCodeset());
  const Assignments assigned = Assigned(line, charset, utf8);
  if (!assigned.error.empty()) {
    Complain(not_written + ": " + assigned.error);
    return kExitUsage;
  }
  // As in the form: Ctrl+C cannot cut the save short.
  terminal::IgnoreInterruptKeys();
  return ReportingErrors(path, [&] {
    using Access = config::ConfigFile::Access;
    // A dry run only reads: it takes no lock, and works beside an editor.
    config::ConfigFile file(path, line.dry_run ? Access::Read : Access::Edit,
                            line.wait);
    const config::ConfigRecord loaded = file.Load();
    const config::FieldTexts texts = AssignedTexts(loaded, assigned);
    const SavePreview preview = PreviewSave(file, texts);
    if (!line.force) {
      const config::FileCheck shifting = ShiftingFindings(preview.held);
      if (!shifting.findings.empty()) {
        platform::WriteAll(STDERR_FILENO,
                           CheckListing(path, shifting, charset));
        Complain(not_written +
                 ": the lines above are not read as they look; --force "
                 "writes the settings as the verifier reads them today, "
                 "plus the change");
        return kExitLinesShift;
      }
    }
    if (!line.dry_run && !line.verbose) {
      file.SaveConfig(texts);
      return kExitSuccess;
    }
    const std::string changes =
        ChangeLines(loaded, preview.held, preview.image, charset, utf8);
    if (line.dry_run) {
      const int written = PrintOut(changes);
      if (written != kExitSuccess) return written;
      return preview.writes ? kExitWouldWrite : kExitSuccess;
    }
    file.SaveConfig(texts);
    return PrintOut(changes);
  });
}

}  // namespace editor
