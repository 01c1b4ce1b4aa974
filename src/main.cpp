#include <algorithm>
#include <string_view>
#include <vector>

#include "editor/command_line.h"
#include "editor/commands.h"
#include "editor/diagnostic.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1),
                                                argv + argc);
  return editor::RunCommand(
      editor::ParseCommandLine(arguments, editor::LocaleIsUtf8()));
}
