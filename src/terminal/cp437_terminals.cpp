#include "terminal/cp437_terminals.h"

#include <algorithm>
#include <iterator>

namespace terminal {
namespace {

constexpr struct {
  std::string_view name;
  bool prefix;  // also every name that starts with it
} kCp437Terminals[] = {
    {"syncterm", true},
    {"ansi-bbs", false},
    {"ansi", false},
    {"pcansi", true},
};

}  // namespace

bool NamesCp437Terminal(std::string_view term) {
  return std::any_of(std::begin(kCp437Terminals), std::end(kCp437Terminals),
                     [term](const auto& row) {
                       return row.prefix ? term.starts_with(row.name)
                                         : term == row.name;
                     });
}

}  // namespace terminal
