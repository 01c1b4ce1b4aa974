#include "forms/event_loop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace forms {
namespace {

using Clock = terminal::InputStream::Clock;

terminal::DecodeContext ContextFor(bool utf8,
                                   std::span<const terminal::KeyString> keys) {
  terminal::DecodeContext context;
  context.utf8 = utf8;
  context.keys = keys;
  return context;
}

// Milliseconds from now to deadline, rounded up so that a wait never ends
// just before it; -1 (no end) without a deadline.
int WaitMs(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = *deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

EventLoop::EventLoop(Form& form, terminal::Tty& tty,
                     terminal::OutputOptions output,
                     terminal::TerminalType type, std::string_view term,
                     bool utf8)
    : form_(form),
      tty_(tty),
      output_(output),
      type_(std::move(type)),
      term_(term),
      modes_(terminal::ModesOf(terminal::Decide({}, term_), type_)),
      keys_(terminal::KeyStringsFor(type_, terminal::Decide({}, term_).putty)),
      input_(ContextFor(utf8, keys_)),
      size_(tty.GetSize()),
      pen_(terminal::kUnknownPen) {}

void EventLoop::Present(std::string_view after) {
  const terminal::CellGrid form_cells = form_.Draw();
  terminal::Screen next{terminal::CellGrid(size_.rows, size_.columns), {}};
  const int rows = std::min(size_.rows, form_cells.rows());
  const int columns = std::min(size_.columns, form_cells.columns());
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      next.cells.at(row, column) = form_cells.at(row, column);
    }
  }
  next.cursor = form_.CursorState();
  if (next.cursor.row >= size_.rows || next.cursor.column >= size_.columns) {
    next.cursor.visible = false;
  }
  std::string frame = terminal::Diff(shown_, next, output_, pen_);
  if (modes_.Has(terminal::Mode::SynchronizedOutput) && !frame.empty()) {
    frame.insert(0, terminal::SynchronizedBegin());
    frame += terminal::SynchronizedEnd();
  }
  frame.insert(0, prefix_);
  prefix_.clear();

  beeps_ += form_.TakeBeeps();
  frame.append(static_cast<std::size_t>(beeps_), '\a');
  beeps_ = 0;
  frame += after;
  if (!frame.empty()) tty_.Write(frame);
  shown_ = std::move(next);
  dirty_ = false;
}

void EventLoop::ForgetCursorAndPen() {
  shown_.cursor.row = -1;
  pen_ = terminal::kUnknownPen;
}

void EventLoop::Switch(const terminal::TerminalChoice& choice) {
  terminal::ModeSet next = terminal::ModesOf(choice, type_);
  const std::string on = terminal::EnterBytes(modes_, next);
  modes_ = std::move(next);
  // A crash from here on undoes the new modes too.
  tty_.SetLeaveBytes(terminal::LeaveBytes(modes_));
  if (!on.empty()) {
    tty_.Write(on);
    ForgetCursorAndPen();
  }
  keys_ = terminal::KeyStringsFor(type_, choice.putty);
  terminal::DecodeContext& context = input_.context();
  context.keys = keys_;
  context.bare_08_is_ctrl_backspace = choice.bare_08_is_ctrl_backspace;
  // tmux erases in the current background even when TERM names screen.
  if (choice.tmux) output_.background_erase = true;
}

void EventLoop::ConcludeProbe() {
  probing_ = false;
  Switch(terminal::Decide(answers_, term_));
}

void EventLoop::TakeBackTerminal() {
  tty_.Enter(terminal::LeaveBytes(modes_));
  prefix_ = terminal::EnterBytes({}, modes_);
  size_ = tty_.GetSize();
  shown_ = {};
  pen_ = terminal::kUnknownPen;
  dirty_ = true;
}

bool EventLoop::HandleSignals(int& terminate) {
  const terminal::PendingSignals signals = terminal::TakeSignals();
  if (signals.terminate != 0) {
    terminate = signals.terminate;
    return true;
  }
  if (signals.suspend) {
    ReadOwedAnswers();
    tty_.Leave();
    terminal::StopProcess();
    TakeBackTerminal();
  } else if (signals.resumed) {
    // Stopped by something else than our own suspend: whoever ran meanwhile
    // may have changed the modes and the screen.
    tty_.Leave();
    TakeBackTerminal();
  }
  if (signals.resize) {
    size_ = tty_.GetSize();
    shown_ = {};
    dirty_ = true;
  }
  return false;
}

void EventLoop::Dispatch(const terminal::InputEvent& event) {
  using Kind = terminal::InputEvent::Kind;
  switch (event.kind) {
    case Kind::Key:
      if (input_.context().in_paste) {
        PasteKey(event.key);
      } else {
        form_.HandleKey(event.key);
      }
      break;
    case Kind::Mouse:
      form_.HandleMouse(event.mouse);
      break;
    case Kind::PasteBegin:
      paste_.Begin();
      break;
    case Kind::PasteEnd:
      FlushPaste();
      break;
    case Kind::Reply:
      if (probing_) answers_.Take(event.reply);
      return;
    case Kind::Ignored:
      return;
  }
  dirty_ = true;
}

void EventLoop::PasteKey(const terminal::KeyEvent& key) {
  switch (paste_.Take(key)) {
    case Paste::Step::Kept:
    case Paste::Step::Dropped:
      break;
    case Paste::Step::PieceFull:
      FlushPaste();
      break;
    case Paste::Step::Alone:
      // A character the page lacks goes through the field's key-press
      // procedure like a typed one, after what came before it.
      FlushPaste();
      form_.HandleKey(key);
      FlushPaste();
      break;
  }
}

void EventLoop::FlushPaste() {
  const std::string piece = paste_.TakePiece();
  if (!piece.empty()) form_.HandlePaste(piece);
  if (paste_.Beep(form_.TakeBeeps() > 0)) ++beeps_;
}

void EventLoop::WaitAndRead() {
  switch (tty_.WaitInput(WaitMs(input_.Deadline()))) {
    case terminal::Tty::Wait::Interrupted:
    case terminal::Tty::Wait::TimedOut:
      return;
    case terminal::Tty::Wait::Readable:
      break;
  }
  char buffer[terminal::kPasteReadSize];
  const std::size_t got =
      tty_.Read(buffer, std::min(sizeof buffer, input_.ReadSize()));
  if (got == 0) {
    hung_up_ = true;
    return;
  }
  input_.Add(std::string_view(buffer, got), Clock::now());
}

void EventLoop::ReadOwedAnswers() {
  for (;;) {
    // The answer may be read already, behind the key that ended the run.
    // What comes before it is dropped: the run is over.
    while (input_.Next(Clock::now())) {
    }
    input_.TakeQuery();
    if (hung_up_ || !input_.AnswerDue(Clock::now())) return;
    WaitAndRead();
  }
}

int EventLoop::Run() {
  tty_.Enter(terminal::LeaveBytes(modes_));
  // The modes and the query go out with the first frame, so a terminal
  // that answers nothing delays nothing the user sees.
  prefix_ = terminal::EnterBytes({}, modes_);
  Present(terminal::kStartupQuery);
  input_.Asked(Clock::now());
  ForgetCursorAndPen();
  try {
    for (;;) {
      if (hung_up_) return SIGHUP;
      int terminate = 0;
      if (HandleSignals(terminate)) {
        ReadOwedAnswers();
        return terminate;
      }
      const std::optional<terminal::InputEvent> event =
          input_.Next(Clock::now());
      if (event) Dispatch(*event);
      if (probing_ && !input_.awaiting_answer()) ConcludeProbe();
      if (event) continue;

      const std::string query = input_.TakeQuery();
      if (!query.empty()) tty_.Write(query);
      // Draw once the input that is already there has been handled.
      if (dirty_ && tty_.WaitInput(0) != terminal::Tty::Wait::Readable) {
        if (input_.context().in_paste) FlushPaste();
        Present();
      }
      WaitAndRead();
    }
  } catch (...) {
    // An event procedure ended the run, or a save failed: either way no
    // answer the terminal owes may reach the shell.
    ReadOwedAnswers();
    throw;
  }
}

}  // namespace forms
