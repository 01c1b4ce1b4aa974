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
#include <vector>

#include "config/config_record.h"
#include "terminal/charset.h"
#include "terminal/input_decoder.h"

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

// The decoding the form's keyboard gets in charset: typed bytes as the
// terminal of that set sends them. Pre: charset outlives the context.
terminal::DecodeContext TypingIn(const terminal::Charset& charset);

// One NAME=VALUE, from --set or a line of --set-from.
struct GivenValue {
  std::string name;
  std::string value;
  std::size_t line = 0;  // its line in --set-from's text; 0: from --set
  // From JSON: the value is UTF-8, whatever the locale's set.
  bool json = false;

  friend bool operator==(const GivenValue&, const GivenValue&) = default;
};

struct GivenValues {
  std::vector<GivenValue> values;
  std::string error;  // the first fault, as Assignments::error
};

// Each --set NAME=VALUE as given, split at its first '='.
GivenValues SetOptionValues(std::span<const std::string> assignments,
                            bool utf8);

// What the given values give the fields.
struct Assignments {
  std::array<std::optional<std::string>, config::kFieldCount> texts;
  // The first fault found, a line without the program's name; empty when
  // every value is taken.
  std::string error;
};

// Checks every value: NAME as FindSetting takes it, named once; VALUE as
// CheckValue takes it in charset (a JSON value in UTF-8). utf8 as for
// Quoted, in the diagnostics; source names --set-from's text in them.
Assignments ReadAssignments(std::span<const GivenValue> given,
                            const terminal::Charset& charset, bool utf8,
                            std::string_view source);

// The texts of Text1 to Text12 once the assigned ones are typed over the
// loaded values: what Escape would save.
config::FieldTexts AssignedTexts(const config::ConfigRecord& loaded,
                                 const Assignments& assignments);

}  // namespace editor
