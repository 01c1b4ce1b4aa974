#include "terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <span>
#include <string>

#include "platform/system_call.h"
#include "terminal/input_decoder.h"

namespace terminal {
namespace {

// What a crash handler needs, kept where it can reach it without locks or
// allocation.
struct CrashRestore {
  // Set to 1 after the other fields are filled and cleared before the reset bytes are written, so
  // the handler reads a complete record and the bytes do not go out twice.
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios saved{};
  std::array<char, 256> reset{};
  std::size_t reset_length = 0;
};
CrashRestore g_crash;

volatile sig_atomic_t g_resize = 0;
volatile sig_atomic_t g_suspend = 0;
volatile sig_atomic_t g_resumed = 0;
volatile sig_atomic_t g_terminate = 0;

// What the run does something about before it goes on.
constexpr int kStepSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
// Those whose default action ends a process without a core: each ends the
// run at once, with the terminal given back. SIGINT and SIGQUIT are the
// interrupt keys', ignored; SIGPIPE and SIGXFSZ are ignored so that a
// write reports them. The real-time signals end a process too.
constexpr int kEndingSignals[] = {SIGTERM,   SIGHUP,  SIGUSR1, SIGUSR2,
                                  SIGALRM,   SIGPOLL, SIGPROF, SIGVTALRM,
                                  SIGSTKFLT, SIGPWR,  SIGXCPU};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

sigset_t g_wait_mask;  // the mask in force while waiting for input

extern "C" void NoteSignal(int signal_number) {
  switch (signal_number) {
    case SIGWINCH:
      g_resize = 1;
      break;
    case SIGTSTP:
      g_suspend = 1;
      break;
    case SIGCONT:
      g_resumed = 1;
      break;
    default:
      g_terminate = signal_number;
      break;
  }
}

// Async-signal-safe only: write, tcsetattr, signal, raise.
extern "C" void RestoreAndCrash(int signal_number) {
  if (g_crash.armed) {
    // A different crash signal raised inside this handler finds armed at 0 and goes straight to
    // its default action.
    g_crash.armed = 0;
    ssize_t ignored =
        ::write(g_crash.fd, g_crash.reset.data(), g_crash.reset_length);
    (void)ignored;
    ::tcsetattr(g_crash.fd, TCSANOW, &g_crash.saved);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void RetryingTcsetattr(int fd, const termios& modes) {
  // Draining waits until the output already written has gone out, so leave bytes act before the
  // modes change; a signal can break that wait off, hence the retry.
  platform::RetryOnEintr([&] { return ::tcsetattr(fd, TCSADRAIN, &modes); });
}

termios RawModes(termios modes) {
  // With ICRNL off Enter arrives as CR, and with IXON off Ctrl+S and Ctrl+Q arrive as bytes; ISIG,
  // cleared below, does the same for Ctrl+C.
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP |
                                          INLCR | IGNCR | ICRNL | IXON | IXOFF);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &=
      ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  // read() blocks until one byte is there, which lets Read take 0 as the end of the terminal.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

}  // namespace

std::unique_ptr<Tty> Tty::Open() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<Tty>(new Tty(fd));
}

Tty::Tty(int fd) : fd_(fd) {}

Tty::~Tty() {
  if (entered_) Leave();
  ::close(fd_);
}

void Tty::Enter(std::string_view leave_bytes) {
  termios saved{};
  // On failure nothing is changed and entered() stays false. Leave has to come before another
  // Enter, or the raw modes would be saved as the ones to restore.
  if (::tcgetattr(fd_, &saved) != 0) return;
  g_crash.fd = fd_;
  g_crash.saved = saved;
  SetLeaveBytes(leave_bytes);
  RetryingTcsetattr(fd_, RawModes(saved));
  g_crash.armed = 1;
  entered_ = true;
}

void Tty::SetLeaveBytes(std::string_view leave_bytes) {
  // Disarmed while the bytes change, so a crash now writes none rather than
  // half of them.
  const sig_atomic_t armed = g_crash.armed;
  g_crash.armed = 0;
  g_crash.reset_length = std::min(leave_bytes.size(), g_crash.reset.size());
  std::memcpy(g_crash.reset.data(), leave_bytes.data(), g_crash.reset_length);
  g_crash.armed = armed;
}

void Tty::Leave(std::string_view trailer) {
  if (!entered_) return;
  g_crash.armed = 0;
  std::string bytes(g_crash.reset.data(), g_crash.reset_length);
  bytes += trailer;
  Write(bytes);
  RetryingTcsetattr(fd_, g_crash.saved);
  entered_ = false;
}

Size Tty::GetSize() const {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 ||
      size.ws_col == 0) {
    return {25, 80};
  }
  return {size.ws_row, size.ws_col};
}

Tty::Wait Tty::WaitInput(int timeout_ms) const {
  // A run told to end waits for nothing more, whatever the caller waits
  // for.
  if (g_terminate != 0) return Wait::Interrupted;
  pollfd poll_fd{fd_, POLLIN, 0};
  timespec timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  const int ready =
      ::ppoll(&poll_fd, 1, timeout_ms < 0 ? nullptr : &timeout, &g_wait_mask);
  if (ready < 0) return Wait::Interrupted;
  return ready == 0 ? Wait::TimedOut : Wait::Readable;
}

std::size_t Tty::Read(char* buffer, std::size_t capacity) const {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, capacity);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return 0;
  }
}

void Tty::Write(std::string_view bytes) const {
  platform::WriteAll(fd_, bytes);
}

namespace {

// A write's failure comes back from write() as an error, never as a
// signal that ends or stops the run.
void IgnoreWriteSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  // A hung-up terminal must not kill the run in the middle of a save.
  ::signal(SIGPIPE, SIG_IGN);
  // Writing to the terminal from the background stops no save either.
  ::signal(SIGTTOU, SIG_IGN);
}

// Notes the step signals (for the form's loop), the ending signals and
// those of also_ending, and blocks them outside the waits.
void NoteSignals(std::span<const int> step_signals,
                 std::span<const int> also_ending) {
  sigset_t noted;
  sigemptyset(&noted);
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  const auto note = [&](int signal_number, bool keep_ignored) {
    struct sigaction found {};
    if (::sigaction(signal_number, nullptr, &found) != 0) return;
    // A signal ignored by whoever started the run (nohup) stays ignored.
    if (keep_ignored && found.sa_handler == SIG_IGN) return;
    if (::sigaction(signal_number, &action, nullptr) != 0) return;
    sigaddset(&noted, signal_number);
  };
  for (const int signal_number : step_signals) note(signal_number, false);
  for (const int signal_number : kEndingSignals) note(signal_number, true);
  for (const int signal_number : also_ending) note(signal_number, true);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX;
       ++signal_number) {
    note(signal_number, true);
  }
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &noted, &before);
  g_wait_mask = before;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&noted, signal_number) == 1) {
      sigdelset(&g_wait_mask, signal_number);
    }
  }
}

}  // namespace

void IgnoreInterruptKeys() {
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  IgnoreWriteSignals();
}

void InstallSignalHandlers() {
  NoteSignals(kStepSignals, {});

  struct sigaction crash {};
  crash.sa_handler = RestoreAndCrash;
  crash.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&crash.sa_mask);
  for (const int signal_number : kCrashSignals) {
    ::sigaction(signal_number, &crash, nullptr);
  }
}

void InstallLineSignalHandlers() {
  constexpr int kCtrlC[] = {SIGINT};
  NoteSignals({}, kCtrlC);
  ::signal(SIGQUIT, SIG_IGN);
  IgnoreWriteSignals();
}

bool WaitFor(int fd, Direction direction) {
  const short events = direction == Direction::Input ? POLLIN : POLLOUT;
  pollfd poll_fd{fd, events, 0};
  while (g_terminate == 0) {
    if (::ppoll(&poll_fd, 1, nullptr, &g_wait_mask) >= 0 || errno != EINTR) {
      return true;
    }
  }
  return false;
}

bool SignalPending() {
  return g_resize != 0 || g_suspend != 0 || g_resumed != 0 || g_terminate != 0;
}

PendingSignals TakeSignals() {
  PendingSignals pending;
  pending.resize = g_resize != 0;
  pending.suspend = g_suspend != 0;
  pending.resumed = g_resumed != 0;
  pending.terminate = g_terminate;
  // Nothing is lost between reading and clearing: after InstallSignalHandlers the noted signals
  // are blocked here.
  g_resize = 0;
  g_suspend = 0;
  g_resumed = 0;
  g_terminate = 0;
  return pending;
}

void StopProcess() {
  // NoteSignal would only set a flag, so the default action is put in for the stop and the handler
  // put back afterwards. SIGCONT continues the process even while it is blocked, and its handler
  // then runs at the next wait.
  struct sigaction original {};
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(SIGTSTP, &plain, &original);
  sigset_t just_tstp;
  sigemptyset(&just_tstp);
  sigaddset(&just_tstp, SIGTSTP);
  ::raise(SIGTSTP);  // pending while blocked; stops the moment it is let in
  ::sigprocmask(SIG_UNBLOCK, &just_tstp, nullptr);
  ::sigprocmask(SIG_BLOCK, &just_tstp, nullptr);
  ::sigaction(SIGTSTP, &original, nullptr);
}

int WaitForOneKey(int fd) {
  termios saved{};
  const bool is_terminal = ::tcgetattr(fd, &saved) == 0;
  if (is_terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    RetryingTcsetattr(fd, quiet);
    // Keys pressed before the prompt do not answer it.
    ::tcflush(fd, TCIFLUSH);
  }
  // Only while waiting may the run's signals come in, as in the loop; one
  // that ends the run ends this wait.
  char key[64];
  if (WaitFor(fd, Direction::Input)) {
    platform::RetryOnEintr([&] { return ::read(fd, key, 1); });
  }
  // The rest of a sequence key, such as F1, arrives with its first byte or
  // right after it.
  for (int rounds = 0; g_terminate == 0 && rounds < 16; ++rounds) {
    pollfd poll_fd{fd, POLLIN, 0};
    if (::poll(&poll_fd, 1, kEscapeWaitMs) <= 0) break;
    if (::read(fd, key, sizeof key) <= 0) break;
  }
  if (is_terminal) RetryingTcsetattr(fd, saved);
  return g_terminate;
}

void EndBySignal(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  // Outside the wait a noted signal is blocked, and raise would leave it pending; unblocking lets
  // it end the process here.
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace terminal
