#include "editor/print_command.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "editor/board_path.h"
#include "editor/command_output.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "editor/exit_status.h"
#include "editor/printed_settings.h"
#include "editor/setting_names.h"
#include "terminal/output_options.h"

namespace editor {
namespace {

using Format = std::function<Printed(const config::ConfigRecord& record,
                                     std::string_view prefix)>;

// "U+00EB": a glyph named so that any character set can show its name.
std::string CodePoint(char32_t glyph) {
  char named[12];
  std::snprintf(named, sizeof named, "U+%04X", static_cast<unsigned>(glyph));
  return named;
}

// Each setting left out, said on standard error. Returns the status.
int SayLeftOut(const std::string& path, const std::vector<LeftOut>& left_out) {
  const bool utf8 = LocaleIsUtf8();
  for (const LeftOut& out : left_out) {
    Complain(Quoted(path, utf8) + ": " +
             std::string(config::kFields[out.field].setting) +
             " is left out: the locale's character set " +
             Quoted(terminal::LocaleCodeset(), utf8) + " has no " +
             CodePoint(out.glyph) + "; --print --json shows every value");
  }
  return left_out.empty() ? kExitSuccess : kExitLeftOut;
}

// Each board loaded in turn and what format makes of it on standard
// output, a line each beginning with its PATH where there are several; a
// board that does not load is reported and the next one still printed.
int PrintEach(const CommandLine& line, const Format& format) {
  const std::vector<std::string> paths = ConfigPathsFor(line);
  const bool utf8 = LocaleIsUtf8();
  int status = kExitSuccess;
  for (const std::string& path : paths) {
    const std::string prefix =
        paths.size() > 1 ? Spelt(path, utf8) + ":" : std::string();
    status = WorstExit(
        status, ReportingErrors(path, [&] {
          config::ConfigFile file(path, config::ConfigFile::Access::Read);
          const Printed printed = format(file.Load(), prefix);
          const int written = PrintOut(printed.text);
          return WorstExit(written, SayLeftOut(path, printed.left_out));
        }));
  }
  return status;
}

}  // namespace

int PrintCommand(const CommandLine& line) {
  if (line.json) {
    return PrintEach(line,
                     [](const config::ConfigRecord& record, std::string_view) {
                       return Printed{JsonSettings(record), {}};
                     });
  }
  const terminal::Charset charset =
      terminal::CodesetCharset(terminal::LocaleCodeset());
  return PrintEach(
      line, [&](const config::ConfigRecord& record, std::string_view prefix) {
        return PrintedSettings(record, charset, prefix);
      });
}

int GetCommand(const CommandLine& line) {
  const std::optional<std::size_t> field = FindSetting(line.name);
  if (!field) {
    Complain(UnknownSetting(line.name, LocaleIsUtf8()));
    return kExitUsage;
  }
  const terminal::Charset charset =
      terminal::CodesetCharset(terminal::LocaleCodeset());
  return PrintEach(
      line, [&](const config::ConfigRecord& record, std::string_view prefix) {
        return PrintedSetting(record, *field, charset, prefix);
      });
}

}  // namespace editor
