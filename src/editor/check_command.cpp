#include "editor/check_command.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "config/config_file.h"
#include "editor/board_path.h"
#include "editor/command_output.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "editor/exit_status.h"
#include "editor/fatal_error.h"
#include "editor/program_name.h"
#include "errors/program_error.h"
#include "platform/system_call.h"
#include "platform/utf8.h"
#include "terminal/cp437.h"
#include "terminal/output_options.h"

namespace editor {
namespace {

using Kind = config::MessagePart::Kind;

bool IsControl(char32_t code_point) {
  return code_point < 0x20 || code_point == 0x7F;
}

void AppendCodePoint(std::string& out, char32_t code_point) {
  char spelt[11];
  std::snprintf(spelt, sizeof spelt,
                code_point > 0xFFFF ? "\\U%08X" : "\\u%04X",
                static_cast<unsigned>(code_point));
  out += spelt;
}

// The glyph of a code page 437 byte in charset, or the glyph spelt out
// where the set has none: it sends '?' for those.
void AppendGlyph(std::string& out, std::uint8_t byte,
                 const terminal::Charset& charset) {
  if (IsControl(byte)) {
    out += Spelt(std::string(1, static_cast<char>(byte)), charset.utf8());
    return;
  }
  std::string sent;
  charset.Append(sent, byte);
  const char32_t glyph = terminal::Cp437Glyph(byte);
  if (sent == "?" && glyph != '?') {
    AppendCodePoint(out, glyph);
  } else {
    out += sent;
  }
}

// Text saved in UTF-8, in charset: outside UTF-8, each character through
// the code page 437 byte the form would take it as when typed.
void AppendUtf8Text(std::string& out, std::string_view text,
                    const terminal::Charset& charset) {
  if (charset.utf8()) {
    out += Spelt(text, /*utf8=*/true);
    return;
  }
  while (!text.empty()) {
    // Whole characters only: the check found the text well formed.
    const platform::Utf8Character read = platform::ReadUtf8(text);
    text.remove_prefix(read.used);
    const char32_t code_point = read.code_point;
    const std::optional<std::uint8_t> byte =
        terminal::Cp437FromTyped(code_point);
    if (byte) {
      AppendGlyph(out, *byte, charset);
    } else if (code_point < 0x80) {
      AppendGlyph(out, static_cast<std::uint8_t>(code_point), charset);
    } else {
      AppendCodePoint(out, code_point);
    }
  }
}

std::string MessageText(const config::Finding& finding,
                        const terminal::Charset& charset) {
  std::string text;
  for (const config::MessagePart& part : finding.message) {
    switch (part.kind) {
      case Kind::Words:
        text += part.text;
        break;
      case Kind::Glyphs:
        for (const char byte : part.text) {
          AppendGlyph(text, static_cast<std::uint8_t>(byte), charset);
        }
        break;
      case Kind::Utf8:
        AppendUtf8Text(text, part.text, charset);
        break;
    }
  }
  return text;
}

// The report of a file that does not load, as the form writes it, and the
// cause line after it.
std::string Report(const errors::ProgramError& error, std::string_view path,
                   std::string_view past_end_cause) {
  std::string report = ReportLine(error);
  report += kProgramName;
  report += ": ";
  report += CauseLine(error, path, LocaleIsUtf8(), past_end_cause);
  report += '\n';
  return report;
}

}  // namespace

std::string CheckListing(std::string_view path, const config::FileCheck& check,
                         const terminal::Charset& charset) {
  const std::string spelt_path = Spelt(path, charset.utf8());
  std::string listing;
  for (const config::Finding& finding : check.findings) {
    listing += spelt_path;
    listing += ':';
    listing += std::to_string(finding.line);
    listing += ": ";
    listing += MessageText(finding, charset);
    listing += '\n';
  }
  return listing;
}

CheckOutcome RunCheck(const std::string& path) {
  config::FileCheck check;
  try {
    check = config::CheckFile(config::ReadWholeFile(path));
  } catch (const errors::ProgramError& error) {
    return {"", Report(error, path, ""), kExitError};
  }
  std::string listing = CheckListing(
      path, check, terminal::CodesetCharset(terminal::LocaleCodeset()));
  if (check.past_end_item != 0) {
    const errors::ProgramError past_end{
        errors::kInputPastEnd, errors::Place::LoadRead,
        static_cast<std::uint8_t>(check.past_end_item), errors::Cause::PastEnd};
    return {std::move(listing),
            Report(past_end, path, config::PastEndCause(check)), kExitError};
  }
  return {std::move(listing), "",
          check.findings.empty() ? kExitNothingFound : kExitFound};
}

int CheckCommand(const CommandLine& line) {
  int status = kExitSuccess;
  for (const std::string& path : ConfigPathsFor(line)) {
    const CheckOutcome outcome = RunCheck(path);
    const int printed = PrintOut(outcome.listing);
    platform::WriteAll(STDERR_FILENO, outcome.report);
    status = WorstExit(
        status, printed == kExitSuccess ? outcome.exit_code : kExitError);
  }
  return status;
}

}  // namespace editor
