#include "editor/ask_dialogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_fixture.h"
#include "form_layout.h"
#include "terminal/charset.h"

namespace editor {
namespace {

using terminal::Charset;
using Kind = Answer::Kind;

// What each question says of the example file, as the sysop reads it.
std::string Asked(int n, std::string_view label, std::string_view value,
                  std::string_view rule) {
  return std::to_string(n) + " of 12. " + std::string(label) + " '" +
         std::string(value) + "' (" + std::string(rule) + ")\n> ";
}

const std::string kAskedName =
    Asked(1, "Sysop Name :", "John Smith", "text, up to 30 characters");
const std::string kAskedAreaCode =
    Asked(2, "Your Area Code :", "813", "digits, up to 3");
const std::string kAskedLongDistance =
    Asked(3, "Do You Allow Long Distance? :", "Y", "Y or N");
const std::string kAskedWelcome =
    Asked(4, "Send a WELCOME message to user? :", "Y", "Y or N");
const std::string kSavePrompt = "Save? [y/n] ";
const std::string kKeys =
    "Enter alone keeps the value shown; a value typed replaces it.\n"
    "< alone goes back one question; . alone ends the questions.\n"
    "A line that begins with \\ gives the rest of it as the value: \\. is a "
    "dot, \\ alone an empty value.\n"
    "? alone shows these lines; Ctrl+C leaves without saving.\n";

AskState AskedAt(std::size_t question) {
  AskState state = StartAsking(ExampleRecord());
  state.question = question;
  return state;
}

Answer Line(std::string_view line) { return {Kind::Line, line}; }

TEST(AskDialogue, EachAnswerToAQuestion) {
  const std::string thirty_one(31, 'x');
  const struct {
    std::string_view name;
    std::size_t asked;  // the record field asked
    Answer answer;
    AskStage stage;
    std::size_t next;                 // the record field asked after it
    std::optional<std::string> text;  // the field's text after it, if changed
    std::string said;
  } cases[] = {
      {"Enter keeps", 1, Line(""), AskStage::Asking, 2, std::nullopt,
       kAskedLongDistance},
      {"blanks alone keep too", 0, Line("   "), AskStage::Asking, 1,
       std::nullopt, kAskedAreaCode},
      {"digits", 1, Line("555"), AskStage::Asking, 2, "555",
       kAskedLongDistance},
      {"fewer digits than the width", 1, Line("8"), AskStage::Asking, 2, "8",
       kAskedLongDistance},
      {"y folds to Y", 3, Line("n"), AskStage::Asking, 4, "N",
       Asked(5, "Send a MESSGAGE to Sysop? :", "Y", "Y or N")},
      {"free text with a comma and quotes", 0, Line("Smith, \"J\""),
       AskStage::Asking, 1, "Smith, \"J\"", kAskedAreaCode},
      {"code page 437 glyphs typed in UTF-8", 0, Line("Zoë │"),
       AskStage::Asking, 1, "Zo\x89 \xB3", kAskedAreaCode},
      {"a backslash takes the rest as it stands", 0, Line("\\."),
       AskStage::Asking, 1, ".", kAskedAreaCode},
      {"so a value may be <", 0, Line("\\<"), AskStage::Asking, 1, "<",
       kAskedAreaCode},
      {"or begin with a backslash", 0, Line("\\\\x"), AskStage::Asking, 1,
       "\\x", kAskedAreaCode},
      {"a backslash alone empties free text", 0, Line("\\"), AskStage::Asking,
       1, "", kAskedAreaCode},
      {"a letter among digits", 1, Line("8a1"), AskStage::Asking, 1,
       std::nullopt, "Not taken: it takes digits only.\n" + kAskedAreaCode},
      {"too many digits", 1, Line("8134"), AskStage::Asking, 1, std::nullopt,
       "Not taken: it takes at most 3 digits.\n" + kAskedAreaCode},
      {"an emptied digits field", 1, Line("\\"), AskStage::Asking, 1,
       std::nullopt,
       "Not taken: it takes at least one digit.\n" + kAskedAreaCode},
      {"yes", 2, Line("yes"), AskStage::Asking, 2, std::nullopt,
       "Not taken: it takes Y or N (or y or n).\n" + kAskedLongDistance},
      {"too long", 0, Line(thirty_one), AskStage::Asking, 0, std::nullopt,
       "Not taken: it takes at most 30 characters.\n" + kAskedName},
      {"a control byte", 0, Line("Bo\x01"), AskStage::Asking, 0, std::nullopt,
       "Not taken: it takes only printable characters of code page 437.\n" +
           kAskedName},
      {"a key's sequence typed into the line", 1, Line("\x1b[A"),
       AskStage::Asking, 1, std::nullopt,
       "Not taken: it takes digits only.\n" + kAskedAreaCode},
      {"a line longer than the shell keeps",
       0,
       {Kind::TooLong, "xx"},
       AskStage::Asking,
       0,
       std::nullopt,
       "Not taken: the line is longer than any setting.\n" + kAskedName},
      {"< goes back", 3, Line("<"), AskStage::Asking, 2, std::nullopt,
       kAskedLongDistance},
      {"< at the first question", 0, Line("<"), AskStage::Asking, 0,
       std::nullopt, "This is the first question.\n" + kAskedName},
      {"? lists the keys and asks again", 3, Line("?"), AskStage::Asking, 3,
       std::nullopt, kKeys + kAskedWelcome},
      {". ends the questions", 3, Line("."), AskStage::Confirming, 3,
       std::nullopt, "No setting changed.\n" + kSavePrompt},
      {"so does the end of input",
       3,
       {Kind::End, {}},
       AskStage::Confirming,
       3,
       std::nullopt,
       "No setting changed.\n" + kSavePrompt},
      {"and the twelfth answer", 11, Line("y"), AskStage::Confirming, 11, "Y",
       "1 setting changed:\n"
       "Add Area Code for local Area LD? : 'N' -> 'Y'\n" +
           kSavePrompt},
      {"Ctrl+C leaves",
       5,
       {Kind::Interrupted, {}},
       AskStage::Leave,
       5,
       std::nullopt,
       "Interrupted. Nothing was written.\n"},
  };
  const Charset utf8 = Charset::Utf8();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AskState before = AskedAt(c.asked);
    const AskReply reply = TakeAnswer(before, c.answer, utf8);
    EXPECT_EQ(reply.state.stage, c.stage);
    EXPECT_EQ(reply.state.question, c.next);
    EXPECT_EQ(reply.state.loaded, before.loaded);
    AskState expected = before;
    if (c.text) expected.texts[c.asked] = *c.text;
    EXPECT_EQ(reply.state.texts, expected.texts);
    EXPECT_EQ(reply.said, c.said);
  }
}

TEST(AskDialogue, EachAnswerToSave) {
  AskState confirming = AskedAt(7);
  confirming.stage = AskStage::Confirming;
  confirming.texts[0] = "Ann";
  const std::string asked_days =
      Asked(8, "# of days until expiration :", "30", "digits, up to 3");
  const struct {
    std::string_view name;
    Answer answer;
    AskStage stage;
    std::string said;
  } cases[] = {
      {"y saves", Line("y"), AskStage::Save, ""},
      {"Y too", Line("Y"), AskStage::Save, ""},
      {"n leaves", Line("n"), AskStage::Leave, "Nothing was written.\n"},
      {"N too", Line("N"), AskStage::Leave, "Nothing was written.\n"},
      {"the end of input leaves",
       {Kind::End, {}},
       AskStage::Leave,
       "Nothing was written.\n"},
      {"Ctrl+C leaves",
       {Kind::Interrupted, {}},
       AskStage::Leave,
       "Interrupted. Nothing was written.\n"},
      {"< goes back to the last question", Line("<"), AskStage::Asking,
       asked_days},
      {"? tells the answers", Line("?"), AskStage::Confirming,
       "y saves the values listed; n leaves and writes nothing; < goes back "
       "to the questions.\n" +
           kSavePrompt},
      {"anything else asks again", Line("yes"), AskStage::Confirming,
       "Answer y or n.\n" + kSavePrompt},
      {"so does an overlong line",
       {Kind::TooLong, "y"},
       AskStage::Confirming,
       "Answer y or n.\n" + kSavePrompt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AskReply reply = TakeAnswer(confirming, c.answer, Charset::Utf8());
    EXPECT_EQ(reply.state.stage, c.stage);
    EXPECT_EQ(reply.state.texts, confirming.texts);
    EXPECT_EQ(reply.state.question, 7u);
    EXPECT_EQ(reply.said, c.said);
  }
}

TEST(AskDialogue, TheSummaryListsWhatTheSaveWouldWriteOtherwise) {
  AskState state = AskedAt(4);
  state.texts[0] = "Zo\x89";
  state.texts[2] = "N";
  // Only the blank that pads the loaded value differs: written, so shown.
  state.texts[7] = "30";
  // The save trims a free-text field: the same bytes, no change.
  state.texts[5] = "  10  ";
  const std::string summary =
      "3 settings changed:\n"
      "Sysop Name : 'John Smith' -> 'Zo%s'\n"
      "Do You Allow Long Distance? : 'Y' -> 'N'\n"
      "# of days until expiration : '30 ' -> '30'\n"
      "Save? [y/n] ";
  const auto with = [&](std::string_view glyph) {
    std::string text = summary;
    return text.replace(text.find("%s"), 2, glyph);
  };
  EXPECT_EQ(TakeAnswer(state, Line("."), Charset::Utf8()).said, with("ë"));
  EXPECT_EQ(TakeAnswer(state, Line("."), Charset::Ascii()).said, with("?"));
}

TEST(AskDialogue, ValuesAreShownAsPrintShowsThemWithoutControlBytes) {
  config::ConfigRecord record = ExampleRecord();
  record.AreaCode = "8\x01 ";
  record.SysopName = config::FitToWidth("a\x1b[2J\x9b", 30);
  AskState state = StartAsking(record);
  EXPECT_EQ(
      Greeting(state, "board/\x1b]0;x\x07/CALLBACK.CFG", Charset::Utf8(), true),
      "The 12 settings of 'board/\\x1B]0;x\\x07/CALLBACK.CFG', one at a "
      "time. Enter keeps a value; ? lists the keys.\n" +
          Asked(1, "Sysop Name :", "a←[2J¢", "text, up to 30 characters"));
  EXPECT_EQ(TakeAnswer(state, Line(""), Charset::Utf8()).said,
            Asked(2, "Your Area Code :", "8☺", "digits, up to 3"));
  state.question = 9;
  EXPECT_EQ(TakeAnswer(state, Line("<"), Charset::Utf8()).said,
            Asked(9, "New upgraded Security Level :", "20",
                  "text, up to 30 characters"));
  EXPECT_EQ(
      TakeAnswer(state, Line(""), Charset::Utf8()).said,
      Asked(11, "Minutes to add to users time :", "30", "digits, up to 3"));
  state.question = 8;
  EXPECT_EQ(TakeAnswer(state, Line(""), Charset::Utf8()).said,
            Asked(10, "# of attemps to call user? :", "3", "one digit"));
}

TEST(AskDialogue, QuestionsAreTheFormsLabelsInFileOrder) {
  AskState state = StartAsking(ExampleRecord());
  for (std::size_t i = 0; i + 1 < config::kFieldCount; ++i) {
    const AskReply reply = TakeAnswer(state, Line(""), Charset::Utf8());
    // Row i + 1 of the layout's labels is the one beside Text<i + 1>.
    const std::string label = kLayoutLabels[i + 2].caption;
    SCOPED_TRACE(label);
    EXPECT_EQ(
        reply.said.find(std::to_string(i + 2) + " of 12. " + label + " '"), 0u);
    state = reply.state;
  }
}

// The texts the answers leave are those the form holds once the same
// characters are typed into the same fields: what Escape saves.
TEST(AskDialogue, TheTextsAreWhatTheFormSavesWithTheSameTyping) {
  config::ConfigRecord loaded = ExampleRecord();
  loaded.AreaCode = "81 ";
  AskState state = StartAsking(loaded);
  // Refused answers and a step back on the way.
  const char* const answers[] = {"Zoë, \"Jr\"", "", "n", "x", "y", "<", "", "",
                                 "\\",          "", "",  "",  "7", "5", "Y"};
  for (const char* answer : answers) {
    ASSERT_EQ(state.stage, AskStage::Asking) << answer;
    state = TakeAnswer(state, Line(answer), Charset::Utf8()).state;
  }
  ASSERT_EQ(state.stage, AskStage::Confirming);
  ASSERT_EQ(TakeAnswer(state, Line("y"), Charset::Utf8()).state.stage,
            AskStage::Save);

  ScriptedForm1 run(loaded);
  const struct {
    int field;
    std::string typed;  // as the terminal's decoder hands the bytes on
  } typing[] = {{1, "Zo\x89, \"Jr\""},
                {3, "n"},
                {4, "y"},
                {6, ""},
                {10, "7"},
                {11, "5"},
                {12, "Y"}};
  for (const auto& entry : typing) run.TypeInto(entry.field, entry.typed);
  EXPECT_THROW(run.form.HandleKey({terminal::Key::Escape, 27}), ScriptedEnd);
  ASSERT_TRUE(run.saved.has_value());
  EXPECT_EQ(state.texts, *run.saved);
}

}  // namespace
}  // namespace editor
