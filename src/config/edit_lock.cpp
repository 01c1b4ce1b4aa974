#include "config/edit_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <thread>

#include "errors/program_error.h"
#include "platform/system_call.h"

namespace config {
namespace {

using errors::Cause;
using platform::RetryOnEintr;

// Where a lock is refused because another holds one (flock's EWOULDBLOCK
// is EAGAIN). Any other failure (ENOLCK, EOPNOTSUPP, EINVAL) means the file
// system keeps no such lock, and no one else can hold one either.
constexpr int kLockHeld[] = {EAGAIN, EACCES};

bool HeldByAnother(int result) {
  return result != 0 && std::find(std::begin(kLockHeld), std::end(kLockHeld),
                                  errno) != std::end(kLockHeld);
}

// Short enough that a writer queued behind another's save starts soon
// after it, long enough that a few hundred waiting cost next to nothing.
constexpr std::chrono::milliseconds kRetryPause{2};

// Both locks without waiting; the one held by another, if any. The wait
// polls rather than blocks: a blocking lock ends only by a signal, and a
// timer's signal would break into every other call of the run as well. A
// lock this open file holds already is granted again at once.
std::optional<Cause> TryLocks(int fd) {
  if (HeldByAnother(
          RetryOnEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }))) {
    return Cause::HeldByEditor;
  }
  struct flock whole_file {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  if (HeldByAnother(RetryOnEintr(
          [&] { return ::fcntl(fd, F_OFD_SETLK, &whole_file); }))) {
    return Cause::RecordLocked;
  }
  return std::nullopt;
}

}  // namespace

void LockForEditing(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const std::optional<Cause> refused = TryLocks(fd);
    if (!refused) return;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) {
      throw errors::ProgramError{errors::kPermissionDenied,
                                 errors::Place::LoadLock, 0, *refused};
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, kRetryPause));
  }
}

}  // namespace config
