#include "forms/event_loop.h"

#include <algorithm>
#include <csignal>

namespace forms {
namespace {

// Outside a paste one byte is read at a time: the key that ends the run must
// be the last byte taken from the terminal, so keys typed after it are left
// for the shell. A paste is text to its end marker and is read in bulk.
constexpr std::size_t kPasteReadSize = 4096;
constexpr std::size_t kPasteChunk = 64 * 1024;

// A paste whose end marker never comes must not swallow the keyboard: it
// ends after this long without a byte, or at this size.
constexpr int kPasteIdleMs = 500;
constexpr std::size_t kPasteMaxBytes = 16 * 1024 * 1024;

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
      pen_(terminal::kUnknownPen) {}

void EventLoop::Present() {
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
  if (shown_.cells.rows() != 0 &&
      (shown_.cells.rows() != size_.rows ||
       shown_.cells.columns() != size_.columns)) {
    shown_ = {};
  }
  std::string frame = terminal::Diff(shown_, next, output_, pen_);
  beeps_ += form_.TakeBeeps();
  frame.append(static_cast<std::size_t>(beeps_), '\a');
  beeps_ = 0;
  if (!frame.empty()) tty_.Write(frame);
  shown_ = std::move(next);
  dirty_ = false;
}

void EventLoop::TakeBackTerminal() {
  tty_.Enter(modes_.enter, modes_.leave);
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

void EventLoop::Dispatch(const terminal::InputEvent& event) {
  using Kind = terminal::InputEvent::Kind;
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
  char buffer[kPasteReadSize];
  for (;;) {
    int terminate = 0;
    if (HandleSignals(terminate)) return terminate;

    const terminal::Decoded decoded =
        terminal::Decode(pending_, context_, /*timed_out=*/false);
    if (decoded.match == terminal::Match::Complete) {
      pending_.erase(0, decoded.used);
      Dispatch(decoded.event);
      continue;
    }
    if (dirty_ && tty_.WaitInput(0) != terminal::Tty::Wait::Readable) {
      if (context_.in_paste) FlushPaste();
      Present();
    }
    const int timeout = context_.in_paste ? kPasteIdleMs
                        : pending_.empty() ? -1
                                           : terminal::kEscapeWaitMs;
    switch (tty_.WaitInput(timeout)) {
      case terminal::Tty::Wait::Interrupted:
        break;
      case terminal::Tty::Wait::TimedOut:
        if (!pending_.empty()) {
          const terminal::Decoded late =
              terminal::Decode(pending_, context_, /*timed_out=*/true);
          pending_.erase(0, std::max<std::size_t>(late.used, 1));
          if (late.match == terminal::Match::Complete) Dispatch(late.event);
        } else if (context_.in_paste) {
          EndPaste();
          dirty_ = true;
        }
        break;
      case terminal::Tty::Wait::Readable: {
        const std::size_t wanted = context_.in_paste ? sizeof buffer : 1;
        const std::size_t got = tty_.Read(buffer, wanted);
        if (got == 0) return SIGHUP;
        pending_.append(buffer, got);
        break;
      }
    }
  }
}

}  // namespace forms
