#include "editor/ask_command.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "config/config_file.h"
#include "editor/ask_dialogue.h"
#include "editor/board_path.h"
#include "editor/diagnostic.h"
#include "editor/error_report.h"
#include "editor/exit_status.h"
#include "editor/typed_lines.h"
#include "terminal/output_options.h"
#include "terminal/tty.h"

namespace editor {
namespace {

enum class Io { Done, Failed, Interrupted };

// All of text on standard output. Each write waits until it can go, so that
// Ctrl+C ends also a write that a stopped terminal (Ctrl+S) holds up.
Io Say(std::string_view text) {
  while (!text.empty()) {
    if (!terminal::WaitFor(STDOUT_FILENO, terminal::Direction::Output)) {
      return Io::Interrupted;
    }
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Io::Failed;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return Io::Done;
}

// The next answer from standard input; Interrupted for any signal that ends
// the run.
Answer::Kind NextLine(TypedLines& lines, TypedLine& line) {
  bool ended = false;
  for (;;) {
    if (std::optional<TypedLine> next = lines.Next(ended)) {
      line = std::move(*next);
      return line.too_long ? Answer::Kind::TooLong : Answer::Kind::Line;
    }
    if (ended) return Answer::Kind::End;
    if (!terminal::WaitFor(STDIN_FILENO, terminal::Direction::Input)) {
      return Answer::Kind::Interrupted;
    }
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A read that fails (standard input closed) ends the input as well.
    if (got <= 0) {
      ended = true;
    } else {
      lines.Add({buffer, static_cast<std::size_t>(got)});
    }
  }
}

void ComplainOfWrite() {
  Complain(std::string("write error: ") + std::strerror(errno));
}

// The last words, once what happens to the file is decided: a write that
// fails now changes nothing on disk, nor the exit status.
void SayLast(std::string_view text) {
  if (Say(text) == Io::Failed) ComplainOfWrite();
}

}  // namespace

int AskCommand(const CommandLine& line) {
  terminal::InstallLineSignalHandlers();
  const std::string path = ConfigPathFor(line.path);
  const terminal::Charset charset =
      terminal::CodesetCharset(terminal::LocaleCodeset());
  const Console console = CheckConsole();
  // On a terminal that echoes what is typed, the line end typed ends the
  // prompt's line; elsewhere the answer is unseen and a line end is said.
  const bool echoed = console.input && console.output;
  int signal_number = 0;
  const auto ask = [&] {
    config::ConfigFile file(path);
    AskState state = StartAsking(file.Load());
    std::string said = Greeting(state, path, charset, LocaleIsUtf8());
    TypedLines lines;
    while (state.stage == AskStage::Asking ||
           state.stage == AskStage::Confirming) {
      const Io io = Say(said);
      if (io == Io::Failed) {
        ComplainOfWrite();
        return kExitError;
      }
      TypedLine typed;
      Answer answer{Answer::Kind::Interrupted, {}};
      if (io == Io::Done) answer.kind = NextLine(lines, typed);
      if (answer.kind == Answer::Kind::Interrupted) {
        signal_number = terminal::TakeSignals().terminate;
        if (signal_number != SIGINT) return kExitError;
      }
      answer.line = typed.text;
      AskReply reply = TakeAnswer(state, answer, charset);
      state = std::move(reply.state);
      const bool line_typed = answer.kind == Answer::Kind::Line ||
                              answer.kind == Answer::Kind::TooLong;
      said.clear();
      if (!echoed || !line_typed) said += '\n';
      said += reply.said;
    }
    if (state.stage == AskStage::Leave) {
      SayLast(said);
      return kExitLeftWithoutSaving;
    }
    // SIGINT, blocked outside the waits, is held off until the save is
    // done: the file is never left half written.
    const config::SaveOutcome outcome = file.SaveConfig(state.texts);
    SayLast(said + std::string(outcome == config::SaveOutcome::Written
                                   ? kSavedLine
                                   : kUnchangedLine));
    return kExitSuccess;
  };
  // Answered by a person at the console, as the form is: its report.
  const int status = ReportingErrors(path, ask, ReportTo::Console);
  if (signal_number != 0 && signal_number != SIGINT) {
    terminal::EndBySignal(signal_number);
  }
  return status;
}

}  // namespace editor
