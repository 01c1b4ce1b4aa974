#include "editor/setting_changes.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_writer.h"
#include "editor_fixture.h"
#include "terminal/charset.h"

namespace editor {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The example as a save writes it: its digits fields padded.
const std::vector<std::string> kSaved = {"John Smith", "813", "Y",   "Y",
                                         "Y",          "10",  "99",  "30 ",
                                         "20",         "3",   "30 ", "N"};

config::FieldTexts TextsOf(const config::ConfigRecord& record) {
  config::FieldTexts texts;
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    texts[i] = record.Field(i);
  }
  return texts;
}

TEST(ChangeLines, EachSettingThatChangesAndTheBytesThatChangeNone) {
  const terminal::Charset utf8 = terminal::Charset::Utf8();
  const config::ConfigRecord loaded = ExampleRecord();
  config::FieldTexts texts = TextsOf(loaded);
  const std::string saved = Lines(kSaved);
  // Nothing to write: nothing to say.
  EXPECT_EQ(ChangeLines(loaded, saved, config::BuildSaveImage(texts).bytes,
                        utf8, true),
            "");
  texts[0] = "Zo\x89, Jr";
  texts[1] = "555";
  texts[10] = "30";  // the same setting, less its padding
  const std::string image = config::BuildSaveImage(texts).bytes;
  EXPECT_EQ(ChangeLines(loaded, saved, image, utf8, true),
            "sysop-name: 'John Smith' -> 'Zoë, Jr'\n"
            "area-code: '813' -> '555'\n"
            "rewritten without a change of setting: line 11 (padding, "
            "quoting or line ends)\n");
  // The example as --init writes it: unpadded, with more after it.
  std::vector<std::string> unpadded = kSaved;
  unpadded[7] = "30";
  EXPECT_EQ(
      ChangeLines(loaded, Lines(unpadded) + "extra\r\n", image, utf8, true),
      "sysop-name: 'John Smith' -> 'Zoë, Jr'\n"
      "area-code: '813' -> '555'\n"
      "rewritten without a change of setting: lines 8 and 11 and what "
      "follows line 12 (padding, quoting or line ends)\n");
  // In a set without é, its byte; control bytes spelt as the diagnostics
  // spell them.
  EXPECT_EQ(ChangeLines(loaded, saved, image, terminal::Charset::Ascii(), false)
                .substr(0, 40),
            "sysop-name: 'John Smith' -> 'Zo\\x89, Jr'");
}

}  // namespace
}  // namespace editor
