// The shells' completion of the command line, made from the program's own
// tables when the program is built: the options as the parse takes them,
// and the settings' names and kinds. A new option is completed without a
// word here; a new kind of option argument must say how it is completed
// (the build stops until it does).
#pragma once

#include <span>
#include <string>

#include "editor/command_line.h"

namespace editor {

// For bash-completion, as share/bash-completion/completions/callback-config:
// the options; a setting's name after --get, NAME= after --set, and Y or N
// after a yes/no setting's =; files and directories for PATH.
std::string BashCompletion(std::span<const OptionSpec> options);

// The same for zsh's completion system, as
// share/zsh/vendor-completions/_callback-config: each option with its help
// text, and once an option of one command is on the line, none of another
// command's, which the parse refuses beside it.
std::string ZshCompletion(std::span<const OptionSpec> options);

}  // namespace editor
