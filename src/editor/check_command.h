// --check: what the load, and the verifier that reads the file the same
// way, would take otherwise than the file seems to say, one finding a line.
#pragma once

#include <string>
#include <string_view>

#include "config/file_check.h"
#include "editor/command_line.h"

namespace editor {

// --check's exit statuses beside kExitError, which a file that does not
// load gets.
inline constexpr int kExitNothingFound = 0;
inline constexpr int kExitFound = 1;

// "PATH:LINE: message" for each finding, in line order, with control bytes
// spelt out.
std::string CheckListing(std::string_view path, const config::FileCheck& check,
                         bool utf8);

struct CheckOutcome {
  std::string listing;  // for standard output
  int exit_code;
};

// Reads the file at path as a reader that takes no lock, writes nothing
// and needs no terminal. A file that does not load gets the error report
// as the form gives it, written here, and an empty listing.
CheckOutcome RunCheck(const std::string& path);

// --check on the file each PATH names, in turn: the listings on standard
// output. Returns the worst exit status.
int CheckCommand(const CommandLine& line);

}  // namespace editor
