// A CALLBACK.CFG made where there is none: never over a file that is there
// and never through a symbolic link, on disk with its directory entry
// before it is called made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace config {

struct Creation {
  enum class Outcome : std::uint8_t {
    Created,
    Exists,  // a file of that name is there already, written to not at all
    Link,    // a symbolic link is there, dangling or not; nothing written
    Failed,  // err says why; no file is left behind
  };
  Outcome outcome;
  int err = 0;
};

// Creates path holding bytes, with mode 0666 less the umask.
Creation CreateConfigFile(const std::string& path, std::string_view bytes);

}  // namespace config
