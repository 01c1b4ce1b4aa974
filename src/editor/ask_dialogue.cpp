#include "editor/ask_dialogue.h"

#include <string>

#include "config/config_writer.h"
#include "editor/diagnostic.h"
#include "editor/field_procedures.h"
#include "editor/printed_settings.h"
#include "editor/screen_description.h"
#include "editor/setting_value.h"

namespace editor {
namespace {

using Kind = Answer::Kind;

constexpr std::string_view kPrompt = "> ";
constexpr std::string_view kSavePrompt = "Save? [y/n] ";

constexpr std::string_view kKeys =
    "Enter alone keeps the value shown; a value typed replaces it.\n"
    "< alone goes back one question; . alone ends the questions.\n"
    "A line that begins with \\ gives the rest of it as the value: \\. is a "
    "dot, \\ alone an empty value.\n"
    "? alone shows these lines; Ctrl+C leaves without saving.\n";

constexpr std::string_view kSaveKeys =
    "y saves the values listed; n leaves and writes nothing; < goes back to "
    "the questions.\n";

constexpr std::string_view kNothingWritten = "Nothing was written.\n";

std::string_view Label(std::size_t field) {
  return LabelBeside(FieldControl(field));
}

// The rule of the field, in words.
std::string Rule(std::size_t field) {
  const config::FieldSpec& spec = config::kFields[field];
  const std::string width = std::to_string(spec.width);
  switch (spec.key_class) {
    case KeyClass::Digits:
      return spec.width == 1 ? "one digit" : "digits, up to " + width;
    case KeyClass::YesNo:
      return "Y or N";
    case KeyClass::FreeText:
      break;
  }
  return "text, up to " + width + " characters";
}

std::string Quote(std::string_view shown) {
  std::string quoted(1, '\'');
  quoted += shown;
  quoted += '\'';
  return quoted;
}

std::string Question(const AskState& state, const terminal::Charset& charset) {
  const std::size_t field = state.question;
  return std::to_string(field + 1) + " of " +
         std::to_string(config::kFieldCount) + ". " +
         std::string(Label(field)) + " " +
         Quote(ShownText(state.texts[field], charset)) + " (" + Rule(field) +
         ")\n" + std::string(kPrompt);
}

std::string EveryGlyph(std::string_view text,
                       const terminal::Charset& charset) {
  std::string shown;
  for (const char byte : text) {
    charset.Append(shown, static_cast<std::uint8_t>(byte));
  }
  return shown;
}

// One line for each field whose save would write other bytes than the
// loaded text's.
std::string Summary(const AskState& state, const terminal::Charset& charset) {
  std::string lines;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    const std::string& old_text = state.loaded[i];
    const std::string& new_text = state.texts[i];
    if (config::EncodeLine(i, old_text) == config::EncodeLine(i, new_text)) {
      continue;
    }
    ++changed;
    std::string shown_old = ShownText(old_text, charset);
    std::string shown_new = ShownText(new_text, charset);
    // Only the blanks that pad a value differ, and they are written: shown,
    // so that the line does not read as no change.
    if (shown_old == shown_new) {
      shown_old = EveryGlyph(old_text, charset);
      shown_new = EveryGlyph(new_text, charset);
    }
    lines += std::string(Label(i)) + " " + Quote(shown_old) + " -> " +
             Quote(shown_new) + "\n";
  }
  if (changed == 0) return "No setting changed.\n";
  return std::to_string(changed) +
         (changed == 1 ? " setting changed:\n" : " settings changed:\n") +
         lines;
}

AskReply Confirm(AskState state, const terminal::Charset& charset) {
  state.stage = AskStage::Confirming;
  std::string said = Summary(state, charset) + std::string(kSavePrompt);
  return {std::move(state), std::move(said)};
}

AskReply Ask(AskState state, std::string said,
             const terminal::Charset& charset) {
  said += Question(state, charset);
  return {std::move(state), std::move(said)};
}

AskReply Leave(AskState state, std::string_view said) {
  state.stage = AskStage::Leave;
  return {std::move(state), std::string(said)};
}

bool OnlyBlanks(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

AskReply AnswerQuestion(AskState state, std::string_view line,
                        const terminal::Charset& charset) {
  if (line == "<") {
    if (state.question == 0) {
      return Ask(std::move(state), "This is the first question.\n", charset);
    }
    --state.question;
    return Ask(std::move(state), "", charset);
  }
  if (line == "?") return Ask(std::move(state), std::string(kKeys), charset);
  if (line == ".") return Confirm(std::move(state), charset);
  // Blanks alone would empty a free-text field, as its save trims them,
  // and no other field takes them: taken as Enter, as what a stray space
  // most likely was; "\" empties the field on purpose.
  if (!OnlyBlanks(line)) {
    const std::string_view value =
        line.starts_with('\\') ? line.substr(1) : line;
    CheckedValue checked = CheckValue(state.question, value, charset);
    if (!checked.text) {
      return Ask(std::move(state), "Not taken: it " + checked.refusal + ".\n",
                 charset);
    }
    state.texts[state.question] = std::move(*checked.text);
  }
  if (state.question + 1 == config::kFieldCount) {
    return Confirm(std::move(state), charset);
  }
  ++state.question;
  return Ask(std::move(state), "", charset);
}

AskReply AnswerSave(AskState state, std::string_view line) {
  if (line == "y" || line == "Y") {
    state.stage = AskStage::Save;
    return {std::move(state), ""};
  }
  if (line == "n" || line == "N") {
    return Leave(std::move(state), kNothingWritten);
  }
  std::string said = line == "?" ? std::string(kSaveKeys) : "Answer y or n.\n";
  return {std::move(state), said + std::string(kSavePrompt)};
}

}  // namespace

AskState StartAsking(const config::ConfigRecord& loaded) {
  AskState state;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    state.loaded[i] = loaded.Field(i);
  }
  state.texts = state.loaded;
  return state;
}

std::string Greeting(const AskState& state, std::string_view path,
                     const terminal::Charset& charset, bool utf8) {
  return "The " + std::to_string(config::kFieldCount) + " settings of " +
         Quoted(path, utf8) +
         ", one at a time. Enter keeps a value; ? lists the keys.\n" +
         Question(state, charset);
}

AskReply TakeAnswer(const AskState& state, const Answer& answer,
                    const terminal::Charset& charset) {
  if (answer.kind == Kind::Interrupted) {
    return Leave(state, "Interrupted. Nothing was written.\n");
  }
  if (state.stage == AskStage::Confirming) {
    if (answer.kind == Kind::End) return Leave(state, kNothingWritten);
    if (answer.kind == Kind::TooLong) return AnswerSave(state, "");
    if (answer.line == "<") {
      AskState back = state;
      back.stage = AskStage::Asking;
      return Ask(std::move(back), "", charset);
    }
    return AnswerSave(state, answer.line);
  }
  switch (answer.kind) {
    case Kind::End:
      return Confirm(state, charset);
    case Kind::TooLong:
      return Ask(state, "Not taken: the line is longer than any setting.\n",
                 charset);
    case Kind::Line:
    case Kind::Interrupted:
      break;
  }
  return AnswerQuestion(state, answer.line, charset);
}

}  // namespace editor
