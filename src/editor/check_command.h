// --check: what the load, and the verifier that reads the file the same
// way, would take otherwise than the file seems to say, one finding a line.
#pragma once

#include <string>
#include <string_view>

#include "config/file_check.h"
#include "editor/command_line.h"
#include "terminal/charset.h"

namespace editor {

// --check's exit statuses beside kExitError, which a file that does not
// load gets.
inline constexpr int kExitNothingFound = 0;
inline constexpr int kExitFound = 1;

// "PATH:LINE: message" for each finding, in line order, in charset: the
// file's bytes that a message quotes as the verifier shows them, each its
// code page 437 glyph, and text saved in UTF-8 as the editor that saved it
// showed it; control bytes, and glyphs the set lacks, spelt out (\x1B,
// \u251C).
std::string CheckListing(std::string_view path, const config::FileCheck& check,
                         const terminal::Charset& charset);

struct CheckOutcome {
  std::string listing;  // for standard output
  // For standard error, when the file does not load: the report line as
  // the form writes it, then the cause line.
  std::string report;
  int exit_code;
};

// Reads the file at path as a reader that takes no lock, writes nothing
// and needs no terminal, and works out what --check writes.
CheckOutcome RunCheck(const std::string& path);

// --check on the file each PATH names, in turn: each listing on standard
// output, then its report, if any, on standard error. Returns the worst
// exit status.
int CheckCommand(const CommandLine& line);

}  // namespace editor
