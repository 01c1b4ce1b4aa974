// A Form1 driven without a terminal or a disk: the load hands it a record,
// the save and the end of the run are recorded.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/config_record.h"
#include "editor/field_procedures.h"
#include "editor/form1.h"
#include "editor/screen_description.h"
#include "forms/form.h"
#include "layout_screen.h"

namespace editor {

// The control index of Text<n>, found by its name.
inline int TextIndex(int n) { return ControlIndex("Text" + std::to_string(n)); }

// What EndProgram does in a scripted run: it must not return.
struct ScriptedEnd {};

inline config::ConfigRecord ExampleRecord() {
  config::ConfigRecord record;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    record.Field(i) = config::FitToWidth(form_layout::kExampleValues[i],
                                         config::kFields[i].width);
  }
  return record;
}

class ScriptedForm1 {
 public:
  // view: Form1 read only, bound to no save, as a viewing run has it.
  explicit ScriptedForm1(config::ConfigRecord record = ExampleRecord(),
                         bool view = false)
      : procedures_(
            [record] { return record; },
            view ? Form1Procedures::SaveConfigFn{}
                 : [this](const config::FieldTexts& texts) { saved = texts; },
            [this] {
              ++ended;
              throw ScriptedEnd{};
            }),
        form(CreateForm1(procedures_, view)) {
    form.Show();
  }

  const std::string& Text(int n) const { return form.Text(TextIndex(n)); }
  int FocusedField() const {
    for (int n = 1; n <= 12; ++n) {
      if (form.focus() == TextIndex(n)) return n;
    }
    return 0;
  }

  // Moves the focus to Text<n> by Tab, which selects its whole text, and
  // types typed over it as the terminal's decoder hands the bytes on; an
  // empty typed empties the field with Backspace, as a user would.
  void TypeInto(int n, std::string_view typed) {
    while (FocusedField() != n) form.HandleKey({terminal::Key::Tab});
    if (typed.empty()) form.HandleKey({terminal::Key::Backspace, 8});
    for (const char c : typed) {
      form.HandleKey({terminal::Key::Character, static_cast<unsigned char>(c)});
    }
  }

  std::optional<config::FieldTexts> saved;
  int ended = 0;

 private:
  Form1Procedures procedures_;

 public:
  forms::Form form;
};

}  // namespace editor
