// The controlling terminal and the process's signals: the one place that
// calls termios, poll and the signal functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace terminal {

struct Size {
  int rows;
  int columns;
};

// What arrived since the last TakeSignals.
struct PendingSignals {
  bool resize = false;
  bool suspend = false;  // SIGTSTP
  bool resumed = false;  // SIGCONT
  int terminate = 0;     // a signal that ends the run (SIGTERM ...), else 0
};

class Tty {
 public:
  // The controlling terminal, opened read-write; nullptr with errno set if
  // there is none.
  static std::unique_ptr<Tty> Open();
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Raw mode. leave_bytes undo what the caller switches on in the terminal:
  // Leave writes them, and so does a crash signal's handler, which then
  // restores the modes.
  void Enter(std::string_view leave_bytes);
  // What undoes the terminal's modes changed: at most 256 bytes.
  void SetLeaveBytes(std::string_view leave_bytes);
  // Writes the leave bytes, then trailer, and restores the modes found at
  // Enter. TCSADRAIN, never a flush: keys typed ahead stay for the shell.
  void Leave(std::string_view trailer = {});
  bool entered() const { return entered_; }

  Size GetSize() const;

  enum class Wait { Readable, TimedOut, Interrupted };
  // Waits for input; timeout_ms < 0 waits without end. The run's signals
  // are let in only while waiting, so none is missed between checks. Once
  // a terminating signal has come, returns Interrupted without waiting.
  Wait WaitInput(int timeout_ms) const;
  // At most capacity bytes; 0 when the terminal hung up.
  std::size_t Read(char* buffer, std::size_t capacity) const;
  // All of bytes, in one write() unless the kernel takes less. A terminal
  // that hung up takes nothing and that is not an error.
  void Write(std::string_view bytes) const;

 private:
  explicit Tty(int fd);
  int fd_;
  bool entered_ = false;
};

// From the first line on: Ctrl+C and Ctrl+\ never end the run, and a file
// size limit comes back from write() as an error instead of a signal.
void IgnoreInterruptKeys();

// SIGTSTP, SIGCONT, SIGWINCH and every signal whose default action ends
// the process (SIGTERM, SIGHUP, SIGUSR1 ...; one inherited as ignored
// stays so) are noted for the event loop and let in only while it waits;
// crash signals restore the terminal and then end the process.
void InstallSignalHandlers();

// For the line mode, in place of IgnoreInterruptKeys and
// InstallSignalHandlers: Ctrl+C (SIGINT) is noted as a signal that ends
// the run, with every signal whose default action ends the process (one
// inherited as ignored stays so), and they are let in only while WaitFor
// waits. Ctrl+\ stays ignored, and so do SIGPIPE, SIGXFSZ and SIGTTOU. A
// stop and a continue keep their default actions: the line mode changes no
// terminal setting that a stop would have to give back.
void InstallLineSignalHandlers();

enum class Direction : std::uint8_t { Input, Output };

// Waits until fd can be read or written, letting the noted signals in only
// meanwhile, so that none comes between a check and the wait. Returns
// false, at once, when one that ends the run has come (TakeSignals tells
// which); true when the read or write may go ahead, or would fail at once.
bool WaitFor(int fd, Direction direction);
PendingSignals TakeSignals();
// Whether a signal came that TakeSignals has not taken yet: a wait of no
// time at all lets signals in as well as a long one does.
bool SignalPending();

// Stops the process as SIGTSTP would; returns once it is continued.
void StopProcess();

// The key prompt's wait on the console: drops waiting keys, waits for one
// key without echo, then drops what that key left (the rest of a sequence).
// A signal that ends the run ends the wait too: returns its number, else 0.
int WaitForOneKey(int fd);

// Ends the process by the signal's default action, as if it had not been
// caught. Returns only if that action does not end a process.
void EndBySignal(int signal_number);

// Whether fd is a terminal.
bool IsTerminal(int fd);

}  // namespace terminal
