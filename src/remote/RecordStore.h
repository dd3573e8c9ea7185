#pragma once
// storeRecord: one received reading into the History table of the primary
// database, under the local source of the same name, unless that source
// already has a row for the same minute. The row is the one the importers
// write (import/HistoryRow.h): same duplicate test on DateText and
// TimeText, same nineteen values. As in the import, the duplicate test comes
// before the values are converted: a record of a minute already stored is
// already present even when a value of it could not be stored.
//
// Record fields (0..17): 1 Pressure, 2 InTemperature, 3 InHumidity,
// 4 OutTemperature, 5 OutHumidity, 6 Dewpoint, 7 Windchill, 8 WindSpeed,
// 9 WindDir ("---" is NULL), 10 RainTotal, 11 time hh:mm, 12 date
// dd.mm.yyyy, 13 Rain1Hr, 14 Rain24Hr, 15 BarTrend, 16 Stability, 17 Storm.
// A number field is a whole number text (wholeNumber, core/Numbers.h), as a
// server writes a column, or empty (a column without a value, stored as 0),
// and a measured value lies in what a station can measure
// (core/MeasurementRange.h). A record with "abc", "nan" or "1e400" in a
// number field, a humidity of 1e308 or a temperature of -500 C is malformed.
//
// The duplicate test and the insert are one step under the write lock
// (HistoryStatements::store), so a fetch beside the cycle or an import never
// stores a minute twice. Alone, every call is one connection and one
// committed insert, in a transaction of its own. Inside a batch (one turn
// of the event loop) the records share one connection and one transaction,
// committed by commitBatch: a row is only counted once its
// batch is committed, so a connection lost mid-transfer or a process that
// dies leaves only complete rows, and a repeated transfer adds none twice.
// A statement that fails inside a batch is reported and changes nothing;
// the batch goes on and the rows before it are still committed.

#include "core/Env.h"
#include "core/Result.h"
#include "db/Database.h"
#include "import/HistoryRow.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace nephelon {

enum class StoreOutcome {
  Stored,          // inserted
  AlreadyPresent,  // the source had that minute: nothing inserted
  Skipped,         // a malformed record (rowOf): nothing reported
  NoLocalSource,   // no primary database, or no local source of that name:
                   // nothing reported
  Failed,          // reported as "Update Database Error: ", naming the file
};

class RecordStore {
 public:
  RecordStore(const Env& env, QString primaryDb) : env_(env), primaryDb_(std::move(primaryDb)) {}

  [[nodiscard]] StoreOutcome store(const QString& sourceName, const QStringList& fields);
  // True when the reading is stored or was already present.
  [[nodiscard]] bool storeRecord(const QString& sourceName, const QStringList& fields) {
    const StoreOutcome o = store(sourceName, fields);
    return o == StoreOutcome::Stored || o == StoreOutcome::AlreadyPresent;
  }

  // The minute a record stands for: nothing when its date and time are not
  // valid, or their texts are longer than "hh:mm" and "dd.mm.yyyy".
  [[nodiscard]] static std::optional<DateTime> recordTime(const QStringList& fields);
  // The row a record stands for, under sourceId. Nothing (a malformed
  // record) when its date and time are not valid, a number field is no whole
  // number text or holds a value no station measures, or a value does not
  // fit its column: BarTrend, Stability or Storm beyond 16 bits (they are
  // rounded to integers), WindDir longer than 50 characters, the time text
  // longer than "hh:mm" or the date text longer than "dd.mm.yyyy".
  [[nodiscard]] static std::optional<HistoryRow> rowOf(const QStringList& fields, qint32 sourceId);
  // The SourceID of the Sources row named name, without regard to letter
  // case (the one spelt exactly so first), if there is one.
  [[nodiscard]] static Result<std::optional<qint32>> localSourceId(const Database& db, const QString& name);

  // Starts a batch; the records stored until commitBatch share one
  // transaction. Their outcomes hold only if commitBatch returns true.
  void beginBatch() { batching_ = true; }
  // Commits the batch and releases its connection; false after reporting
  // the failure (nothing of the batch is then stored).
  [[nodiscard]] bool commitBatch();

  [[nodiscard]] const QString& primaryDb() const { return primaryDb_; }

 private:
  const Env& env_;
  QString primaryDb_;
  // Declared before the transaction, so the transaction goes first.
  std::optional<Database> held_;
  std::optional<Transaction> transaction_;
  bool batching_ = false;
};

}  // namespace nephelon
