// The twelve settings of CALLBACK.CFG, in file order, at their fixed widths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace config {

inline constexpr std::size_t kFieldCount = 12;

// What a setting holds, and so which keys its field takes: any text, digits
// only, or a yes/no answer. The verifier reads the same kinds; the file
// stores all three as text.
enum class KeyClass : std::uint8_t { FreeText, Digits, YesNo };

struct FieldSpec {
  std::string_view name;  // the record field's name, e.g. "SysopName"
  std::size_t width;      // characters the record keeps
  bool trimmed_on_save;   // the four free-text fields lose their blanks
  // What the command line calls it, after the label beside its field.
  std::string_view setting;
  KeyClass key_class;
};

// Row n of this table is line n of the file and field Text<n> of the form.
inline constexpr std::array<FieldSpec, kFieldCount> kFields = {{
    {"SysopName", 30, true, "sysop-name", KeyClass::FreeText},
    {"AreaCode", 3, false, "area-code", KeyClass::Digits},
    {"AllowLongDistance", 1, false, "allow-long-distance", KeyClass::YesNo},
    {"SendWelcome", 1, false, "send-welcome", KeyClass::YesNo},
    {"SendSysopMessage", 1, false, "send-sysop-message", KeyClass::YesNo},
    {"NewUserLevel", 30, true, "new-user-level", KeyClass::FreeText},
    {"SysopLevel", 30, true, "sysop-level", KeyClass::FreeText},
    {"DaysToExpire", 3, false, "days-to-expire", KeyClass::Digits},
    {"UpgradedLevel", 30, true, "upgraded-level", KeyClass::FreeText},
    {"CallAttempts", 1, false, "call-attempts", KeyClass::Digits},
    {"MinutesToAdd", 3, false, "minutes-to-add", KeyClass::Digits},
    {"AddAreaCodeLocalLD", 1, false, "add-area-code-local-ld", KeyClass::YesNo},
}};

// Each member always holds exactly its width in characters.
struct ConfigRecord {
  std::string SysopName;
  std::string AreaCode;
  std::string AllowLongDistance;
  std::string SendWelcome;
  std::string SendSysopMessage;
  std::string NewUserLevel;
  std::string SysopLevel;
  std::string DaysToExpire;
  std::string UpgradedLevel;
  std::string CallAttempts;
  std::string MinutesToAdd;
  std::string AddAreaCodeLocalLD;

  // The member of row index (0 to 11), in file order.
  std::string& Field(std::size_t index);
  const std::string& Field(std::size_t index) const;
};

// The first min(value length, width) bytes of value, filled up with spaces
// on the right to exactly width.
std::string FitToWidth(std::string_view value, std::size_t width);

// The current texts of Text1 to Text12, which the save writes.
using FieldTexts = std::array<std::string, kFieldCount>;

}  // namespace config
