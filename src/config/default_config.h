// The CALLBACK.CFG that --init writes: a value for every setting that the
// verifier reads as it stands, the example file's.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/config_record.h"

namespace config {

// In file order; the manual lists them.
inline constexpr std::array<std::string_view, kFieldCount> kDefaultValues = {
    "John Smith", "813", "Y", "Y", "Y", "10", "99", "30", "20", "3", "30", "N",
};

// The file's bytes, as a save writes those values.
std::string DefaultConfigBytes();

}  // namespace config
