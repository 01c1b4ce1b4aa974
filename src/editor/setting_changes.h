// What --dry-run and --verbose say of a save before it is made. Pure:
// the loaded values, the file's bytes and the save's bytes in, lines out.
#pragma once

#include <string>
#include <string_view>

#include "config/config_record.h"
#include "terminal/charset.h"

namespace editor {

// A line "NAME: 'OLD' -> 'NEW'" for each setting whose value as the load
// reads it differs between loaded and image (values as --get shows them
// in charset, quoted as the diagnostics quote; utf8 as for Quoted); then
// one line naming the lines of held that the save rewrites without a
// change of setting (padding, quoting, line ends) and anything after the
// twelfth, where there are any. Empty when the save writes held again.
std::string ChangeLines(const config::ConfigRecord& loaded,
                        std::string_view held, std::string_view image,
                        const terminal::Charset& charset, bool utf8);

}  // namespace editor
