// Form1 as a run creates it: for editing, or viewed read only.
#pragma once

#include "forms/form.h"

namespace editor {

// The form loaded (its load event has run) with its keys on F1. Viewed, its
// hint row says it is read only, and its fields refuse every edit.
forms::Form CreateForm1(forms::FormEvents& events, bool view);

}  // namespace editor
