// One editor per file, and none beside a program that holds a record lock
// on it: the two locks an editing run holds on its open file.
#pragma once

#include <chrono>

namespace config {

// Takes both locks on the file open at fd, each tied to that open file, so
// that both end when it is closed: flock, which another editor takes, and
// a write lock over the whole file, which programs that lock with fcntl or
// lockf take and see. While another holds either, tries again after short
// pauses until deadline, then throws errors::ProgramError 70 at LoadLock,
// naming the one that was refused last. A file system that keeps no locks
// is edited without them.
void LockForEditing(int fd, std::chrono::steady_clock::time_point deadline);

}  // namespace config
