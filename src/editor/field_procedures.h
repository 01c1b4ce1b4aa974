// The got-focus and key-press procedures of Text1 to Text12, and the load
// procedure of Form1.
#pragma once

#include <cstdint>
#include <functional>

#include "config/config_record.h"
#include "editor/screen_description.h"
#include "forms/form.h"

namespace editor {

using config::KeyClass;

// The control index of the field that shows record field i (0 to 11, file
// order).
int FieldControl(std::size_t record_field);

// The key class of the setting that field control shows. Throws
// std::logic_error for a control that shows none.
KeyClass FieldKeyClass(int control);

// What a key-press procedure does with key code k apart from Enter and
// Escape: k unchanged, changed, or set to 0.
std::int16_t FilterKeyCode(KeyClass key_class, std::int16_t key_code);

// The event procedures of Form1. The file layer and the end of the run are
// handed in, so a scripted form can drive them without a disk or a process
// exit.
class Form1Procedures final : public forms::FormEvents {
 public:
  using LoadConfigFn = std::function<config::ConfigRecord()>;
  using SaveConfigFn = std::function<void(const config::FieldTexts&)>;
  // Must not return: it ends the run.
  using EndProgramFn = std::function<void()>;

  // save_config empty: the form is only viewed, and Escape ends the run
  // without a save.
  Form1Procedures(LoadConfigFn load_config, SaveConfigFn save_config,
                  EndProgramFn end_program);

  void Load(forms::Form& form) override;
  void GotFocus(forms::Form& form, int control) override;
  void KeyPress(forms::Form& form, int control,
                std::int16_t& key_code) override;

 private:
  LoadConfigFn load_config_;
  SaveConfigFn save_config_;
  EndProgramFn end_program_;
};

// The texts of Text1 to Text12, as SaveConfig reads them.
config::FieldTexts CurrentFieldTexts(const forms::Form& form);

}  // namespace editor
