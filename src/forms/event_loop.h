// The event loop: terminal input to form events, form to frames.
#pragma once

#include <string_view>

#include "forms/form.h"
#include "terminal/input_decoder.h"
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
  EventLoop(Form& form, terminal::Tty& tty, TerminalModes modes,
            terminal::OutputOptions output, terminal::DecodeContext context);

  // Shows frames and delivers input until an event procedure ends the run
  // (it does not return then) or a terminating signal arrives, whose
  // number it returns. The terminal stays taken either way.
  int Run();

  // Writes what is due on screen now: the latest frame and any beeps.
  void Present();

 private:
  void Dispatch(const terminal::InputEvent& event);
  void FlushPaste();
  void EndPaste();
  void TakeBackTerminal();
  bool HandleSignals(int& terminate);

  Form& form_;
  terminal::Tty& tty_;
  TerminalModes modes_;
  terminal::OutputOptions output_;
  terminal::DecodeContext context_;
  terminal::Size size_;
  terminal::Screen shown_;
  std::uint16_t pen_;
  std::string pending_;
  std::string paste_;
  bool paste_refused_ = false;
  bool paste_beeped_ = false;
  std::size_t paste_total_ = 0;
  int beeps_ = 0;
  bool dirty_ = true;
};

}  // namespace forms
