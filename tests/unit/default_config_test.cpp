#include "config/default_config.h"

#include <gtest/gtest.h>

#include <string>

#include "config/item_stream.h"
#include "editor/setting_value.h"
#include "terminal/charset.h"

namespace editor {
namespace {

// Twelve CR LF lines that read back as the defaults, each a value --set
// would take as it stands: digits in the digit fields, Y or N in the yes/no
// fields, no value past its width.
TEST(DefaultConfig, ReadsBackAsValuesTheFieldsTake) {
  const std::string bytes = config::DefaultConfigBytes();
  std::string lines;
  for (const std::string_view value : config::kDefaultValues) {
    lines += std::string(value) + "\r\n";
  }
  EXPECT_EQ(bytes, lines);
  config::ItemStream stream = config::ItemStream::Over(bytes);
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    SCOPED_TRACE(config::kFields[i].setting);
    ASSERT_TRUE(stream.Next(config::kFields[i].width));
    EXPECT_EQ(stream.value(), config::FitToWidth(config::kDefaultValues[i],
                                                 config::kFields[i].width));
    const CheckedValue checked =
        CheckValue(i, config::kDefaultValues[i], terminal::Charset::Utf8());
    EXPECT_EQ(checked.text, std::string(config::kDefaultValues[i]));
  }
}

}  // namespace
}  // namespace editor
