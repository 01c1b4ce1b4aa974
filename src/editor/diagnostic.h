// Diagnostics: one line on standard error under the program's name, and
// the names in them (a path, an option, TERM) as the user gave them, but
// never a byte that the terminal showing the message would act on.
#pragma once

#include <string>
#include <string_view>

namespace editor {

// name with each control byte written as \xHH: 0x00 to 0x1F and 0x7F, and
// the C1 controls, which outside UTF-8 are the bytes 0x80 to 0x9F and in
// UTF-8 the pairs C2 80 to C2 9F that encode them. Everything else stays,
// so a name in the user's own characters reads as it stands.
std::string Spelt(std::string_view name, bool utf8);

// Spelt between single quotes, as a diagnostic names a thing.
std::string Quoted(std::string_view name, bool utf8);

// One line on standard error: the program's name, ": ", message. Every
// diagnostic is written so; the cores build message alone.
void Complain(std::string_view message);

// Whether the locale's character set, in which diagnostics are shown, is
// UTF-8.
bool LocaleIsUtf8();

}  // namespace editor
