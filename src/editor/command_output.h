// What the commands without the form write: their result on standard
// output, where a failed write is an error and not a silent success, and
// their faults in one line on standard error.
#pragma once

#include <string_view>

namespace editor {

// Writes text to standard output. Returns kExitSaved, or kExitError once
// it has said on standard error why the write failed (a full disk, a
// closed pipe).
int PrintOut(std::string_view text);

// One line on standard error: the program's name, ": ", message.
void Complain(std::string_view message);

}  // namespace editor
