#include "editor/screen_description.h"

#include <stdexcept>
#include <string>

namespace editor {
namespace {

constexpr auto kForm = forms::ControlKind::Form;
constexpr auto kLabel = forms::ControlKind::Label;
constexpr auto kField = forms::ControlKind::TextBox;
constexpr auto kLeft = forms::Alignment::Left;
constexpr auto kRight = forms::Alignment::Right;
constexpr auto kCentre = forms::Alignment::Centre;

}  // namespace

// The sysop's familiar layout: no row, column or tab index may move. ht and
// wd are the height and width; attr is the colours, background * 16 +
// foreground: 0x70 black on light grey, 0x1F bright white on blue, 0x71
// blue on light grey. Enter is the field Enter moves to.
// clang-format off
constexpr std::array<ScreenRow, kControlCount> kForm1 = {{
// name       kind    row col  ht  wd  attr  caption                               align   tab  Enter
  {"Form1",   kForm,    0,  0, 25, 80, 0x70, "",                                   kLeft,   -1},
  {"Label1",  kLabel,   1, 23,  1, 12, 0x70, "Sysop Name :",                       kRight,   0},
  {"Label2",  kLabel,   3, 19,  1, 16, 0x70, "Your Area Code :",                   kLeft,    1},
  {"Label3",  kLabel,   5,  6,  1, 29, 0x70, "Do You Allow Long Distance? :",      kLeft,    2},
  {"Label4",  kLabel,   7,  2,  1, 33, 0x70, "Send a WELCOME message to user? :",  kLeft,    3},
  {"Label5",  kLabel,   0,  0,  1, 80, 0x1F, "QAV Callback Configuration",         kCentre, 22},
  {"Label6",  kLabel,   9,  8,  1, 27, 0x70, "Send a MESSGAGE to Sysop? :",        kLeft,    4},
  {"Label7",  kLabel,  24,  0,  1, 80, 0x1F, "Hit ESC to - Exit and Save",         kCentre, 23},
  {"Label8",  kLabel,  11,  7,  1, 28, 0x70, "Security Level of New User :",       kLeft,    5},
  {"Label9",  kLabel,  13,  4,  1, 31, 0x70, "Security Level given to SySop :",    kLeft,    6},
  {"Label10", kLabel,  15,  8,  1, 28, 0x70, "# of days until expiration :",       kLeft,    7},
  {"Label11", kLabel,  21,  5,  1, 30, 0x70, "Minutes to add to users time :",     kLeft,   10},
  {"Label12", kLabel,  17,  6,  1, 29, 0x70, "New upgraded Security Level :",      kLeft,    8},
  {"Label13", kLabel,  19,  7,  1, 28, 0x70, "# of attemps to call user? :",       kLeft,    9},
  {"Text1",   kField,   1, 37,  1, 37, 0x71, "",                                   kLeft,   11, "Text2"},
  {"Text2",   kField,   3, 37,  1,  4, 0x71, "",                                   kLeft,   12, "Text3"},
  {"Text3",   kField,   5, 37,  1,  4, 0x71, "",                                   kLeft,   13, "Text4"},
  {"Text4",   kField,   7, 37,  1,  4, 0x71, "",                                   kLeft,   14, "Text5"},
  {"Text5",   kField,   9, 37,  1,  4, 0x71, "",                                   kLeft,   15, "Text6"},
  {"Text6",   kField,  11, 37,  1, 37, 0x71, "",                                   kLeft,   16, "Text7"},
  {"Text7",   kField,  13, 37,  1, 37, 0x71, "",                                   kLeft,   17, "Text8"},
  {"Text8",   kField,  15, 37,  1,  5, 0x71, "",                                   kLeft,   18, "Text9"},
  {"Text9",   kField,  17, 37,  1, 37, 0x71, "",                                   kLeft,   19, "Text10"},
  {"Text10",  kField,  19, 37,  1,  4, 0x71, "",                                   kLeft,   20, "Text11"},
  {"Text11",  kField,  21, 37,  1,  5, 0x71, "",                                   kLeft,   21, "Text12"},
  {"Label14", kLabel,  23,  1,  1, 34, 0x70, "Add Area Code for local Area LD? :", kLeft,   24},
  {"Text12",  kField,  23, 37,  1,  4, 0x71, "",                                   kLeft,   25, "Text1"},
}};
// clang-format on

namespace {

constexpr int IndexOf(std::string_view name) {
  for (int i = 0; i < kControlCount; ++i) {
    if (kForm1[static_cast<std::size_t>(i)].name == name) return i;
  }
  return -1;
}

// The label in field's row to its left; -1 where there is none, or more
// than one.
constexpr int LabelIndexBeside(const ScreenRow& field) {
  int found = -1;
  for (int i = 0; i < kControlCount; ++i) {
    const ScreenRow& row = kForm1[static_cast<std::size_t>(i)];
    if (row.kind == kLabel && row.top == field.top && row.left < field.left) {
      if (found >= 0) return -1;
      found = i;
    }
  }
  return found;
}

// What a slip in the table would break, checked as it compiles: names and
// tab indexes are each the control's own, Enter always lands on a field,
// and each field has its one label beside it.
constexpr bool TableHolds() {
  for (std::size_t i = 0; i < kForm1.size(); ++i) {
    const ScreenRow& row = kForm1[i];
    if (IndexOf(row.name) != static_cast<int>(i)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kForm1[j].tab_index == row.tab_index) return false;
    }
    if (row.kind == kField) {
      const int successor = IndexOf(row.successor);
      if (successor < 0) return false;
      if (kForm1[static_cast<std::size_t>(successor)].kind != kField) {
        return false;
      }
      if (LabelIndexBeside(row) < 0) return false;
    }
  }
  return kForm1[0].kind == kForm;
}
static_assert(TableHolds());

// In the hint's own words, centred in its row as the hint is.
constexpr std::string_view kViewHint = "Read only - Hit ESC or F10 to Exit";

// hint: Label7's caption.
constexpr std::array<forms::ControlSpec, kControlCount> ControlSpecs(
    std::string_view hint) {
  std::array<forms::ControlSpec, kControlCount> specs{};
  for (std::size_t i = 0; i < kForm1.size(); ++i) {
    const ScreenRow& row = kForm1[i];
    specs[i] = {row.name,
                row.kind,
                row.top,
                row.left,
                row.height,
                row.width,
                static_cast<std::uint8_t>(row.colours & 0x0F),
                static_cast<std::uint8_t>(row.colours >> 4),
                row.name == "Label7" ? hint : row.caption,
                row.alignment,
                row.tab_index};
  }
  return specs;
}

}  // namespace

constexpr std::array<forms::ControlSpec, kControlCount> kForm1Controls =
    ControlSpecs(kForm1[IndexOf("Label7")].caption);

constexpr std::array<forms::ControlSpec, kControlCount> kForm1ViewControls =
    ControlSpecs(kViewHint);

std::string_view LabelBeside(int control) {
  const ScreenRow& field = kForm1.at(static_cast<std::size_t>(control));
  const int label = field.kind == kField ? LabelIndexBeside(field) : -1;
  if (label < 0) {
    throw std::logic_error("control " + std::to_string(control) +
                           " is no field with a label");
  }
  return kForm1[static_cast<std::size_t>(label)].caption;
}

int ControlIndex(std::string_view name) {
  const int index = IndexOf(name);
  if (index < 0) {
    throw std::logic_error("Form1 has no control " + std::string(name));
  }
  return index;
}

}  // namespace editor
