#include "editor/command_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/diagnostic.h"
#include "editor/exit_status.h"

namespace editor {

int PrintOut(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    Complain(std::string("write error: ") + std::strerror(errno));
    return kExitError;
  }
  return kExitSuccess;
}

}  // namespace editor
