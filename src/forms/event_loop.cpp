#include "forms/event_loop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>

#include "forms/form_screen.h"

namespace forms {
namespace {

// Outside a paste one byte is read at a time: the key that ends the run must
// be the last byte taken from the terminal, so keys typed after it are left
// for the shell. A paste is text up to its end marker and is read in bulk.
constexpr std::size_t kPasteReadSize = 4096;
constexpr std::size_t kPasteChunk = 64 * 1024;

// A paste whose end marker never comes must not swallow the keyboard: it
// ends after this long without a byte, or at this size.
constexpr int kPasteIdleMs = 500;
constexpr std::size_t kPasteMaxBytes = 16 * 1024 * 1024;

constexpr std::string_view kSynchronizedBegin = "\x1b[?2026h";
constexpr std::string_view kSynchronizedEnd = "\x1b[?2026l";

// xterm sends Alt+a as a typed "á" unless asked for an ESC prefix.
constexpr std::string_view kXtermAltPrefixOn = "\x1b[?1036h";
constexpr std::string_view kXtermAltPrefixOff = "\x1b[?1036l";

}  // namespace

EventLoop::EventLoop(Form& form, terminal::Tty& tty, TerminalModes modes,
                     terminal::OutputOptions output,
                     terminal::DecodeContext context)
    : form_(form),
      tty_(tty),
      modes_(modes),
      output_(output),
      context_(context),
      size_(tty.GetSize()),
      pen_(terminal::kUnknownPen),
      prefix_(modes.enter) {}

std::string EventLoop::ModesOn() const {
  std::string on(modes_.enter);
  on += terminal::ReportingOn(reporting_);
  if (xterm_) on += kXtermAltPrefixOn;
  return on;
}

void EventLoop::UpdateLeaveBytes() {
  std::string leave(modes_.leave);
  if (xterm_) leave += kXtermAltPrefixOff;
  tty_.SetLeaveBytes(leave);
}

void EventLoop::Present(std::string_view after) {
  const terminal::CellGrid form_cells = form_.Draw();
  form_size_ = {form_cells.rows(), form_cells.columns()};
  terminal::Screen next = FormScreen(form_cells, form_.CursorState(), size_);
  std::string frame = terminal::Diff(shown_, next, output_, pen_);
  if (synchronized_output_ && !frame.empty()) {
    frame.insert(0, kSynchronizedBegin);
    frame += kSynchronizedEnd;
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

void EventLoop::TakeBackTerminal() {
  tty_.Enter(modes_.leave);
  UpdateLeaveBytes();
  prefix_ = ModesOn();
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

terminal::Decoded EventLoop::DecodeNext(bool timed_out) {
  return terminal::Decode(std::string_view(pending_).substr(decoded_), context_,
                          timed_out);
}

void EventLoop::Consume(const terminal::Decoded& decoded) {
  decoded_ += decoded.used;
  context_.skip = decoded.skip;
  if (decoded_ == pending_.size()) {
    pending_.clear();
    decoded_ = 0;
  }
}

bool EventLoop::ReadMore() {
  char buffer[kPasteReadSize];
  const std::size_t wanted = context_.in_paste ? sizeof buffer : 1;
  const std::size_t got = tty_.Read(buffer, wanted);
  if (got == 0) return false;
  if (decoded_ > 0 && decoded_ >= pending_.size() / 2) {
    pending_.erase(0, decoded_);
    decoded_ = 0;
  }
  pending_.append(buffer, got);
  return true;
}

void EventLoop::LearnCapabilities() {
  // The query goes out with the first frame, so a terminal that answers
  // nothing delays nothing the user sees.
  Present(terminal::kCapabilityQuery);
  terminal::CapabilityExchange exchange(context_);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(terminal::kCapabilityWaitMs);
  char byte = 0;
  while (!exchange.complete()) {
    // Once the replies are in, only a lone Escape can be left waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int timeout =
        exchange.probe().complete()
            ? terminal::kEscapeWaitMs
            : static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    const terminal::Tty::Wait wait = tty_.WaitInput(timeout);
    if (wait == terminal::Tty::Wait::TimedOut) {
      if (!exchange.probe().complete()) break;
      exchange.TimeOut();
    } else if (wait == terminal::Tty::Wait::Readable) {
      if (tty_.Read(&byte, 1) == 0) {
        hung_up_ = true;
        break;
      }
      exchange.Add(std::string_view(&byte, 1));
    }
  }
  early_events_ = exchange.TakeEvents();
  pending_ = exchange.TakeRest();
  decoded_ = 0;
  context_ = exchange.context();
  const terminal::CapabilityProbe& probe = exchange.probe();
  reporting_ = probe.reporting();
  synchronized_output_ = probe.synchronized_output();
  // tmux erases in the current background even when TERM names screen.
  if (probe.tmux()) output_.background_erase = true;
  xterm_ = probe.xterm();
  context_.escape_is_reported =
      reporting_ == terminal::KeyReporting::Progressive;
  UpdateLeaveBytes();
  std::string on = terminal::ReportingOn(reporting_);
  if (xterm_) on += kXtermAltPrefixOn;
  if (!on.empty()) tty_.Write(on);
}

bool EventLoop::TakesInput(const terminal::InputEvent& event) const {
  using Kind = terminal::InputEvent::Kind;
  if (FormFits(form_size_, size_)) return true;
  // Nothing is typed blind while the form is not shown: only the keys that
  // leave, and the markers that keep a paste from being taken as keys.
  const terminal::KeyEvent& key = event.key;
  return event.kind == Kind::PasteBegin || event.kind == Kind::PasteEnd ||
         (event.kind == Kind::Key && !context_.in_paste &&
          (key.key == terminal::Key::Escape ||
           (key.key == terminal::Key::Function && key.function == 10)));
}

void EventLoop::Dispatch(const terminal::InputEvent& event) {
  using Kind = terminal::InputEvent::Kind;
  if (!TakesInput(event)) return;
  switch (event.kind) {
    case Kind::Key:
      if (context_.in_paste) {
        if (event.key.code > 0) {
          paste_.push_back(static_cast<char>(event.key.code));
          ++paste_total_;
        }
        if (paste_.size() >= kPasteChunk) FlushPaste();
        if (paste_total_ >= kPasteMaxBytes) EndPaste();
      } else {
        form_.HandleKey(event.key);
      }
      break;
    case Kind::Mouse:
      form_.HandleMouse(event.mouse);
      break;
    case Kind::PasteBegin:
      context_.in_paste = true;
      paste_refused_ = paste_beeped_ = false;
      paste_total_ = 0;
      break;
    case Kind::PasteEnd:
      EndPaste();
      break;
    case Kind::Refused:
      if (context_.in_paste) {
        paste_refused_ = true;
      } else {
        ++beeps_;
      }
      break;
    case Kind::Reply:
    case Kind::Ignored:
      return;
  }
  dirty_ = true;
}

void EventLoop::FlushPaste() {
  if (!paste_.empty()) {
    form_.HandlePaste(paste_);
    paste_.clear();
  }
  int beeps = form_.TakeBeeps();
  if (paste_refused_) ++beeps;
  paste_refused_ = false;
  // One beep for the whole paste, however many chunks it came in.
  if (beeps > 0 && !paste_beeped_) {
    ++beeps_;
    paste_beeped_ = true;
  }
}

void EventLoop::EndPaste() {
  FlushPaste();
  context_.in_paste = false;
}

int EventLoop::Run() {
  LearnCapabilities();
  for (;;) {
    if (!form_.loaded()) return 0;
    if (hung_up_) return SIGHUP;
    int terminate = 0;
    if (HandleSignals(terminate)) return terminate;
    if (!early_events_.empty()) {
      const terminal::InputEvent event = early_events_.front();
      early_events_.pop_front();
      Dispatch(event);
      continue;
    }

    const terminal::Decoded decoded = DecodeNext(/*timed_out=*/false);
    if (decoded.match == terminal::Match::Complete) {
      Consume(decoded);
      Dispatch(decoded.event);
      continue;
    }
    // Draw once the input that is already there has been handled.
    if (dirty_ && tty_.WaitInput(0) != terminal::Tty::Wait::Readable) {
      if (context_.in_paste) FlushPaste();
      Present();
    }
    const bool partial = decoded.match == terminal::Match::Partial;
    const int timeout = context_.in_paste ? kPasteIdleMs
                        : partial         ? terminal::kEscapeWaitMs
                                          : -1;
    switch (tty_.WaitInput(timeout)) {
      case terminal::Tty::Wait::Interrupted:
        break;
      case terminal::Tty::Wait::TimedOut:
        if (partial) {
          const terminal::Decoded late = DecodeNext(/*timed_out=*/true);
          Consume(late);
          if (late.match == terminal::Match::Complete) Dispatch(late.event);
        } else if (context_.in_paste) {
          EndPaste();
          dirty_ = true;
        }
        break;
      case terminal::Tty::Wait::Readable:
        if (!ReadMore()) hung_up_ = true;
        break;
    }
  }
}

}  // namespace forms
