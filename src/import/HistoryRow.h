#pragma once
// One History row as the importers and the remote client write it, and the
// two statements that store it. This is the only place those statements are
// built, so the duplicate test and the insert stay the same for every writer
// that identifies a reading by its DateText and TimeText.
//
//   HistoryRow row;                    // every number 0, WindDir NULL
//   row.pressure = 1013.2;  row.windDir = QStringLiteral("NNE");
//   row.when = t;  row.sourceId = 3;
//   auto stored = storeHistoryRow(db, row);   // true: inserted, false: there
//
// Contract (stable; other writers include this header):
//  - historyDuplicateQuery(sourceId, when) is exactly
//      SELECT 1 FROM HISTORY WHERE SourceID = <id> AND DateText = '<dd.mm.yyyy>'
//      AND TimeText = '<HH:nn>'
//    (one line, no break), the test for "this source already has this minute".
//  - historyInsertStatement(row) is the nineteen-value insert
//      INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature,
//      OutHumidity, Dewpoint, Windchill, WindSpeed, WindDir, Rain24Hr, RainTotal,
//      TimeText, DateText, DateRead, Rain1Hr, BarTrend, Stability, Storm,
//      SourceID) VALUES (...)
//    with numbers in the general number form (12.5, 0) or NULL where the
//    row's nulls mark them, WindDir as a quoted
//    text with apostrophes doubled, or NULL when windDir holds no text
//    (nullopt; an empty text is written as ''), TimeText 'HH:nn', DateText
//    'dd.mm.yyyy' and
//    DateRead #mm/dd/yyyy HH:nn#. Seconds of `when` are dropped everywhere.
//  - Numbers must be finite (the leading-number rule never yields anything
//    else); a non-finite value makes storeHistoryRow fail without sending the
//    insert rather than write a statement the engine would misread.
//  - storeHistoryRow runs the duplicate test and, if no row came back, the
//    insert, on the given open database: one query and at most one insert,
//    one atomic step (under the write lock taken before the test, or in the
//    caller's transaction). A row the unique index of Schema.h refuses
//    counts as already there. It reports nothing; the caller adds its own
//    title to the error. historyRowExists and insertHistoryRow are its two
//    halves, for a caller that has work to do between the test and the
//    insert inside a transaction of its own (otherwise another writer may
//    come between them).
//  - The prepared insert carries ON CONFLICT DO NOTHING after the values;
//    the written form above does not (a database without the unique index
//    takes both alike).
//  - These three run the same statements with the values bound
//    (HistoryStatements.h), prepared for the one call; a writer of many rows
//    prepares a HistoryStatements once instead. The texts above stay the
//    written form of the same statements.

#include "core/DateTime.h"
#include "core/Result.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace nephelon {

class Database;

struct HistoryRow {
  double pressure = 0;
  double inTemperature = 0;
  double inHumidity = 0;
  double outTemperature = 0;
  double outHumidity = 0;
  double dewpoint = 0;
  double windchill = 0;
  double windSpeed = 0;
  std::optional<QString> windDir;  // nullopt is SQL NULL
  double rain24Hr = 0;
  double rainTotal = 0;
  DateTime when;  // DateRead, and the source of DateText and TimeText
  double rain1Hr = 0;
  double barTrend = 0;
  double stability = 0;
  double storm = 0;
  qint32 sourceId = 0;
  // The numbers that hold no value (a peer's empty field), stored NULL
  // rather than as the 0 above: bit i is the i-th of historyInsertColumns().
  std::uint32_t nulls = 0;

  // Marks the number column of that name (of historyInsertColumns()) NULL.
  void setNull(QStringView column);
  [[nodiscard]] bool isNull(int insertColumn) const { return (nulls >> insertColumn) & 1U; }
};

[[nodiscard]] QString historyDuplicateQuery(qint32 sourceId, DateTime when);
[[nodiscard]] QString historyInsertStatement(const HistoryRow& row);
// The insert's columns, in the order both forms give the values.
[[nodiscard]] const QStringList& historyInsertColumns();
// The insert's text up to and including "VALUES (", shared by both forms.
[[nodiscard]] QString historyInsertHead();

// True when the row was inserted, false when the source already had a row
// for that minute; an error when a statement failed.
[[nodiscard]] Result<bool> storeHistoryRow(const Database& db, const HistoryRow& row);

// The duplicate test alone: true when the source has a row for that minute.
[[nodiscard]] Result<bool> historyRowExists(const Database& db, qint32 sourceId, DateTime when);
// The insert alone, without the test: true when the row went in, false when
// the unique index already held that minute.
[[nodiscard]] Result<bool> insertHistoryRow(const Database& db, const HistoryRow& row);

}  // namespace nephelon
