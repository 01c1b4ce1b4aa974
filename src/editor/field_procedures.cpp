#include "editor/field_procedures.h"

#include <stdexcept>

#include "editor/screen_description.h"

namespace editor {

const std::array<FieldRow, config::kFieldCount> kFieldTable = {{
    {"Text1", KeyClass::FreeText, 2},
    {"Text2", KeyClass::Digits, 3},
    {"Text3", KeyClass::YesNo, 4},
    {"Text4", KeyClass::YesNo, 5},
    {"Text5", KeyClass::YesNo, 6},
    {"Text6", KeyClass::FreeText, 7},
    {"Text7", KeyClass::FreeText, 8},
    {"Text8", KeyClass::Digits, 9},
    {"Text9", KeyClass::FreeText, 10},
    {"Text10", KeyClass::Digits, 11},
    {"Text11", KeyClass::Digits, 12},
    {"Text12", KeyClass::YesNo, 1},
}};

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
constexpr KeyRule kAnyOtherCode = {0, 0, Action::Keep, Action::Discard,
                                   Action::Discard};

// The field number, 1 to 12, of a control index.
int FieldNumber(int control) {
  for (int n = 1; n <= static_cast<int>(config::kFieldCount); ++n) {
    if (TextControl(n) == control) return n;
  }
  throw std::logic_error("not a field of Form1");
}

}  // namespace

std::int16_t FilterKeyCode(KeyClass key_class, std::int16_t key_code) {
  KeyRule rule = kAnyOtherCode;
  for (const KeyRule& candidate : kKeyRules) {
    if (key_code >= candidate.first && key_code <= candidate.last) {
      rule = candidate;
      break;
    }
  }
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

Form1Procedures::Form1Procedures(LoadConfigFn load_config,
                                 SaveConfigFn save_config,
                                 EndProgramFn end_program)
    : load_config_(std::move(load_config)),
      save_config_(std::move(save_config)),
      end_program_(std::move(end_program)) {}

void Form1Procedures::Load(forms::Form& form) {
  const config::ConfigRecord record = load_config_();
  for (int n = 1; n <= static_cast<int>(config::kFieldCount); ++n) {
    form.SetText(TextControl(n), record.Field(static_cast<std::size_t>(n - 1)));
  }
}

void Form1Procedures::GotFocus(forms::Form& form, int control) {
  form.SetSelStart(control, 0);
  form.SetSelLength(control, form.Text(control).size());
}

void Form1Procedures::KeyPress(forms::Form& form, int control,
                               std::int16_t& key_code) {
  const FieldRow& row =
      kFieldTable[static_cast<std::size_t>(FieldNumber(control) - 1)];
  if (key_code == kEnter) {
    key_code = 0;
    form.SetFocus(TextControl(row.successor));
  } else if (key_code == kEscape) {
    save_config_(FieldTexts(form));
    end_program_();
  } else {
    key_code = FilterKeyCode(row.key_class, key_code);
  }
}

config::FieldTexts FieldTexts(const forms::Form& form) {
  config::FieldTexts texts;
  for (int n = 1; n <= static_cast<int>(config::kFieldCount); ++n) {
    texts[static_cast<std::size_t>(n - 1)] = form.Text(TextControl(n));
  }
  return texts;
}

}  // namespace editor
