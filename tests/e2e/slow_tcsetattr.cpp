// Preloaded into luit, and into nothing of ours: the editor is linked
// statically and never loads it. Each change of a terminal's modes waits
// first, as it may on a busy machine, so that the program luit starts has
// always set its own modes before luit copies the pane's onto its terminal.
#include <dlfcn.h>
#include <termios.h>
#include <time.h>

extern "C" int tcsetattr(int fd, int action, const termios* modes) noexcept {
  const timespec pause = {0, 200 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  using Real = int (*)(int, int, const termios*);
  static const Real real =
      reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
  return real(fd, action, modes);
}
