// The text --set-from reads: NAME=VALUE lines as --print writes them, or
// one JSON object as --print --json writes it. Pure: text in, the values
// it gives out, each with its line for the message that may refuse it.
#pragma once

#include <string_view>

#include "editor/setting_value.h"

namespace editor {

// The first byte that is not a blank (space, tab, CR, LF) tells the two
// apart: '{' begins JSON. Lines end in LF; a last line needs none. Each
// line is NAME=VALUE, split at its first '='; the JSON is one object whose
// members are strings, the names as keys, and nothing after it but blanks.
// A line or member that is neither is the error, with its line number;
// what it names and holds is ReadAssignments's to judge. source names the
// text in the error, as for ReadAssignments; utf8 as for Quoted.
GivenValues ReadBatch(std::string_view text, std::string_view source,
                      bool utf8);

}  // namespace editor
