#pragma once
// One configured weather source: the fields of its row of the Sources
// table. Plain data; the table's operations are in sources/SourceTable.h,
// reading its current-data file is refreshSource (sources/SourceRefresh.h),
// and its latest reading is held beside it by the SourceCollection.

#include "core/CurrentDataReader.h"

#include <QString>
#include <QtGlobal>

namespace nephelon {

struct Source {
  // The values of sourceType.
  static constexpr qint16 kHeavyWeather = 0;  // the sectioned current-data file
  static constexpr qint16 kRss = 1;           // an RSS feed saved as a file

  qint32 sourceID = 0;
  QString sourceName;
  qint16 sourceType = kHeavyWeather;
  QString sourceFileName;  // the current-data file
  QString sourceDatabase;  // the database the summaries read from
  qint32 dataID = 0;       // the source's ID within sourceDatabase
  QString importFileName;
  QString exportFileName;
  qint32 logMultiple = 0;  // a row is logged every logMultiple cycles
  bool enabled = false;
};

// The format of the source's current-data file: RSS when sourceType is not 0.
[[nodiscard]] inline CurrentDataFormat currentDataFormat(const Source& source) {
  return source.sourceType == Source::kHeavyWeather ? CurrentDataFormat::Sectioned : CurrentDataFormat::Rss;
}

}  // namespace nephelon
