/*
 * Ties the form's twelve text fields to the config record and decides what each key does in them.
 * Load copies the record's fields into the controls and CurrentFieldTexts gathers them again for
 * the save; both go through the same table of names, so its order decides which value belongs to
 * which control. KeyPress deals with Enter and Escape itself and passes every other code to
 * FilterKeyCode, with the key class of the setting that the control shows.
 */
#include "editor/field_procedures.h"

#include <stdexcept>
#include <string>

namespace editor {

namespace {

constexpr std::int16_t kEnter = 13;
constexpr std::int16_t kEscape = 27;

enum class Action : std::uint8_t { Keep, Discard, Yes, No };

struct KeyRule {
  std::int16_t first, last;
  Action free_text, digits, yes_no;
};

constexpr KeyRule kKeyRules[] = {
    {'0', '9', Action::Keep, Action::Keep, Action::Discard},
    {'Y', 'Y', Action::Keep, Action::Discard, Action::Yes},
    {'y', 'y', Action::Keep, Action::Discard, Action::Yes},
    {'N', 'N', Action::Keep, Action::Discard, Action::No},
    {'n', 'n', Action::Keep, Action::Discard, Action::No},
};
// Used when no row above matches, so its own range is never compared. Free text therefore keeps
// every code, while the other two classes take just what the rows name.
constexpr KeyRule kAnyOtherCode = {0, 0, Action::Keep, Action::Discard,
                                   Action::Discard};

// The record's binding: the field that shows each record field, in file
// order. Each field takes the keys of its record field's key class
// (config::kFields); its Enter successor is in kForm1.
constexpr std::string_view kFieldNames[config::kFieldCount] = {
    "Text1", "Text2", "Text3", "Text4",  "Text5",  "Text6",
    "Text7", "Text8", "Text9", "Text10", "Text11", "Text12",
};

}  // namespace

int FieldControl(std::size_t record_field) {
  return ControlIndex(kFieldNames[record_field]);
}

KeyClass FieldKeyClass(int control) {
  // By the control's own name: this runs for every key and every pasted
  // byte, and looking up each field's control would search the form's table
  // twelve times.
  const std::string_view name =
      kForm1.at(static_cast<std::size_t>(control)).name;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    if (kFieldNames[i] == name) return config::kFields[i].key_class;
  }
  // Form1 itself and its labels end up here, since they are not in the table of field names.
  throw std::logic_error("control " + std::to_string(control) +
                         " shows no setting");
}

std::int16_t FilterKeyCode(KeyClass key_class, std::int16_t key_code) {
  KeyRule rule = kAnyOtherCode;
  for (const KeyRule& candidate : kKeyRules) {
    // Both ends belong to the range. 'y' in a yes/no field comes back as 'Y', in a digits field as
    // 0, and in free text unchanged.
    if (key_code >= candidate.first && key_code <= candidate.last) {
      rule = candidate;
      break;
    }
  }
  // A class that is neither FreeText nor Digits is treated as yes/no.
  const Action action = key_class == KeyClass::FreeText ? rule.free_text
                        : key_class == KeyClass::Digits ? rule.digits
                                                        : rule.yes_no;
  switch (action) {
    case Action::Keep:
      return key_code;
    case Action::Yes:
      return 'Y';
    case Action::No:
      return 'N';
    case Action::Discard:
      break;
  }
  return 0;
}

// Only save_config may be empty, as KeyPress tests it before the call. The other two are called
// untested, and an empty std::function throws std::bad_function_call.
Form1Procedures::Form1Procedures(LoadConfigFn load_config,
                                 SaveConfigFn save_config,
                                 EndProgramFn end_program)
    : load_config_(std::move(load_config)),
      save_config_(std::move(save_config)),
      end_program_(std::move(end_program)) {}

void Form1Procedures::Load(forms::Form& form) {
  // Loaded whole before the first SetText, so a load that throws leaves the texts of the form as
  // they were.
  const config::ConfigRecord record = load_config_();
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    form.SetText(FieldControl(i), record.Field(i));
  }
}

void Form1Procedures::GotFocus(forms::Form& form, int control) {
  form.SetSelStart(control, 0);
  // With the start at 0 this selects the whole text; an empty field gets a selection of length 0.
  form.SetSelLength(control, form.Text(control).size());
}

void Form1Procedures::KeyPress(forms::Form& form, int control,
                               std::int16_t& key_code) {
  const ScreenRow& field = kForm1.at(static_cast<std::size_t>(control));
  if (key_code == kEnter) {
    // Cleared through the reference, so the caller gets 0 back instead of 13. The successor of
    // Text12 is Text1, so Enter goes round.
    key_code = 0;
    form.SetFocus(ControlIndex(field.successor));
  } else if (key_code == kEscape) {
    // The save has to come first, because end_program_ does not return. If the save throws, the
    // run is not ended here and the exception passes to the caller.
    if (save_config_) save_config_(CurrentFieldTexts(form));
    end_program_();
  } else {
    key_code = FilterKeyCode(FieldKeyClass(control), key_code);
  }
}

config::FieldTexts CurrentFieldTexts(const forms::Form& form) {
  config::FieldTexts texts;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    texts[i] = form.Text(FieldControl(i));
  }
  return texts;
}

}  // namespace editor
