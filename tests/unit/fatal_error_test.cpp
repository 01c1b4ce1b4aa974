/*
 * Checks the line reported for an error and the address it ends with. The address depends on the
 * place that failed and, for reads and writes, on the line number, so it tells operations apart
 * even where the error text is the same. The addresses are gathered in one set, where a clash
 * between two places shows up.
 */
#include "editor/fatal_error.h"

#include <gtest/gtest.h>

#include <set>

namespace editor {
namespace {

TEST(FatalError, ReportLineBytes) {
  EXPECT_EQ(ReportLine({53, errors::Place::LoadOpen, 0}),
            "\r\nFile not found in module FORM1    at address 0F3C:0047\r\n");
  EXPECT_EQ(ReportLine({62, errors::Place::LoadRead, 12}),
            "\r\nInput past end of file in module FORM1    at address "
            "0F3C:0196\r\n");
  // 51 gets the general wording, so here only the address says what failed.
  EXPECT_EQ(ReportLine({51, errors::Place::SaveSync, 0}),
            "\r\nUnprintable error in module FORM1    at address "
            "0F3C:0396\r\n");
}

TEST(FatalError, EveryFailingOperationHasItsOwnPlace) {
  using errors::Place;
  std::set<std::string> seen;
  const Place single[] = {
      Place::FormCreate, Place::LoadOpen,    Place::LoadLock,
      Place::SaveLookup, Place::SaveOpen,    Place::SaveCreate,
      Place::SaveBackup, Place::SaveReserve, Place::SaveTruncate,
      Place::SaveSync,   Place::SaveClose};
  for (const Place place : single) {
    // insert gives false in second when an earlier place already has this address.
    EXPECT_TRUE(seen.insert(PlaceAddress(place, 0)).second);
  }
  for (int line = 1; line <= 12; ++line) {
    EXPECT_TRUE(seen.insert(PlaceAddress(Place::LoadRead, line)).second);
    EXPECT_TRUE(seen.insert(PlaceAddress(Place::SaveWrite, line)).second);
  }
  for (const std::string& address : seen) {
    // Four hex digits, a colon and four more, as in 0F3C:0047.
    EXPECT_EQ(address.size(), 9u);
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF:"),
              std::string::npos);
    EXPECT_EQ(address[4], ':');
  }
}

}  // namespace
}  // namespace editor
