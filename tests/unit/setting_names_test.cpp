#include "editor/setting_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "config/config_record.h"

namespace editor {
namespace {

TEST(FindSetting, NamesInAnyCaseAndLineNumbers) {
  for (std::size_t i = 0; i < config::kFieldCount; ++i) {
    EXPECT_EQ(FindSetting(config::kFields[i].setting), i);
    EXPECT_EQ(FindSetting(std::to_string(i + 1)), i);
  }
  // Numbers must be written plainly: "12" would do, but "01" and "+1" do not. The last row passes
  // length 10 so that the view keeps the zero byte after the nine characters of the name.
  const struct {
    std::string_view name;
    std::optional<std::size_t> field;
  } cases[] = {
      {"SYSOP-NAME", 0},
      {"Area-Code", 1},
      {"add-area-code-LOCAL-ld", 11},
      {"0", std::nullopt},
      {"13", std::nullopt},
      {"01", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"", std::nullopt},
      {"sysop", std::nullopt},  // a start is not enough
      {"sysop-name ", std::nullopt},
      {"sysop_name", std::nullopt},
      {"SysopName", std::nullopt},  // the record's name is not the setting's
      {std::string_view("area-code\0", 10), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSetting(c.name), c.field);
  }
}

TEST(FindSetting, AnUnknownNameOffersTheNearestOrPointsToTheHelp) {
  const struct {
    std::string_view name;
    std::string_view offered;  // empty: the help
  } cases[] = {
      {"aera-code", "area-code"},   // two letters swapped
      {"area_code", "area-code"},   // one changed
      {"AREA-CODES", "area-code"},  // one put in, any case
      {"level", "new-user-level, sysop-level or upgraded-level"},
      {"CALLBACK.CFG:area-code", "area-code"},  // a name inside more text
      {"sysop", "sysop-name, send-sysop-message or sysop-level"},
      {"x", ""},
      {"13", ""},
      {"id", ""},  // as near to nothing as to anything
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string start =
        "no setting is called '" + std::string(c.name) + "'; ";
    EXPECT_EQ(UnknownSetting(c.name, true),
              start + (c.offered.empty()
                           ? std::string("--help lists the names")
                           : "did you mean " + std::string(c.offered) + "?"));
  }
  EXPECT_EQ(UnknownSetting("x\x1b[2J", true),
            "no setting is called 'x\\x1B[2J'; --help lists the names");
}

}  // namespace
}  // namespace editor
