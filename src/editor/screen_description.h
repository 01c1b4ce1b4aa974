// Form1 and its 26 controls, in index order.
#pragma once

#include <array>

#include "forms/form.h"

namespace editor {

inline constexpr int kControlCount = 27;

extern const std::array<forms::ControlSpec, kControlCount> kForm1;

// The index in kForm1 of Text<n>, n from 1 to 12.
int TextControl(int n);

}  // namespace editor
