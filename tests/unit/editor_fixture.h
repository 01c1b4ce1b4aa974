// A Form1 driven without a terminal or a disk: the load hands it a record,
// the save and the end of the run are recorded.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "config/config_record.h"
#include "editor/field_procedures.h"
#include "editor/form1.h"
#include "editor/screen_description.h"
#include "forms/form.h"

namespace editor {

// The control index of Text<n>, found by its name.
inline int TextIndex(int n) { return ControlIndex("Text" + std::to_string(n)); }

// What EndProgram does in a scripted run: it must not return.
struct ScriptedEnd {};

inline config::ConfigRecord ExampleRecord() {
  const char* const values[] = {"John Smith", "813", "Y",  "Y", "Y",  "10",
                                "99",         "30",  "20", "3", "30", "N"};
  config::ConfigRecord record;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    record.Field(i) = config::FitToWidth(values[i], config::kFields[i].width);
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

  std::optional<config::FieldTexts> saved;
  int ended = 0;

 private:
  Form1Procedures procedures_;

 public:
  forms::Form form;
};

// The form as a sysop sees it right after the start with the example file.
inline constexpr const char* kExampleScreenText[25] = {
    "                           QAV Callback Configuration                     "
    "      ",
    "                       Sysop Name :  John Smith                           "
    "      ",
    "                                                                          "
    "      ",
    "                   Your Area Code :  813                                  "
    "      ",
    "                                                                          "
    "      ",
    "      Do You Allow Long Distance? :  Y                                    "
    "      ",
    "                                                                          "
    "      ",
    "  Send a WELCOME message to user? :  Y                                    "
    "      ",
    "                                                                          "
    "      ",
    "        Send a MESSGAGE to Sysop? :  Y                                    "
    "      ",
    "                                                                          "
    "      ",
    "       Security Level of New User :  10                                   "
    "      ",
    "                                                                          "
    "      ",
    "    Security Level given to SySop :  99                                   "
    "      ",
    "                                                                          "
    "      ",
    "        # of days until expiration : 30                                   "
    "      ",
    "                                                                          "
    "      ",
    "      New upgraded Security Level :  20                                   "
    "      ",
    "                                                                          "
    "      ",
    "       # of attemps to call user? :  3                                    "
    "      ",
    "                                                                          "
    "      ",
    "     Minutes to add to users time :  30                                   "
    "      ",
    "                                                                          "
    "      ",
    " Add Area Code for local Area LD? :  N                                    "
    "      ",
    "                           Hit ESC to - Exit and Save                     "
    "      ",
};

// g 0x70 background and labels, B 0x1F title and hint, f 0x71 field,
// s 0x17 selected text of the focused field.
inline constexpr const char* kExampleScreenColours[25] = {
    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"
    "BBBBBB",
    "gggggggggggggggggggggggggggggggggggggssssssssssssssssssssssssssssssfffffff"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggffffggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggffffggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggffffggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggffffggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggfffffffffffffffffffffffffffffffffffff"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggfffffffffffffffffffffffffffffffffffff"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggfffffgggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggfffffffffffffffffffffffffffffffffffff"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggffffggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggfffffgggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"
    "gggggg",
    "gggggggggggggggggggggggggggggggggggggffffggggggggggggggggggggggggggggggggg"
    "gggggg",
    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"
    "BBBBBB",
};

}  // namespace editor
