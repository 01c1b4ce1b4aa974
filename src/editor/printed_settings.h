// The settings as --print, --print --json and --get write them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/config_record.h"
#include "terminal/charset.h"

namespace editor {

// text, a field's, less its trailing spaces, each byte as charset shows
// its code page 437 glyph: never a control byte, '?' where the set has no
// such glyph.
std::string ShownText(std::string_view text, const terminal::Charset& charset);

// Record field i as the load gave it, shown as ShownText shows it.
std::string ShownValue(const config::ConfigRecord& record, std::size_t i,
                       const terminal::Charset& charset);

// NAME=VALUE a line, in file order.
std::string PrintedSettings(const config::ConfigRecord& record,
                            const terminal::Charset& charset);

// One JSON object, a member a line in file order, its keys the names and
// its values the strings of the glyphs the form shows: ASCII only, every
// other glyph (those of the control bytes among them) as \uXXXX.
std::string JsonSettings(const config::ConfigRecord& record);

}  // namespace editor
