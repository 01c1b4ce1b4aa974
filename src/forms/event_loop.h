// The event loop: terminal input to form events, form to frames. A thin
// shell: the clock, the reads and the writes are here; what the bytes mean
// and when to decide is terminal::InputStream's, what the terminal gets is
// the start-up probe's decision, and how a paste goes in is forms::Paste's.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form.h"
#include "forms/paste.h"
#include "terminal/input_stream.h"
#include "terminal/renderer.h"
#include "terminal/startup_probe.h"
#include "terminal/terminal_modes.h"
#include "terminal/terminal_type.h"
#include "terminal/tty.h"

namespace forms {

class EventLoop {
 public:
  // term: TERM as the program found it. Typed bytes are read in output's
  // character set.
  EventLoop(Form& form, terminal::Tty& tty, terminal::OutputOptions output,
            terminal::TerminalType type, std::string_view term);

  // Takes the terminal, shows the first frame with the start-up probe,
  // then delivers input until an event procedure ends the run (by throwing;
  // the answers the terminal still owes are read first), the form is
  // unloaded (it returns 0) or a terminating signal arrives, whose number
  // it returns. The terminal stays taken either way: its leave bytes are
  // LeaveBytes of the modes in force.
  int Run();

 private:
  void Present(std::string_view after = {});
  // The terminal may have taken what was just sent for something else
  // (st takes CSI ? u as "restore the cursor", CSI ? 4 m as underline): the
  // next frame places the cursor absolutely and sets every colour.
  void ForgetCursorAndPen();
  // The key strings, the output options and the decoder's settings of a
  // setup; its modes are switched on by Switch.
  void Adopt(const terminal::TerminalSetup& setup);
  void Switch(const terminal::TerminalSetup& setup);
  void ConcludeProbe();
  // Whether the event reaches the form: while the terminal is too small
  // for it, only Escape and F10 do; while its help shows, no pasted text.
  bool TakesInput(const terminal::InputEvent& event) const;
  void Dispatch(const terminal::InputEvent& event);
  void PasteKey(const terminal::KeyEvent& key);
  void FlushPaste();
  void TakeBackTerminal();
  bool HandleSignals(int& terminate);
  // Waits for input up to the stream's deadline and hands what came to it.
  void WaitAndRead();
  // Reads until the answers still owed have come or can no longer be
  // expected, so that none lands in the shell after the run or while it is
  // stopped. keep: where the events read meanwhile go; nullptr drops them.
  // Without wait, only what the terminal has sent already is read.
  void ReadOwedAnswers(std::deque<terminal::InputEvent>* keep = nullptr,
                       bool wait = true);

  Form& form_;
  terminal::Tty& tty_;
  terminal::OutputOptions output_;
  terminal::TerminalType type_;
  std::string term_;
  terminal::ModeSet modes_;
  std::vector<terminal::KeyString> keys_;
  terminal::InputStream input_;
  // Events read while a suspend waited for the terminal's answers, handled
  // before any read after it.
  std::deque<terminal::InputEvent> held_;
  terminal::ProbeAnswers answers_;
  bool probing_ = true;
  terminal::Size size_;
  terminal::Size form_size_{0, 0};  // as last drawn
  terminal::Screen shown_;
  std::uint16_t pen_;
  // Sent with the next frame, before it.
  std::string prefix_;
  Paste paste_;
  int beeps_ = 0;
  bool dirty_ = true;
  bool hung_up_ = false;
};

}  // namespace forms
