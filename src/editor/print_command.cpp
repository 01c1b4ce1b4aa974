/*
 * Loads the config file for reading and prints what a formatting function makes of the record.
 * PrintLoaded holds the path that the commands share, from opening the file to the exit status,
 * and PrintSettings and GetSetting each hand it a formatter.
 */
#include "editor/print_command.h"

#include <functional>
#include <optional>

#include "config/config_file.h"
#include "editor/command_output.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "editor/printed_settings.h"
#include "editor/setting_names.h"
#include "terminal/output_options.h"

namespace editor {
namespace {

using Format = std::function<std::string(const config::ConfigRecord&)>;

// The load, and what format makes of the record on standard output.
int PrintLoaded(const Options& options, const Format& format) {
  // Taken outside the try block, since the handler needs it too.
  const Console console = CheckConsole();
  try {
    config::ConfigFile file(options.config_path,
                            config::ConfigFile::Access::Read);
    // The text is complete before PrintOut is called, so a load that throws prints no settings.
    return PrintOut(format(file.Load()));
  } catch (const errors::ProgramError& error) {
    // No form was shown, so there is no terminal whose modes need restoring.
    return ReportFatalError(error, options.config_path, nullptr, console);
  }
}

}  // namespace

int PrintSettings(const Options& options, bool json) {
  return PrintLoaded(options, [json](const config::ConfigRecord& record) {
    if (json) return JsonSettings(record);
    return PrintedSettings(record,
                           terminal::CodesetCharset(terminal::LocaleCodeset()));
  });
}

int GetSetting(const Options& options, std::string_view name) {
  const std::optional<std::size_t> field = FindSetting(name);
  if (!field) {
    Complain(UnknownSetting(name, LocaleIsUtf8()));
    return kExitUsage;
  }
  const terminal::Charset charset =
      terminal::CodesetCharset(terminal::LocaleCodeset());
  // Capturing locals by reference works because PrintLoaded calls the formatter before it returns.
  return PrintLoaded(options, [&](const config::ConfigRecord& record) {
    return ShownValue(record, *field, charset) + "\n";
  });
}

}  // namespace editor
