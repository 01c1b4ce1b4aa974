#include "forms/event_loop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <utility>

#include "forms/form_screen.h"

namespace forms {
namespace {

using Clock = terminal::InputStream::Clock;

// Typed bytes are in the character set the terminal is drawn in; output
// is the loop's own, which outlives the context.
void ReadInCharset(const terminal::OutputOptions& output,
                   terminal::DecodeContext& context) {
  context.utf8 = output.charset.utf8();
  context.upper_half = output.charset.upper_half();
  context.multibyte = output.charset.multibyte() ? &output.charset : nullptr;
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
                     terminal::TerminalType type, std::string_view term)
    : form_(form),
      tty_(tty),
      type_(std::move(type)),
      term_(term),
      input_({}),
      size_(tty.GetSize()),
      pen_(terminal::kUnknownPen) {
  // What the first frame goes out with, before any answer.
  const terminal::TerminalSetup first =
      terminal::SetupFor(terminal::Decide({}, term_), type_, output);
  modes_ = first.modes;
  Adopt(first);
}

void EventLoop::Present(std::string_view after) {
  const terminal::CellGrid form_cells = form_.Draw();
  form_size_ = {form_cells.rows(), form_cells.columns()};
  terminal::Screen next =
      FormScreen(form_cells, form_.CursorState(), size_, form_.key_help());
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

void EventLoop::Adopt(const terminal::TerminalSetup& setup) {
  keys_ = setup.keys;
  output_ = setup.output;
  terminal::DecodeContext& context = input_.context();
  context.keys = keys_;
  context.bare_08_is_ctrl_backspace = setup.bare_08_is_ctrl_backspace;
  ReadInCharset(output_, context);
  input_.SetMultiplexed(setup.multiplexer);
}

void EventLoop::Switch(const terminal::TerminalSetup& setup) {
  const std::string on = terminal::OffBytes(modes_, setup.modes) +
                         terminal::EnterBytes(modes_, setup.modes);
  modes_ = setup.modes;
  // A crash from here on undoes the new modes too.
  tty_.SetLeaveBytes(terminal::LeaveBytes(modes_));
  if (!on.empty()) {
    tty_.Write(on);
    ForgetCursorAndPen();
  }
  Adopt(setup);
  if (setup.redraw) {
    shown_ = {};
    dirty_ = true;
  }
}

void EventLoop::ConcludeProbe() {
  probing_ = false;
  Switch(terminal::SetupFor(terminal::Decide(answers_, term_), type_, output_));
  // The query may have moved the cursor, and until a key comes nothing
  // else would put it back at the caret.
  ForgetCursorAndPen();
  dirty_ = true;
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
    // The terminal is handed back with no answer owed, and what was read
    // meanwhile is handled once the run goes on.
    ReadOwedAnswers(&held_);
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
    // The notice names Escape and F10 for what they do: under it, no help
    // panel may be left to take the first of them.
    if (!FormFits(form_size_, size_)) form_.CloseHelp();
    shown_ = {};
    dirty_ = true;
  }
  return false;
}

bool EventLoop::TakesInput(const terminal::InputEvent& event) const {
  using Kind = terminal::InputEvent::Kind;
  // A paste is no key that closes the help: what it holds would go into a
  // field the panel hides, so it is dropped and the panel stays.
  if (form_.help_shown() && input_.context().in_paste &&
      event.kind == Kind::Key) {
    return false;
  }
  if (FormFits(form_size_, size_)) return true;
  // Nothing is typed blind while the form is not shown: only the keys that
  // leave, the terminal's replies, and the markers that keep a paste from
  // being taken as keys.
  const terminal::KeyEvent& key = event.key;
  switch (event.kind) {
    case Kind::Key:
      return !input_.context().in_paste &&
             (key.key == terminal::Key::Escape ||
              (key.key == terminal::Key::Function && key.function == 10));
    case Kind::Mouse:
      return false;
    case Kind::PasteBegin:
    case Kind::PasteEnd:
    case Kind::Reply:
    case Kind::Ignored:
      break;
  }
  return true;
}

void EventLoop::Dispatch(const terminal::InputEvent& event) {
  using Kind = terminal::InputEvent::Kind;
  if (!TakesInput(event)) return;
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

void EventLoop::ReadOwedAnswers(std::deque<terminal::InputEvent>* keep,
                                bool wait) {
  for (;;) {
    // The answer may be read already, behind the key that ended the run.
    // What comes before it is dropped when the run is over, and kept when
    // it only pauses.
    while (const std::optional<terminal::InputEvent> event =
               input_.Next(Clock::now())) {
      if (keep != nullptr) keep->push_back(*event);
    }
    input_.TakeQuery();
    if (hung_up_ || !input_.AnswerDue(Clock::now())) return;
    if (!wait && tty_.WaitInput(0) != terminal::Tty::Wait::Readable) return;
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
      if (!form_.loaded()) {
        ReadOwedAnswers();
        return 0;
      }
      if (hung_up_) return SIGHUP;
      int terminate = 0;
      if (HandleSignals(terminate)) {
        // At once: a supervisor's stop or a dropped link waits for no
        // answer, only what has come already is taken.
        ReadOwedAnswers(nullptr, /*wait=*/false);
        return terminate;
      }
      std::optional<terminal::InputEvent> event;
      if (!held_.empty()) {
        event = held_.front();
        held_.pop_front();
      } else {
        event = input_.Next(Clock::now());
      }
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
      // That look at the input let signals in too: they are taken before
      // a wait that might last until the next key.
      if (terminal::SignalPending()) continue;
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
