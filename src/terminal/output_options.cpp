#include "terminal/output_options.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "terminal/cp437.h"
#include "terminal/cp437_terminals.h"
#include "terminal/terminal_type.h"

namespace terminal {
namespace {

// Set names as iconv and nl_langinfo spell them, compared without case
// and punctuation ("UTF-8", "utf8").
constexpr struct {
  std::string_view name;
  CharsetChoice charset;
} kCharsetNames[] = {
    {"utf8", CharsetChoice::Utf8},         {"ibm437", CharsetChoice::Cp437},
    {"cp437", CharsetChoice::Cp437},       {"437", CharsetChoice::Cp437},
    {"ansix341968", CharsetChoice::Ascii}, {"ascii", CharsetChoice::Ascii},
    {"usascii", CharsetChoice::Ascii},     {"", CharsetChoice::Ascii},
};

std::string Folded(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      folded.push_back(
          static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return folded;
}

CharsetChoice CharsetOf(std::string_view codeset) {
  const std::string folded = Folded(codeset);
  for (const auto& row : kCharsetNames) {
    if (folded == row.name) return row.charset;
  }
  return CharsetChoice::Locale;
}

// The locale's character set and the glyphs it shows wide.
struct LocaleSet {
  std::string codeset;
  std::bitset<256> wide;
};

// The locale's character set, as setlocale would choose it. The first of
// LC_ALL, LC_CTYPE, LANG that is set decides; a name that plainly says
// UTF-8 or C needs none of the locale's data, which costs start-up time,
// and a UTF-8 locale that is named but not installed still gets UTF-8.
LocaleSet ReadLocaleSet() {
  std::string_view name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  const std::string folded = Folded(name);
  if (folded.find("utf8") != std::string::npos) return {"UTF-8", {}};
  if (name.empty() || name == "C" || name == "POSIX") {
    return {"ANSI_X3.4-1968", {}};
  }
  if (std::setlocale(LC_CTYPE, "") == nullptr) return {"ANSI_X3.4-1968", {}};
  LocaleSet set{::nl_langinfo(CODESET), {}};
  // The set's own widths: glibc gives every character of two bytes in Big5,
  // GBK or EUC-KR two cells, as the terminals made for them show it. A
  // glyph sent so would push the rest of its row aside. wchar_t holds the
  // code point in every glibc locale.
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(byte));
    set.wide[static_cast<std::size_t>(byte)] =
        ::wcwidth(static_cast<wchar_t>(glyph)) != 1;
  }
  // The rest of the program keeps the C locale's character classes.
  std::setlocale(LC_CTYPE, "C");
  return set;
}

const LocaleSet& TheLocaleSet() {
  // Read once: the diagnostics of the command line and the output options
  // both ask, and a locale that must be loaded costs a millisecond.
  static const LocaleSet set = ReadLocaleSet();
  return set;
}

}  // namespace

const std::string& LocaleCodeset() { return TheLocaleSet().codeset; }

const std::bitset<256>& LocaleWideGlyphs() { return TheLocaleSet().wide; }

bool IsUtf8Codeset(std::string_view codeset) {
  return CharsetOf(codeset) == CharsetChoice::Utf8;
}

OutputChoice ChooseOutput(const OutputEnvironment& environment) {
  OutputChoice choice;
  const std::string_view term =
      environment.term ? std::string_view(*environment.term) : "";
  const TerminfoEntry& entry = environment.terminfo;
  choice.refused = environment.term &&
                   (term == "dumb" || (entry.found && !entry.String("cup")));
  choice.charset = NamesCp437Terminal(term) ? CharsetChoice::Cp437
                                            : CharsetOf(environment.codeset);
  choice.colour = !environment.no_color && !(entry.found && entry.colours < 8);
  choice.linux_console = term == "linux";
  // GNU screen erases in the default colours unless its bce option is on.
  choice.background_erase = !term.starts_with("screen");
  // am without xenl. A client of bulletin boards that TERM names without
  // an entry is one of them: ANSI.SYS wraps so.
  choice.immediate_wrap = entry.found ? entry.Flag("am") && !entry.Flag("xenl")
                                      : NamesCp437Terminal(term);
  return choice;
}

OutputEnvironment ReadOutputEnvironment() {
  OutputEnvironment environment;
  if (const char* term = std::getenv("TERM")) {
    environment.term = term;
    // One read of the entry serves the keys as well as the output.
    const std::span<const std::string_view> keys = TerminfoCapabilities();
    std::vector<std::string_view> wanted(keys.begin(), keys.end());
    wanted.push_back("cup");
    constexpr std::string_view kWrapFlags[] = {"am", "xenl"};
    environment.terminfo = ReadTerminfo(term, wanted, kWrapFlags);
  }
  const char* no_color = std::getenv("NO_COLOR");
  environment.no_color = no_color != nullptr && *no_color != '\0';
  environment.codeset = LocaleCodeset();
  environment.wide_glyphs = LocaleWideGlyphs();
  return environment;
}

namespace {

Charset ChosenCharset(CharsetChoice choice, const std::string& codeset,
                      const std::bitset<256>& wide_glyphs) {
  switch (choice) {
    case CharsetChoice::Utf8:
      return Charset::Utf8();
    case CharsetChoice::Cp437:
      return Charset::Cp437();
    case CharsetChoice::Ascii:
      break;
    case CharsetChoice::Locale:
      return CharsetFromIconv(codeset.c_str(), wide_glyphs)
          .value_or(Charset::Ascii());
  }
  return Charset::Ascii();
}

}  // namespace

OutputOptions MakeOutputOptions(const OutputChoice& choice,
                                const OutputEnvironment& environment) {
  OutputOptions options;
  options.charset = ChosenCharset(choice.charset, environment.codeset,
                                  environment.wide_glyphs);
  options.colour = choice.colour;
  options.linux_console = choice.linux_console;
  options.background_erase = choice.background_erase;
  options.immediate_wrap = choice.immediate_wrap;
  return options;
}

Charset CodesetCharset(const std::string& codeset) {
  return ChosenCharset(CharsetOf(codeset), codeset, /*wide_glyphs=*/{});
}

}  // namespace terminal
