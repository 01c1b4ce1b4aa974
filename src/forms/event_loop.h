// The event loop: terminal input to form events, form to frames.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "forms/form.h"
#include "terminal/input_decoder.h"
#include "terminal/keyboard_protocol.h"
#include "terminal/renderer.h"
#include "terminal/tty.h"

namespace forms {

// The terminal modes a shown form uses, and the bytes that undo them.
struct TerminalModes {
  std::string_view enter;
  std::string_view leave;
};

class EventLoop {
 public:
  // Pre: the terminal has been entered with modes.
  EventLoop(Form& form, terminal::Tty& tty, TerminalModes modes,
            terminal::OutputOptions output, terminal::DecodeContext context);

  // Shows the first frame, learns how the terminal reports keys, then
  // delivers input until an event procedure ends the run (it does not
  // return then), the form is unloaded (it returns 0) or a terminating
  // signal arrives, whose number it returns. The terminal stays taken.
  int Run();

 private:
  void Present(std::string_view after = {});
  // Tells the terminal layer what undoes the modes now in force.
  void UpdateLeaveBytes();
  // What switches on the modes this run chose, after the terminal was taken.
  std::string ModesOn() const;
  void LearnCapabilities();
  // Whether the event reaches the form: while the terminal is too small
  // for it, only Escape and F10 do.
  bool TakesInput(const terminal::InputEvent& event) const;
  void Dispatch(const terminal::InputEvent& event);
  void FlushPaste();
  void EndPaste();
  void TakeBackTerminal();
  bool HandleSignals(int& terminate);
  terminal::Decoded DecodeNext(bool timed_out);
  void Consume(const terminal::Decoded& decoded);
  bool ReadMore();

  Form& form_;
  terminal::Tty& tty_;
  TerminalModes modes_;
  terminal::OutputOptions output_;
  terminal::DecodeContext context_;
  terminal::KeyReporting reporting_ = terminal::KeyReporting::Legacy;
  bool xterm_ = false;
  bool synchronized_output_ = false;
  terminal::Size size_;
  terminal::Size form_size_{0, 0};  // as last drawn
  terminal::Screen shown_;
  std::uint16_t pen_;
  // Sent with the next frame, before it.
  std::string prefix_;
  // Bytes read and not yet decoded start at pending_[decoded_].
  std::string pending_;
  std::size_t decoded_ = 0;
  // Input that came with the terminal's replies, decoded before the key
  // reporting changed.
  std::deque<terminal::InputEvent> early_events_;
  std::string paste_;
  bool paste_refused_ = false;
  bool paste_beeped_ = false;
  std::size_t paste_total_ = 0;
  int beeps_ = 0;
  bool dirty_ = true;
  bool hung_up_ = false;
};

}  // namespace forms
