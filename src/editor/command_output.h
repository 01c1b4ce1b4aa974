// What the commands without the form write on standard output, where a
// failed write is an error and not a silent success.
#pragma once

#include <string_view>

namespace editor {

// Writes text to standard output. Returns kExitSuccess, or kExitError once
// it has said on standard error why the write failed (a full disk, a
// closed pipe).
int PrintOut(std::string_view text);

}  // namespace editor
