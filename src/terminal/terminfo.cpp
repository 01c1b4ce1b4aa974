#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace terminal {

std::optional<std::string_view> TerminfoEntry::String(
    std::string_view name) const {
  for (const auto& [capability, value] : strings) {
    if (capability == name) return value;
  }
  return std::nullopt;
}

bool TerminfoEntry::Flag(std::string_view name) const {
  for (const std::string& flag : flags) {
    if (flag == name) return true;
  }
  return false;
}

TerminfoEntry ReadTerminfo(const char* term,
                           std::span<const std::string_view> wanted,
                           std::span<const std::string_view> wanted_flags) {
  TerminfoEntry entry;
  if (term == nullptr || *term == '\0') return entry;
  // No file descriptor: the entry is only read, the terminal not touched;
  // err keeps setupterm from printing and exiting on a missing entry.
  int err = 0;
  if (::setupterm(term, -1, &err) != OK) {
    // A hard-copy entry (lpr, tty33) is read, then refused, and stays set
    // up.
    if (cur_term != nullptr) ::del_curterm(cur_term);
    return entry;
  }
  entry.found = true;
  entry.colours = ::tigetnum("colors");
  for (const std::string_view name : wanted) {
    const std::string capability(name);
    const char* value = ::tigetstr(capability.c_str());
    // nullptr: absent; (char*)-1: not a string capability.
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) continue;
    if (*value == '\0') continue;
    entry.strings.emplace_back(capability, value);
  }
  for (const std::string_view name : wanted_flags) {
    const std::string capability(name);
    // 1: set; 0: absent; -1: not a boolean capability.
    if (::tigetflag(capability.c_str()) == 1) entry.flags.push_back(capability);
  }
  ::del_curterm(cur_term);
  return entry;
}

}  // namespace terminal
