// The values --set gives the fields, held to the rules the form's keys
// keep: what the key-press procedure of the field and the editing let a
// user type, at most as long as the record keeps.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/config_record.h"
#include "terminal/charset.h"

namespace editor {

struct CheckedValue {
  // The field's text, in code page 437, when the value is taken.
  std::optional<std::string> text;
  // Else the rule it breaks, as "takes digits only".
  std::string refusal;
};

// value, in the locale's set charset, for record field i (0 to 11). Each
// character is read as the form reads it typed and goes through the field's
// key-press procedure: a free-text field takes the characters code page 437
// has that are no control picture, a digits field digits, a yes/no field
// one Y, y, N or n (written upper case). A value longer than the record's
// width is refused, since the verifier would read only its start; a
// free-text value is measured as the save writes it, without its leading
// and trailing spaces. Only a free-text field may be left empty, as
// Backspace leaves it; the other fields' keys never empty them.
CheckedValue CheckValue(std::size_t record_field, std::string_view value,
                        const terminal::Charset& charset);

// What a list of --set NAME=VALUE gives the fields.
struct Assignments {
  std::array<std::optional<std::string>, config::kFieldCount> texts;
  // The first fault found, a line without the program's name; empty when
  // every assignment is taken.
  std::string error;
};

// Checks every assignment: NAME as FindSetting takes it, named once; VALUE
// as CheckValue takes it. utf8 as for Quoted, in the diagnostics.
Assignments ReadAssignments(std::span<const std::string> given,
                            const terminal::Charset& charset, bool utf8);

// The texts of Text1 to Text12 once the assigned ones are typed over the
// loaded values: what Escape would save.
config::FieldTexts AssignedTexts(const config::ConfigRecord& loaded,
                                 const Assignments& assignments);

}  // namespace editor
