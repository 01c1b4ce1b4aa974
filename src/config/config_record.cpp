/*
 * Reaches the record's named members by row number through a table of member pointers, and cuts or
 * pads text to a fixed width.
 */
#include "config/config_record.h"

#include <algorithm>

namespace config {
namespace {

// Same order as kFields, so row n of the table and member n always agree.
constexpr std::array<std::string ConfigRecord::*, kFieldCount> kMembers = {
    &ConfigRecord::SysopName,         &ConfigRecord::AreaCode,
    &ConfigRecord::AllowLongDistance, &ConfigRecord::SendWelcome,
    &ConfigRecord::SendSysopMessage,  &ConfigRecord::NewUserLevel,
    &ConfigRecord::SysopLevel,        &ConfigRecord::DaysToExpire,
    &ConfigRecord::UpgradedLevel,     &ConfigRecord::CallAttempts,
    &ConfigRecord::MinutesToAdd,      &ConfigRecord::AddAreaCodeLocalLD,
};

}  // namespace

std::string& ConfigRecord::Field(std::size_t index) {
  // Nothing checks the index here, so it must stay below kFieldCount.
  return this->*kMembers[index];
}

const std::string& ConfigRecord::Field(std::size_t index) const {
  return this->*kMembers[index];
}

std::string FitToWidth(std::string_view value, std::size_t width) {
  std::string fitted(value.substr(0, std::min(value.size(), width)));
  // Only pads, as the cut is done: "813" at width 5 gains two spaces.
  fitted.resize(width, ' ');
  return fitted;
}

}  // namespace config
