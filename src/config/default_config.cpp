/*
 * Builds the default file through the save's own encoder, so quoting and line ends match.
 */
#include "config/default_config.h"

#include "config/config_writer.h"

namespace config {

std::string DefaultConfigBytes() {
  FieldTexts texts;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    texts[i] = kDefaultValues[i];
  }
  return BuildSaveImage(texts).bytes;
}

}  // namespace config
