/*
 * Loops over write() until the buffer is empty; a result of 0 also ends it, as retrying could spin
 * forever.
 */
#include "platform/system_call.h"

#include <unistd.h>

namespace platform {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put =
        RetryOnEintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace platform
