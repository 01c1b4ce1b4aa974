// The build's maker of the shell completion scripts: run when the program
// is built, linked against the program's own tables, so that the scripts
// never keep a list of their own.
//   make-completions bash|zsh   writes the script on standard output
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "editor/command_line.h"
#include "editor/shell_completion.h"

int main(int argc, char** argv) {
  const std::string_view shell = argc == 2 ? argv[1] : "";
  if (shell != "bash" && shell != "zsh") {
    std::fputs("usage: make-completions bash|zsh\n", stderr);
    return 2;
  }
  try {
    const std::string script =
        shell == "bash" ? editor::BashCompletion(editor::OptionTable())
                        : editor::ZshCompletion(editor::OptionTable());
    if (std::fwrite(script.data(), 1, script.size(), stdout) != script.size() ||
        std::fflush(stdout) != 0) {
      std::perror("make-completions");
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-completions: %s\n", error.what());
    return 1;
  }
  return 0;
}
