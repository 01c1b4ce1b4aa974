// A new board's directory, made for --init before its CALLBACK.CFG.
#pragma once

#include <string>

namespace config {

// Makes the directory at path, mode 0777 less the umask, in a parent that
// must be there, and syncs the parent so that the new entry lasts. Returns
// 0 or the errno of the step that failed, and then no directory is left.
int MakeBoardDirectory(const std::string& path);

// Removes the directory MakeBoardDirectory made, once what was to go in it
// could not be made. Best effort: only an empty directory goes.
void RemoveBoardDirectory(const std::string& path);

}  // namespace config
