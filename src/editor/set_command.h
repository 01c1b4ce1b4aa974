// --set NAME=VALUE... and --set-from FILE: the settings changed without
// the form, written as Escape would write them had each value been typed
// into its field. --dry-run and --verbose say what changes.
#pragma once

#include "editor/command_line.h"

namespace editor {

// The status when a file whose lines the load takes otherwise than they
// look is refused, without --force, and nothing is written.
inline constexpr int kExitLinesShift = 1;
// --dry-run's status when the save would write the file.
inline constexpr int kExitWouldWrite = 1;

// Checks every value, of --set and --set-from alike, before the file is
// opened; then loads it for editing (locked, refused early when it could
// not be saved; only read for --dry-run) and saves it once. Returns the
// exit status.
int SetCommand(const CommandLine& line);

}  // namespace editor
