#include "editor/setting_value.h"

#include <utility>

#include "editor/diagnostic.h"
#include "editor/field_procedures.h"
#include "editor/setting_names.h"
#include "terminal/input_decoder.h"

namespace editor {
namespace {

// A typed character that the editing inserts. The decoder makes a control
// byte or a key's sequence another key, or a character with Ctrl or Alt,
// and a character code page 437 lacks kUntypeable: none of them is text.
bool Insertable(const terminal::InputEvent& event) {
  return event.kind == terminal::InputEvent::Kind::Key &&
         event.key.key == terminal::Key::Character && event.key.mods == 0 &&
         event.key.code >= 0x20 && event.key.code <= 0xFF;
}

std::string_view CharacterRule(KeyClass key_class) {
  switch (key_class) {
    case KeyClass::Digits:
      return "takes digits only";
    case KeyClass::YesNo:
      return "takes Y or N (or y or n)";
    case KeyClass::FreeText:
      break;
  }
  return "takes only printable characters of code page 437";
}

// The typed characters through the field's key-press procedure, as the
// field's text; nullopt where one is refused.
std::optional<std::string> TypedText(KeyClass key_class, std::string_view value,
                                     const terminal::Charset& charset) {
  const terminal::DecodeContext typing = TypingIn(charset);
  std::string text;
  while (!value.empty()) {
    const terminal::Decoded decoded =
        terminal::Decode(value, typing, /*ended=*/true);
    value.remove_prefix(decoded.used);
    if (!Insertable(decoded.event)) return std::nullopt;
    const std::int16_t code = FilterKeyCode(
        key_class, static_cast<std::int16_t>(decoded.event.key.code));
    if (code == 0) return std::nullopt;
    text += static_cast<char>(code);
  }
  return text;
}

// Length without the outer spaces; inner ones count. For "  ab c " first is 2 and the last
// non-space is at 5, giving 4. Text of spaces alone gives 0 before the subtraction could use npos.
std::size_t SavedLength(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  return text.find_last_not_of(' ') - first + 1;
}

CheckedValue Refused(std::string refusal) {
  return {std::nullopt, std::move(refusal)};
}

std::string AtMost(std::size_t width, std::string_view unit) {
  return "takes at most " + std::to_string(width) + " " + std::string(unit) +
         (width == 1 ? "" : "s");
}

}  // namespace

terminal::DecodeContext TypingIn(const terminal::Charset& charset) {
  terminal::DecodeContext typing;
  typing.utf8 = charset.utf8();
  typing.upper_half = charset.upper_half();
  typing.multibyte = charset.multibyte() ? &charset : nullptr;
  return typing;
}

// record_field indexes the table unchecked, so it must be below config::kFieldCount. Characters
// are judged before length: "12x45" for a digits field of width 2 is refused for the x, not for
// its size.
CheckedValue CheckValue(std::size_t record_field, std::string_view value,
                        const terminal::Charset& charset) {
  const KeyClass key_class = config::kFields[record_field].key_class;
  const std::size_t width = config::kFields[record_field].width;
  std::optional<std::string> text = TypedText(key_class, value, charset);
  if (!text) return Refused(std::string(CharacterRule(key_class)));
  switch (key_class) {
    case KeyClass::YesNo:
      // The filter judges single characters, so an empty value or "YN" gets past it and is stopped
      // here.
      if (text->size() != 1) {
        return Refused(std::string(CharacterRule(key_class)));
      }
      break;
    case KeyClass::Digits:
      if (text->empty()) return Refused("takes at least one digit");
      if (text->size() > width) {
        return Refused(AtMost(width, "digit"));
      }
      break;
    case KeyClass::FreeText:
      // Only the measuring ignores the outer spaces; the text is returned with them. With a width
      // of 3, " abc " is taken as five characters.
      if (SavedLength(*text) > width) {
        return Refused(AtMost(width, "character"));
      }
      break;
  }
  return {std::move(text), {}};
}

GivenValues SetOptionValues(std::span<const std::string> assignments,
                            bool utf8) {
  GivenValues given;
  for (const std::string& assignment : assignments) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
      given.error = "--set takes NAME=VALUE, not " + Quoted(assignment, utf8);
      return given;
    }
    given.values.push_back(
        {assignment.substr(0, equals), assignment.substr(equals + 1)});
  }
  return given;
}

Assignments ReadAssignments(std::span<const GivenValue> given,
                            const terminal::Charset& charset, bool utf8,
                            std::string_view source) {
  Assignments assignments;
  // The given value that named each field, for a second one.
  std::array<const GivenValue*, config::kFieldCount> named_by{};
  const auto refuse = [&](const GivenValue& value, std::string fault) {
    assignments.error = value.line == 0
                            ? std::move(fault)
                            : std::string(source) + ", line " +
                                  std::to_string(value.line) + ": " + fault;
    return assignments;
  };
  for (const GivenValue& value : given) {
    const std::optional<std::size_t> field = FindSetting(value.name);
    if (!field) return refuse(value, UnknownSetting(value.name, utf8));
    const std::string_view setting = config::kFields[*field].setting;
    if (const GivenValue* first = named_by[*field]) {
      return refuse(
          value,
          std::string(setting) + " is given twice, first " +
              (first->line == 0 ? std::string("by --set")
                                : "on line " + std::to_string(first->line)));
    }
    named_by[*field] = &value;
    CheckedValue checked = CheckValue(
        *field, value.value, value.json ? terminal::Charset::Utf8() : charset);
    if (!checked.text) {
      return refuse(value, std::string(setting) + " " + checked.refusal + ": " +
                               Quoted(value.value, utf8));
    }
    assignments.texts[*field] = std::move(checked.text);
  }
  return assignments;
}

config::FieldTexts AssignedTexts(const config::ConfigRecord& loaded,
                                 const Assignments& assignments) {
  config::FieldTexts texts;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    // An assigned empty text replaces the loaded one; only a field with no assignment falls back
    // to the record.
    texts[i] = assignments.texts[i].value_or(loaded.Field(i));
  }
  return texts;
}

}  // namespace editor
