// --ask: the twelve settings asked one after another in file order, each
// answered by a line, then the changes listed and "Save? [y/n]". Each
// answer is taken by the rules of the form's field (CheckValue), and what
// is said is plain printable text and line ends in the locale's character
// set, for a speech synthesizer, a braille display or a line terminal. Pure:
// the shell (ask_command) reads the lines and writes what is said.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_record.h"
#include "terminal/charset.h"

namespace editor {

enum class AskStage : std::uint8_t {
  Asking,      // a setting's question waits for its answer
  Confirming,  // "Save? [y/n]" waits
  Save,        // answered y: the texts are to be saved
  Leave,       // answered n, the input ended there, or Ctrl+C: nothing saved
};

struct AskState {
  config::FieldTexts loaded;  // the texts the load gave Text1 to Text12
  // As the answers leave them: the texts Escape would save.
  config::FieldTexts texts;
  std::size_t question = 0;  // the record field asked, or asked last
  AskStage stage = AskStage::Asking;

  friend bool operator==(const AskState&, const AskState&) = default;
};

// What came for the question or the prompt.
struct Answer {
  enum class Kind : std::uint8_t {
    Line,         // a line, without its line end
    TooLong,      // a line longer than the shell keeps
    End,          // the end of input
    Interrupted,  // Ctrl+C
  };
  Kind kind = Kind::Line;
  std::string_view line;  // Line: in the locale's character set
};

// What an answer leads to, and what is said to it, up to and including the
// next prompt.
struct AskReply {
  AskState state;
  std::string said;
};

// The state once the file is loaded: the first question asked.
AskState StartAsking(const config::ConfigRecord& loaded);

// What is said before the first answer: which file, how to answer, and the
// first question. path as Quoted names it, spelt with utf8.
std::string Greeting(const AskState& state, std::string_view path,
                     const terminal::Charset& charset, bool utf8);

// Pre: state.stage is Asking or Confirming. charset: the locale's, in which
// answers are typed and values shown.
AskReply TakeAnswer(const AskState& state, const Answer& answer,
                    const terminal::Charset& charset);

// Said once the save that y asked for is done: the file written, or found
// to hold those bytes already and left untouched.
inline constexpr std::string_view kSavedLine = "Saved.\n";
inline constexpr std::string_view kUnchangedLine =
    "The file holds these values already; nothing was written.\n";

}  // namespace editor
