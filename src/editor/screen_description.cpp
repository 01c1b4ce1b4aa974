#include "editor/screen_description.h"

namespace editor {
namespace {

using forms::Alignment;
using forms::ControlKind;

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kBlue = 1;
constexpr std::uint8_t kLightGrey = 7;
constexpr std::uint8_t kBrightWhite = 15;

constexpr forms::ControlSpec Label(std::string_view name, int top, int left,
                                   int width, std::string_view caption,
                                   Alignment alignment, int tab_index) {
  return {name,   ControlKind::Label, top,     left,      1,        width,
          kBlack, kLightGrey,         caption, alignment, tab_index};
}

constexpr forms::ControlSpec Banner(std::string_view name, int top,
                                    std::string_view caption, int tab_index) {
  return {name,    ControlKind::Label, top,      0, 1, 80, kBrightWhite, kBlue,
          caption, Alignment::Centre,  tab_index};
}

constexpr forms::ControlSpec Field(std::string_view name, int top, int width,
                                   int tab_index) {
  return {name, ControlKind::TextBox, top,      37, 1, width, kBlue, kLightGrey,
          {},   Alignment::Left,      tab_index};
}

}  // namespace

// The order is the creation and drawing order; rows, columns and tab indexes
// are the sysop's familiar layout and must not move.
const std::array<forms::ControlSpec, kControlCount> kForm1 = {{
    {"Form1",
     ControlKind::Form,
     0,
     0,
     25,
     80,
     kBlack,
     kLightGrey,
     {},
     Alignment::Left,
     -1},
    Label("Label1", 1, 23, 12, "Sysop Name :", Alignment::Right, 0),
    Label("Label2", 3, 19, 16, "Your Area Code :", Alignment::Left, 1),
    Label("Label3", 5, 6, 29, "Do You Allow Long Distance? :", Alignment::Left,
          2),
    Label("Label4", 7, 2, 33,
          "Send a WELCOME message to user? :", Alignment::Left, 3),
    Banner("Label5", 0, "QAV Callback Configuration", 22),
    Label("Label6", 9, 8, 27, "Send a MESSGAGE to Sysop? :", Alignment::Left,
          4),
    Banner("Label7", 24, "Hit ESC to - Exit and Save", 23),
    Label("Label8", 11, 7, 28, "Security Level of New User :", Alignment::Left,
          5),
    Label("Label9", 13, 4, 31,
          "Security Level given to SySop :", Alignment::Left, 6),
    Label("Label10", 15, 8, 28, "# of days until expiration :", Alignment::Left,
          7),
    Label("Label11", 21, 5, 30,
          "Minutes to add to users time :", Alignment::Left, 10),
    Label("Label12", 17, 6, 29,
          "New upgraded Security Level :", Alignment::Left, 8),
    Label("Label13", 19, 7, 28, "# of attemps to call user? :", Alignment::Left,
          9),
    Field("Text1", 1, 37, 11),
    Field("Text2", 3, 4, 12),
    Field("Text3", 5, 4, 13),
    Field("Text4", 7, 4, 14),
    Field("Text5", 9, 4, 15),
    Field("Text6", 11, 37, 16),
    Field("Text7", 13, 37, 17),
    Field("Text8", 15, 5, 18),
    Field("Text9", 17, 37, 19),
    Field("Text10", 19, 4, 20),
    Field("Text11", 21, 5, 21),
    Label("Label14", 23, 1, 34,
          "Add Area Code for local Area LD? :", Alignment::Left, 24),
    Field("Text12", 23, 4, 25),
}};

int TextControl(int n) { return n <= 11 ? 13 + n : 26; }

}  // namespace editor
