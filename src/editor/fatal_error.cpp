#include "editor/fatal_error.h"

#include <cstdio>
#include <utility>

namespace editor {
namespace {

constexpr unsigned kModuleSegment = 0x0F3C;

// Each failing operation has its own offset in the module; a read or write
// of line n is its own operation, at base + step * (n - 1).
struct PlaceOffset {
  errors::Place place;
  unsigned base;
  unsigned step;
};

constexpr unsigned kLineStep = 0x1C;

constexpr PlaceOffset kPlaceOffsets[] = {
    {errors::Place::FormCreate, 0x0012, 0},
    {errors::Place::LoadOpen, 0x0047, 0},
    {errors::Place::LoadLock, 0x0054, 0},
    {errors::Place::LoadRead, 0x0062, kLineStep},
    {errors::Place::SaveOpen, 0x01E2, 0},
    {errors::Place::SaveLookup, 0x01D4, 0},
    {errors::Place::SaveCreate, 0x01F0, 0},
    {errors::Place::SaveBackup, 0x01FE, 0},
    {errors::Place::SaveReserve, 0x020C, 0},
    {errors::Place::SaveWrite, 0x0236, kLineStep},
    {errors::Place::SaveTruncate, 0x0388, 0},
    {errors::Place::SaveSync, 0x0396, 0},
    {errors::Place::SaveClose, 0x03A4, 0},
};

}  // namespace

std::string PlaceAddress(errors::Place place, int line) {
  // Stays 0 for a place that has no row, which then prints as 0F3C:0000.
  unsigned offset = 0;
  for (const PlaceOffset& row : kPlaceOffsets) {
    if (row.place == place) {
      offset =
          row.base + row.step * static_cast<unsigned>(line > 0 ? line - 1 : 0);
    }
  }
  // Four digits, the colon, four digits and the closing NUL fill this exactly.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", kModuleSegment, offset);
  return text;
}

std::string ReportText(const errors::ProgramError& error) {
  std::string text(errors::ErrorText(error.number));
  text += " in ";
  text += "module ";
  text += kModuleName;
  text += " at address ";
  text += PlaceAddress(error.place, error.line);
  return text;
}

std::string ReportLine(const errors::ProgramError& error) {
  return "\r\n" + ReportText(error) + "\r\n";
}

void BusyPause() {
  volatile int steps = 0;
  for (int outer = 0; outer < 200; ++outer) {
    for (int inner = 0; inner < 1000; ++inner) {
      steps = steps + 1;
    }
  }
}

}  // namespace editor
