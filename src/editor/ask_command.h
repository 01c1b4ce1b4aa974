// --ask: the form's questions line by line, on standard input and output,
// for speech, braille and terminals without cursor addressing.
#pragma once

#include "editor/command_line.h"

namespace editor {

// Loads PATH's file for editing as the form does (locked, refused early
// when it could not be saved), asks the twelve settings and saves them as
// Escape would when the answer to "Save? [y/n]" is y. Returns the exit
// status: kExitSuccess once saved, kExitLeftWithoutSaving after n, the end
// of input there or Ctrl+C. A signal that ends the run otherwise ends the
// process by that signal, nothing saved.
int AskCommand(const CommandLine& line);

}  // namespace editor
