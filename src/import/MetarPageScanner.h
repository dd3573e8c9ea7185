#pragma once
// Reads the saved source of a METAR observations page, one line at a time,
// and gives the History rows it holds. No database, no file: the importer
// feeds it lines and stores what comes out, and a fuzzer can feed it
// anything.
//
// The page is read as the site lays it out, one table cell per line:
//  - a date heading: "3px;" then, more than 6 characters on, "</span>"; the
//    text from 6 characters after "3px;" up to "</span>" is a date written
//    "dddd mmmm d, yyyy" (Monday March 1, 2004), looked for among today and
//    the 100 days before it. No match ends the page (DateUnreadable). With
//    "</span>" not beyond that point the date becomes today.
//  - a row: the line holding "<td align" and the eleven lines after it. A
//    time cell (" WST<", " WDT<", " CST<", " CDT<", " EDT<", " EST<") has the
//    day abbreviation at characters 26-28 and the time at 30-34 (counted
//    from 1); a day abbreviation other than the last one seen moves the date
//    one day back (rows are listed newest first). Lines 1, 2, 4, 5, 6, 7, 9
//    and 11 carry direction, speed (km/h, two characters, stored as knots),
//    temperature, dew point, wind chill, humidity, rain and pressure, each
//    found by its marker and cut at a fixed offset (see the .cpp).
// Every "&" of a line is read as a blank. Values are kept from row to row:
// a cell whose marker is missing keeps what the row before left in it. Rain
// 0 after a row with rain keeps the earlier rain (the page shows rain since
// 9 am only once).
//
// A row is given only once a temperature has been read. Rows met before any
// date heading, or before any time cell, have no date or time of their own
// and are skipped, and so are rows with a value that is not a finite number
// ("nan", "inf", "1e400": finiteLeadingNumber, core/Numbers.h). A row that
// needs a value no row has given yet (a missing pressure cell, say), a time
// cell whose time is no time, and a page ending inside a row are errors.

#include "core/DateTime.h"
#include "import/HistoryRow.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace nephelon {

class MetarPageScanner {
 public:
  static constexpr double kKnotsPerKmh = 0.539956803;
  static constexpr int kDaysSearched = 101;  // today and the 100 before

  enum class Outcome {
    None,            // nothing to store (yet)
    Row,             // row() is a complete row
    DateUnreadable,  // a heading matched no date: the page ends here
    Failed,          // error() says why: the page ends here
  };

  // today is the date the heading search starts from.
  explicit MetarPageScanner(DateTime today, qint32 sourceId);

  // The next line of the page, as read from the file.
  [[nodiscard]] Outcome addLine(QStringView line);
  // The end of the file: Failed when it came inside a row.
  [[nodiscard]] Outcome finish();

  [[nodiscard]] const HistoryRow& row() const { return row_; }
  [[nodiscard]] const QString& error() const { return error_; }

 private:
  // The working values, indexes into values_.
  enum Value { Direction, Speed, Temperature, Dewpoint, Windchill, Humidity, Rain, Pressure, kValues };

  [[nodiscard]] Outcome rowStart(const QString& line);
  [[nodiscard]] Outcome rowLine(const QString& line);
  [[nodiscard]] Outcome endOfRow();
  [[nodiscard]] bool heading(QString& line);
  [[nodiscard]] std::optional<DateTime> headingDate(const QString& text);
  void take(const QString& line, QStringView marker, qsizetype offset, qsizetype length, Value value);
  [[nodiscard]] Outcome fail(const QString& why);

  DateTime today_;
  qint32 sourceId_;
  QHash<QString, int> headings_;  // "dddd mmmm d, yyyy" -> days back, made once

  DateTime date_;            // the current date d
  QString dayAbbreviation_;  // of the current date
  DateTime rowTime_;         // date and time of the row
  bool haveDate_ = false;
  bool haveTime_ = false;
  std::array<std::optional<QString>, kValues> values_;  // nullopt: never read
  std::optional<QString> rememberedRain_;               // the rain text kept for a following 0
  bool firstRow_ = true;

  int rowLine_ = -1;  // line of the current row being read, -1 outside a row
  bool done_ = false;
  HistoryRow row_;
  QString error_;
};

}  // namespace nephelon
