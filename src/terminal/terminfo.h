// What the terminfo entry of TERM says, read once into a plain value: the
// one place that calls ncurses' terminfo library.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace terminal {

struct TerminfoEntry {
  // TERM named an entry in the database.
  bool found = false;
  // max_colors; -1 where the entry gives none.
  int colours = -1;
  // The string capabilities asked for that the entry defines, by name.
  std::vector<std::pair<std::string, std::string>> strings;
  // The boolean capabilities asked for that the entry has.
  std::vector<std::string> flags;

  std::optional<std::string_view> String(std::string_view name) const;
  bool Flag(std::string_view name) const;
};

// Reads the entry of term (nullptr or empty: no entry), the string
// capabilities named in wanted, extended ones such as kDC5 included, and
// the boolean ones named in wanted_flags.
TerminfoEntry ReadTerminfo(const char* term,
                           std::span<const std::string_view> wanted,
                           std::span<const std::string_view> wanted_flags = {});

}  // namespace terminal
