// Form1 and its 26 controls: one table that says, for each control, where
// it is, how wide, in which colours, and for each field where Enter moves.
// Which keys a field takes follows from the setting it shows (its key class
// in config::kFields).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "forms/form.h"

namespace editor {

// One control of Form1.
struct ScreenRow {
  std::string_view name;
  forms::ControlKind kind;
  int top, left, height, width;
  std::uint8_t colours;      // background * 16 + foreground, PC colours
  std::string_view caption;  // labels only
  forms::Alignment alignment;
  int tab_index;                    // -1 for the form
  std::string_view successor = {};  // fields only: the field Enter moves to
};

inline constexpr int kControlCount = 27;

// In index order: the creation and drawing order.
extern const std::array<ScreenRow, kControlCount> kForm1;

// kForm1 as the forms facility takes it.
extern const std::array<forms::ControlSpec, kControlCount> kForm1Controls;

// The same for the form viewed read only: the hint row, Label7, says so
// and how to leave.
extern const std::array<forms::ControlSpec, kControlCount> kForm1ViewControls;

// The caption of the label beside field control, in its row to its left:
// what the sysop knows the field by. Throws std::logic_error for a control
// that is no field.
std::string_view LabelBeside(int control);

// The index in kForm1 of the control of that name. Throws
// std::logic_error for a name Form1 does not have.
int ControlIndex(std::string_view name);

}  // namespace editor
