// The CALLBACK.CFG that --init writes: a value for every setting that the
// verifier reads as it stands, the example file's.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/config_record.h"
#include "config/config_writer.h"

namespace config {

// In file order; the manual lists them.
inline constexpr std::array<std::string_view, kFieldCount> kDefaultValues = {
    "John Smith", "813", "Y", "Y", "Y", "10", "99", "30", "20", "3", "30", "N",
};

// The file a save of those values writes, and its bytes.
SaveImage DefaultConfigImage();
std::string DefaultConfigBytes();

}  // namespace config
