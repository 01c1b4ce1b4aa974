// The name every diagnostic and the help go by.
#pragma once

#include <string_view>

namespace editor {

inline constexpr std::string_view kProgramName = "callback-config";

}  // namespace editor
