#include "editor/print_command.h"

#include <functional>
#include <optional>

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

using Format = std::function<std::string(const config::ConfigRecord&)>;

// The load, and what format makes of the record on standard output.
int PrintLoaded(const CommandLine& line, const Format& format) {
  const std::string path = ConfigPathFor(line.path);
  return ReportingErrors(path, [&] {
    config::ConfigFile file(path, config::ConfigFile::Access::Read);
    return PrintOut(format(file.Load()));
  });
}

}  // namespace

int PrintCommand(const CommandLine& line) {
  const bool json = line.json;
  return PrintLoaded(line, [json](const config::ConfigRecord& record) {
    if (json) return JsonSettings(record);
    return PrintedSettings(record,
                           terminal::CodesetCharset(terminal::LocaleCodeset()));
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
  return PrintLoaded(line, [&](const config::ConfigRecord& record) {
    return ShownValue(record, *field, charset) + "\n";
  });
}

}  // namespace editor
