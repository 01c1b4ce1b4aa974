/*
 * Builds the form from the editing or the viewing control table, then applies the matching
 * read-only state and key list.
 */
#include "editor/form1.h"

#include "editor/form1_key_help.h"
#include "editor/screen_description.h"

namespace editor {

forms::Form CreateForm1(forms::FormEvents& events, bool view) {
  forms::Form form(view ? kForm1ViewControls : kForm1Controls, events);
  form.SetReadOnly(view);
  form.SetKeyHelp(Form1KeyHelp(view), kKeyHelpColours);
  return form;
}

}  // namespace editor
