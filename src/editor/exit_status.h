// The exit statuses, as --help and the manual list them. Each command's own
// meaning of 1 is named beside the command.
#pragma once

namespace editor {

// The command did what was asked: the form saved with Escape or left from
// --view, the settings printed, set or created, the check clean.
inline constexpr int kExitSuccess = 0;
// The form left with F10, or --ask with n to "Save? [y/n]", the end of
// input there or Ctrl+C: nothing was written.
inline constexpr int kExitLeftWithoutSaving = 1;
// The command line could not be taken: nothing was read or written.
inline constexpr int kExitUsage = 2;
// An error, reported.
inline constexpr int kExitError = 255;

// The status of a command run over several boards: the worst of theirs, an
// error over a usage error over a 1 over success. Each is the greater.
constexpr int WorstExit(int first, int second) {
  return first > second ? first : second;
}

}  // namespace editor
