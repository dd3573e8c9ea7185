#pragma once
// Whole sectioned current-data files for tests that care about only a few
// values: the reader takes a file without every section for one cut short
// in a rewrite, so a test's own sections are completed with the rest.

#include <QByteArray>
#include <array>

namespace nephelon::testing {

// sections, then each section of a whole station file that it lacks, laid
// out as the station does with plain values. sections ends with its line
// end; the added lines end with "\r\n".
inline QByteArray wholeSectionedFile(const QByteArray& sections) {
  struct Block {
    const char* header;
    const char* lines;
  };
  static constexpr std::array<Block, 16> kBlocks{{
      {"[time]",
       "date = \"16.01.2005\"\r\nclock = \"12:34\"\r\nunix = 1105878896\r\n"
       "last_actualisation_readable         = Jan 16 12:34:56 2005\"\r\n"},
      {"[weather_picture]", "name = \"cloudy\"\r\nnumber = 1\r\n"},
      {"[weather_tendency]", "name = \"steady\"\r\narrow = \"none\"\r\nnumber = 0\r\n"},
      {"[indoor_temperature]", "deg_C =  21.4\"\r\n"},
      {"[outdoor_temperature]", "deg_C =  10.0\"\r\n"},
      {"[indoor_humidity]", "percent =  45\"\r\n"},
      {"[outdoor_humidity]", "percent =  80\"\r\n"},
      {"[dewpoint]", "deg_C =  6.7\"\r\n"},
      {"[windchill]", "deg_C =  10.0\"\r\n"},
      {"[wind_speed]", "m/s = 2.1\r\nkm/h = 7.4\r\nmph = 4.6\r\nknots =4.0\"\r\n"},
      {"[wind_direction]", "deg = 180\r\nname =  S\"\r\n"},
      {"[rain_total]", "mm =  100\"\r\n"},
      {"[rain_24h]", "mm =  0.0\"\r\n"},
      {"[rain_1h]", "mm =  0.0\"\r\n"},
      {"[pressure_relative]", "hpa =  1010.0\"\r\n"},
      {"[storm_alarm]", "name = \"none\"\r\nnumber = 0\r\n"},
  }};
  QByteArray file = sections;
  for (const Block& b : kBlocks) {
    const QByteArray header(b.header);
    // A header stands on a line of its own.
    if (file.startsWith(header + '\r') || file.startsWith(header + '\n') || file.contains('\n' + header + '\r') ||
        file.contains('\n' + header + '\n')) {
      continue;
    }
    file += header + "\r\n" + b.lines;
  }
  return file;
}

}  // namespace nephelon::testing
