#include "terminal/output_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace terminal {

void PrintTo(const OutputChoice& choice, std::ostream* out) {
  *out << "refused " << choice.refused << " charset "
       << static_cast<int>(choice.charset) << " colour " << choice.colour
       << " linux " << choice.linux_console << " bce "
       << choice.background_erase << " immediate wrap "
       << choice.immediate_wrap;
}

namespace {

// An entry as terminfo has it.
OutputEnvironment Found(std::string term, int colours, bool cup = true) {
  OutputEnvironment environment;
  environment.term = std::move(term);
  environment.terminfo.found = true;
  // Without cup the entry has no absolute cursor addressing, and the expected choice is to refuse.
  // %i makes rows and columns count from 1, so row 0, column 0 is sent as 1;1.
  if (cup)
    environment.terminfo.strings.emplace_back("cup", "\x1b[%i%p1%d;%p2%dH");
  environment.terminfo.colours = colours;
  environment.codeset = "UTF-8";
  return environment;
}

OutputEnvironment With(OutputEnvironment environment, std::string codeset,
                       bool no_color = false) {
  // The environment came by value, so the caller's own is unchanged and unknown can serve both as
  // it is and under NO_COLOR.
  environment.codeset = std::move(codeset);
  environment.no_color = no_color;
  return environment;
}

TEST(ChooseOutput, FromTermTerminfoNoColorAndTheLocale) {
  using C = CharsetChoice;
  OutputEnvironment unset;
  unset.codeset = "UTF-8";
  OutputEnvironment unknown = unset;
  unknown.term = "no-such-terminal";
  OutputEnvironment dumb_unknown = unset;
  dumb_unknown.term = "dumb";
  // The terminal's name can outweigh the codeset: Found sets UTF-8, yet pcansi-m gets code page
  // 437, while ansi77 shows that an ansi prefix alone does not count. Colour counts of -1 and 2
  // both turn colour off; 8 leaves it on.
  const struct {
    std::string_view name;
    OutputEnvironment environment;
    // The braces below fill the members in the order PrintTo prints them; those left out keep
    // their defaults.
    OutputChoice choice;
  } cases[] = {
      {"xterm in UTF-8", Found("xterm-256color", 256), {false, C::Utf8}},
      {"TERM unset: as before", unset, {false, C::Utf8}},
      {"no entry: as before", unknown, {false, C::Utf8}},
      {"dumb", Found("dumb", -1, false), {true, C::Utf8, false}},
      {"dumb without its entry", dumb_unknown, {true, C::Utf8}},
      {"no cursor addressing", Found("glass", 8, false), {true, C::Utf8}},
      {"no colours", Found("vt100", -1), {false, C::Utf8, false}},
      {"two colours", Found("vt220", 2), {false, C::Utf8, false}},
      {"eight colours", Found("xterm", 8), {false, C::Utf8, true}},
      {"NO_COLOR",
       With(Found("xterm", 256), "UTF-8", true),
       {false, C::Utf8, false}},
      {"NO_COLOR without an entry",
       With(unknown, "UTF-8", true),
       {false, C::Utf8, false}},
      {"Linux console", Found("linux", 8), {false, C::Utf8, true, true}},
      {"GNU screen",
       Found("screen-256color", 256),
       {false, C::Utf8, true, false, false}},
      {"ISO-8859-1", With(Found("xterm", 8), "ISO-8859-1"), {false, C::Locale}},
      {"ISO-8859-15",
       With(Found("xterm", 8), "ISO-8859-15"),
       {false, C::Locale}},
      {"utf8 spelt otherwise",
       With(Found("xterm", 8), "utf8"),
       {false, C::Utf8}},
      {"C locale",
       With(Found("xterm", 8), "ANSI_X3.4-1968"),
       {false, C::Ascii}},
      {"IBM437 locale", With(Found("xterm", 8), "IBM437"), {false, C::Cp437}},
      {"CP437 locale", With(Found("xterm", 8), "CP437"), {false, C::Cp437}},
      {"syncterm", Found("syncterm", 16), {false, C::Cp437}},
      {"ansi-bbs", Found("ansi-bbs", 8), {false, C::Cp437}},
      {"ansi", Found("ansi", 8), {false, C::Cp437}},
      {"pcansi-m", Found("pcansi-m", -1), {false, C::Cp437, false}},
      {"ansi77 is not a PC", Found("ansi77", -1), {false, C::Utf8, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseOutput(c.environment), c.choice);
  }
}

// Autowrap without xterm's delayed wrap (am without xenl) scrolls the
// screen at its bottom-right cell: the entries of ANSI-BBS clients, and
// such a client that TERM names without an entry.
TEST(ChooseOutput, WhereTheLastColumnWrapsAtOnce) {
  const struct {
    std::string_view term;
    bool immediate_wrap;
  } cases[] = {
      {"ansi", true},
      {"pcansi", true},
      {"vt100", false},
      {"linux", false},
      {"xterm-256color", false},
      {"screen", false},
      {"syncterm", true},
      {"no-such-terminal", false},
  };
  constexpr std::string_view kStrings[] = {"cup"};
  constexpr std::string_view kFlags[] = {"am", "xenl"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    OutputEnvironment environment;
    environment.term = std::string(c.term);
    environment.terminfo =
        ReadTerminfo(environment.term->c_str(), kStrings, kFlags);
    environment.codeset = "UTF-8";
    const OutputChoice choice = ChooseOutput(environment);
    EXPECT_EQ(choice.immediate_wrap, c.immediate_wrap);
    EXPECT_EQ(MakeOutputOptions(choice, environment).immediate_wrap,
              c.immediate_wrap);
  }
}

TEST(MakeOutputOptions, BuildsTheChosenSet) {
  OutputEnvironment environment = Found("xterm", 8);
  environment.codeset = "ISO-8859-1";
  OutputChoice choice;
  choice.charset = CharsetChoice::Locale;
  choice.colour = false;
  const OutputOptions latin1 = MakeOutputOptions(choice, environment);
  EXPECT_FALSE(latin1.charset.utf8());
  EXPECT_FALSE(latin1.colour);
  std::string sent;
  latin1.charset.Append(sent, 0x82);  // é
  EXPECT_EQ(sent, "\xe9");
  // Big5, where the locale shows ± two cells wide and a box line in one.
  environment.codeset = "BIG5";
  environment.wide_glyphs.set(0xF1);
  const OutputOptions big5 = MakeOutputOptions(choice, environment);
  EXPECT_TRUE(big5.charset.multibyte());
  sent.clear();
  big5.charset.Append(sent, 0xF1);
  big5.charset.Append(sent, 0xC4);
  EXPECT_EQ(sent, "?\xa2\x77");
  // A set iconv does not know: ASCII, and '?' for the rest.
  environment.codeset = "NO-SUCH-SET";
  sent.clear();
  MakeOutputOptions(choice, environment).charset.Append(sent, 0x82);
  EXPECT_EQ(sent, "?");
}

}  // namespace
}  // namespace terminal
