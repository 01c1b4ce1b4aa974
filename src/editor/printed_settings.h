// The settings as --print, --print --json and --get write them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.h"
#include "terminal/charset.h"

namespace editor {

// text, a field's, less its trailing spaces, each byte as charset shows
// its code page 437 glyph: never a control byte, '?' where the set has no
// such glyph.
std::string ShownText(std::string_view text, const terminal::Charset& charset);

// A value as a character set shows it.
struct Shown {
  // Each glyph in the set's bytes: never a control byte; where the set has
  // no character that reads back as the glyph, the file's byte as \xHH.
  std::string text;
  // The first glyph the set has no such character for.
  std::optional<char32_t> lacking;
};

// Record field i as the load gave it, less its trailing spaces, glyph by
// glyph in charset. A glyph is shown where the set's bytes for it read
// back, through the decoding of --set, as the very byte (a control byte's
// picture, which no key types, where the set has the picture).
Shown ShownValue(const config::ConfigRecord& record, std::size_t i,
                 const terminal::Charset& charset);

// A setting left out because the set cannot show its value.
struct LeftOut {
  std::size_t field;
  char32_t glyph;  // the first glyph of it the set lacks

  friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

struct Printed {
  std::string text;
  std::vector<LeftOut> left_out;  // in file order
};

// NAME=VALUE a line, in file order, each line after prefix; a setting
// whose value the set cannot show is left out, never shown as another.
Printed PrintedSettings(const config::ConfigRecord& record,
                        const terminal::Charset& charset,
                        std::string_view prefix = {});

// Setting i's value and a newline after prefix, or nothing where it is
// left out.
Printed PrintedSetting(const config::ConfigRecord& record, std::size_t i,
                       const terminal::Charset& charset,
                       std::string_view prefix = {});

// One JSON object, a member a line in file order, its keys the names and
// its values the strings of the glyphs the form shows: ASCII only, every
// other glyph (those of the control bytes among them) as \uXXXX.
std::string JsonSettings(const config::ConfigRecord& record);

}  // namespace editor
