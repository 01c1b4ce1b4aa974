// The two habits every system call of the program shares: a call that a
// signal interrupts is made again, and a write goes on until all of its
// bytes are taken. Below every other layer, so the terminal, the file and
// the fatal report write the same way.
#pragma once

#include <cerrno>
#include <string_view>

namespace platform {

// Calls call() until it returns anything but -1 with errno EINTR. The run's
// signal handlers only note a signal, so an interrupted call has done
// nothing and can simply be made again.
template <typename Call>
auto RetryOnEintr(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Writes all of bytes to fd, in one write() unless the kernel takes less.
// Stops silently where nothing more can be written (a terminal that hung
// up, a closed pipe): whoever writes here has no better place to say so.
// Async-signal-safe.
void WriteAll(int fd, std::string_view bytes);

}  // namespace platform
