/*
 * Holds a fixed table of sixteen colours, looks them up by entry or by trace number, and turns a
 * colour number into web text.
 */
#include "graph/Palette.h"

#include <array>

namespace nephelon {

namespace {

constexpr std::array<qint32, 16> kPalette{
    colourNumber(0, 0, 0),       colourNumber(0, 0, 128),   colourNumber(0, 128, 0),   colourNumber(0, 128, 128),
    colourNumber(128, 0, 0),     colourNumber(128, 0, 128), colourNumber(128, 128, 0), colourNumber(192, 192, 192),
    colourNumber(128, 128, 128), colourNumber(0, 0, 255),   colourNumber(0, 255, 0),   colourNumber(0, 255, 255),
    colourNumber(255, 0, 0),     colourNumber(255, 0, 255), colourNumber(255, 255, 0), colourNumber(255, 255, 255),
};

// Palette entry of trace 1..15: bright colours first, so the first traces
// stand apart on the light panel.
constexpr std::array<int, 15> kTraceEntries{11, 10, 12, 13, 14, 9, 6, 5, 4, 3, 2, 1, 7, 8, 15};

}  // namespace

Result<qint32> paletteColour(int n) {
  if (n < 0 || n >= static_cast<int>(kPalette.size()))
    return Error(ErrorKind::InvalidInput, errors::invalidProcedureCall());
  return kPalette[static_cast<std::size_t>(n)];
}

// Goes through two tables: trace 1 takes entry 11, which is colourNumber(0, 255, 255). Traces
// count from 1, hence the n - 1.
std::optional<qint32> defaultTraceColour(int n) {
  if (n < 1 || n > static_cast<int>(kTraceEntries.size())) return std::nullopt;
  return kPalette[static_cast<std::size_t>(kTraceEntries[static_cast<std::size_t>(n - 1)])];
}

// Red sits in the lowest byte, so the bytes are taken from low to high: 255 gives "#ff0000". Zero
// padding keeps every part at two digits.
QString colourText(qint32 colour) {
  return QStringLiteral("#%1%2%3")
      .arg(colour & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((colour >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((colour >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

}  // namespace nephelon
