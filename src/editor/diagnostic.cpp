#include "editor/diagnostic.h"

#include <unistd.h>

#include <cstdio>

#include "editor/program_name.h"
#include "platform/system_call.h"
#include "terminal/output_options.h"

namespace editor {
namespace {

constexpr unsigned char kUtf8C1Lead = 0xC2;

bool IsC0(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
bool IsC1(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }

void AppendEscaped(std::string& out, unsigned char byte) {
  // Room for four characters, as in \x1B, and the closing NUL.
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  out += escaped;
}

}  // namespace

std::string Spelt(std::string_view name, bool utf8) {
  std::string spelt;
  spelt.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const bool encoded_c1 = utf8 && byte == kUtf8C1Lead &&
                            i + 1 < name.size() &&
                            IsC1(static_cast<unsigned char>(name[i + 1]));
    if (encoded_c1) {
      AppendEscaped(spelt, byte);
      // The increment uses up the second byte of the pair; otherwise the next round would append
      // it raw. In UTF-8, C2 9B is escaped whole, while C3 9B is an ordinary character and stays.
      AppendEscaped(spelt, static_cast<unsigned char>(name[++i]));
    } else if (IsC0(byte) || (!utf8 && IsC1(byte))) {
      AppendEscaped(spelt, byte);
    } else {
      spelt += static_cast<char>(byte);
    }
  }
  return spelt;
}

std::string Quoted(std::string_view name, bool utf8) {
  std::string quoted = "'";
  quoted += Spelt(name, utf8);
  quoted += '\'';
  return quoted;
}

void Complain(std::string_view message) {
  std::string line(kProgramName);
  line += ": ";
  line += message;
  line += '\n';
  platform::WriteAll(STDERR_FILENO, line);
}

bool LocaleIsUtf8() {
  return terminal::IsUtf8Codeset(terminal::LocaleCodeset());
}

}  // namespace editor
