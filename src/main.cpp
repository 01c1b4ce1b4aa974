#include "editor/program.h"
#include "terminal/tty.h"

int main() {
  const editor::RunOutcome outcome = editor::Run();
  if (outcome.signal != 0) terminal::EndBySignal(outcome.signal);
  return outcome.exit_code;
}
