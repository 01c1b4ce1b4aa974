#include "config/default_config.h"

namespace config {

SaveImage DefaultConfigImage() {
  FieldTexts texts;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    texts[i] = kDefaultValues[i];
  }
  return BuildSaveImage(texts);
}

std::string DefaultConfigBytes() { return DefaultConfigImage().bytes; }

}  // namespace config
