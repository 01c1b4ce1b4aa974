#include "editor/shell_completion.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace editor {
namespace {

using Action = CommandLine::Action;

bool Holds(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// An option added to the table is completed with nothing said here, and
// an option is taken by the starts of its name that no other shares, as
// the parse takes them.
TEST(ShellCompletion, MadeFromTheTableGiven) {
  std::vector<OptionSpec> options(OptionTable().begin(), OptionTable().end());
  options.push_back({"set-again", 0, Action::Set, OptionArgument::Assignment,
                     false, "--set-again NAME=VALUE", "[set] it: again"});
  options.push_back({"dry", 'n', Action::Set, OptionArgument::None, false,
                     "--dry", "what would change"});
  const std::string bash = BashCompletion(options);
  EXPECT_TRUE(Holds(bash, " --set-again --dry -n'"));
  // --set- is --set-again's no more: --set-from begins so too; --set is
  // --set's whole name.
  EXPECT_TRUE(Holds(bash, "        --set)\n"));
  EXPECT_TRUE(Holds(bash,
                    "        --set-a | --set-ag | --set-aga | "
                    "--set-agai | --set-again)\n"));
  const std::string zsh = ZshCompletion(options);
  EXPECT_TRUE(Holds(zsh,
                    "*--set-again=[\\[set\\] it\\: again]"
                    ":setting=value:_callback-config_assignment"));
  EXPECT_TRUE(Holds(zsh, "-n[what would change]"));
  EXPECT_TRUE(Holds(zsh, "--dry[what would change]"));
}

// A name goes into the scripts as it stands, so one the shell would read
// otherwise stops the build.
TEST(ShellCompletion, ANameThatNeedsQuotingIsRefused) {
  std::vector<OptionSpec> options(OptionTable().begin(), OptionTable().end());
  options.push_back({"it's", 0, Action::Print, OptionArgument::None, false,
                     "--it's", "quoted"});
  EXPECT_THROW(BashCompletion(options), std::invalid_argument);
  EXPECT_THROW(ZshCompletion(options), std::invalid_argument);
}

}  // namespace
}  // namespace editor
