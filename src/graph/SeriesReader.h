#pragma once
// One data type of one source over a run of days, read as plain data: the
// rows in DateRead order with their values and time texts (and, when asked,
// the date of each midnight row and each row's stability code), each handed
// to the caller as it is read, and the highest and the lowest value with
// their times. It knows no chart: the history graph draws from a series, and
// whatever else shows one reads it the same way. Nothing keeps the rows: a
// ten-year series is a million of them, and the graph keeps what it draws.
//
// The rows are the source's own under its data ID, from midnight of the
// first day to 23:59 of the last, read on a read-only connection of the
// read's own. A row whose value is missing (NULL, or a text that is no
// number) is a gap: it is left out of the points and of the highest and
// lowest, and is no failure. A failed read has handed over the rows read
// before the failure (the graph shows them) and gives the reason worded as
// withDatabase words it; reporting it is the caller's part. Nothing throws.

#include "core/DateTime.h"
#include "core/Result.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

namespace nephelon {

// Where a source's readings are: its database and its data ID there.
struct SeriesSource {
  QString database;
  qint32 dataID = 0;
};

// What is read besides value and time, since each costs a column per row.
struct SeriesFields {
  bool midnightDates = false;  // the DateRead of each row timed "00:00"
  bool stability = false;      // the stability code of each row
  bool days = false;           // the day of each row by its DateRead
  bool dateRead = false;       // the stored DateRead of each row
  // A row without the type's value is handed over too, as a gap point
  // (when its time can be read): what shows a break where one is.
  bool gaps = false;
};

struct SeriesPoint {
  double value = 0;
  // The TimeText as stored, in UTF-8, valid while the point is handed over.
  QByteArrayView timeUtf8;
  [[nodiscard]] QString time() const { return QString::fromUtf8(timeUtf8); }
  // The leading numbers of the time text and of its characters 4 and 5.
  double hour = 0;
  double minute = 0;
  std::optional<DateTime> midnightDate;
  // Missing when not asked for, and on a row whose code could not be read.
  std::optional<qint32> stability;
  // Whole calendar days from the first day read to the row's DateRead; 0
  // when not asked for.
  int day = 0;
  // The DateRead as stored ('yyyy-mm-dd hh:mm:ss'), when asked for; valid
  // while the point is handed over.
  QByteArrayView dateReadUtf8;
  // A row without a value (asked for with gaps); value is then 0.
  bool gap = false;
};

struct Series {
  // The first of the highest and of the lowest values, with its time text;
  // zero and empty without rows.
  double max = 0;
  QString maxTime;
  double min = 0;
  QString minTime;
};

struct SeriesRead {
  Series series;  // also of what was read before a failure
  Status status = success();
};

// Takes each row's point in turn; a failure it returns ends the read with it.
using SeriesVisitor = std::function<Status(SeriesPoint&)>;

// The rows of each of dataTypes (data type numbers, core/DataTypes.h) of
// source from the day of from to the day of to, read in one pass: each row
// once, takes[k] taking the points of dataTypes[k]. A row counts for a type
// where that type has a value on it, and one type's failure ends its own
// read alone, so each read is what that type's read alone would give.
[[nodiscard]] std::vector<SeriesRead> readSeries(const SeriesSource& source, const std::vector<qint16>& dataTypes,
                                                 DateTime from, DateTime to, SeriesFields fields,
                                                 const std::vector<SeriesVisitor>& takes);

// The statement the reads run, in the Jet dialect: of each row only the
// History columns drawn and what fields asks for.
[[nodiscard]] QString seriesStatement(const QStringList& columns, qint32 dataID, DateTime from, DateTime to,
                                      SeriesFields fields);
// The narrowest read of one numeric column over the same rows, in the same
// order: the value and the stored DateRead, for a reader that needs no
// clock time (the web page's series).
[[nodiscard]] QString seriesValuesStatement(const QString& column, qint32 dataID, DateTime from, DateTime to);

}  // namespace nephelon
