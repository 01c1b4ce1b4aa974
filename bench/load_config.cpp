// Loads CALLBACK.CFG once, as the editor does before it draws, and exits:
// the whole cost of reading a file, seen from outside as a process.
//
//   load_config DIR [--print] [--peak]
//
// DIR is where the file is (the loader reads the current directory's).
// --print writes the twelve values, one a line, so a run can be checked;
// --peak writes the process's peak resident size in KiB (VmHWM) last. The
// parent cannot take that from wait4: a child forked from a large process
// inherits its high-water mark across exec.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/config_file.h"
#include "errors/program_error.h"

namespace {

long PeakResidentKib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (kib < 0 && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  }
  std::fclose(status);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || ::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: load_config DIR [--print] [--peak]\n");
    return 2;
  }
  bool print = false;
  bool peak = false;
  for (int i = 2; i < argc; ++i) {
    print = print || std::strcmp(argv[i], "--print") == 0;
    peak = peak || std::strcmp(argv[i], "--peak") == 0;
  }
  try {
    config::ConfigFile file(config::kFileName);
    const config::ConfigRecord record = file.Load();
    for (std::size_t i = 0; print && i < config::kFieldCount; ++i) {
      std::printf("%s\n", record.Field(i).c_str());
    }
  } catch (const errors::ProgramError& error) {
    std::fprintf(stderr, "load_config: error %d\n", error.number);
    return 1;
  }
  if (peak) std::printf("%ld\n", PeakResidentKib());
  return 0;
}
