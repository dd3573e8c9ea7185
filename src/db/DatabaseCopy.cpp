/*
 * Streams the tables from a read-only source connection to a target connection, in the order
 * tables() lists them. copyDatabase first makes sure the target's History index can refuse
 * duplicates, then counts and copies each table, and only afterwards moves the favourites' key
 * sequence on, rebuilds the daily summary and counts the target. copyTable picks one of two ways
 * to leave out rows already there: a bulk insert for tables with unique keys, or a lookup before
 * each insert for those with an identity. Batches committed before a failure stay in the target,
 * and a later run skips their rows.
 */
#include "db/DatabaseCopy.h"

#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/HistoryDays.h"

#include <QElapsedTimer>
#include <limits>

namespace nephelon {

namespace {

// The order of columns matters: it serves the SELECT, the INSERT and the positions in each row
// read. Each name in identity must also stand in columns, because copyTable looks up its position
// there.
struct TableCopy {
  QString table;
  QStringList columns;
  // The columns that name a row, for a table without a unique key; empty
  // where the insert's conflict clause leaves out a row already there.
  QStringList identity;
};

const std::vector<TableCopy>& tables() {
  static const std::vector<TableCopy> list{
      {QStringLiteral("Sources"),
       {"SourceID", "SourceName", "SourceType", "SourceFileName", "SourceDatabase", "DataID", "ImportFilename",
        "ExportFilename", "LogMultiple", "Enabled"},
       {}},
      {QStringLiteral("Favorites"), {"FavID", "FavName", "DayOnly", "DateRange", "Export"}, {}},
      {QStringLiteral("Traces"),
       {"TraceID", "FavID", "SourceID", "TraceColor", "DataType", "Offset", "ShowNotes"},
       {"FavID", "TraceID"}},
      {QStringLiteral("DayDiary"), {"DiaryDate", "Details", "Rain", "Storm", "Hail", "Frost"}, {"DiaryDate"}},
      {QStringLiteral("History"),
       {"Pressure", "InTemperature", "InHumidity", "OutTemperature", "OutHumidity", "Dewpoint", "Windchill",
        "WindSpeed", "WindDir", "RainTotal", "TimeText", "DateText", "DateRead", "Rain1Hr", "Rain24Hr", "BarTrend",
        "Stability", "Storm", "SourceID"},
       {}},
  };
  return list;
}

// A batch is committed after this many rows or this long, whichever first.
constexpr int kBatchRows = 5000;
// Time bounds how long a batch keeps the target's write lock when rows are slow; the row count
// bounds it when they are fast.
constexpr qint64 kBatchMillis = 500;

// The count is read as a 64-bit number, so a large History table does not overflow it.
Result<qint64> countRows(const Database& db, const QString& table) {
  auto rows = db.query(QStringLiteral("SELECT count(*) FROM ") + table);
  if (!rows) return rows.failure();
  auto n = rows.value().value(0);
  if (!n) return n.failure();
  return n.value().toLongLong();
}

// The value read, bound as it was stored.
SqlValue bindable(const QVariant& v) {
  // An integer is bound as 32 bits when it fits and as a double otherwise: 2000000000 stays an
  // integer, 3000000000 goes as a double. Bytes are taken as UTF-8 text, and a value of any type
  // not listed, an empty QVariant among them, becomes NULL.
  switch (v.typeId()) {
    case QMetaType::LongLong: {
      const qlonglong n = v.toLongLong();
      if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max()) {
        return SqlValue(static_cast<qint32>(n));
      }
      return SqlValue(static_cast<double>(n));
    }
    case QMetaType::Double:
      return SqlValue(v.toDouble());
    case QMetaType::QString:
      return SqlValue(v.toString());
    case QMetaType::QByteArray:
      return SqlValue(QString::fromUtf8(v.toByteArray()));
    default:
      return SqlValue::null();
  }
}

// Whether the target refuses a second History row for a source and minute,
// which the copy relies on to add nothing the second time.
Result<bool> historyIsUnique(const Database& db) {
  auto rows = db.query(db.engine() == Engine::PostgreSQL
                           ? QStringLiteral("SELECT count(*) FROM pg_index WHERE indisunique"
                                            " AND indexrelid = to_regclass('historybysourceanddate')")
                           : QStringLiteral("SELECT count(*) FROM pragma_index_list('History')"
                                            " WHERE name = 'HistoryBySourceAndDate' AND \"unique\" = 1"));
  if (!rows) return rows.failure();
  auto n = rows.value().integer(0);
  if (!n) return n.failure();
  return n.value() == 1;
}

Status copyTable(const Database& source, const Database& target, const TableCopy& t, qint64 total,
                 const std::function<void(const CopyProgress&)>& progress) {
  const QString columns = t.columns.join(QStringLiteral(", "));
  QStringList marks;
  for (qsizetype i = 0; i < t.columns.size(); ++i) marks << QStringLiteral("?");
  const QString values = marks.join(QStringLiteral(", "));
  // A table with unique keys takes its rows in bulk, leaving out those it
  // holds. A row of a table without one is looked for first; a NULL in its
  // identity matches a NULL.
  std::optional<BulkInsert> bulk;
  std::optional<PreparedStatement> insert;
  std::optional<PreparedStatement> lookup;
  // Positions of the identity columns within a row, in the order of the lookup's marks. For
  // Traces, identity is FavID, TraceID while the columns begin TraceID, FavID, so this becomes {1,
  // 0}.
  std::vector<int> identityAt;
  if (t.identity.isEmpty()) {
    auto prepared = BulkInsert::prepare(target, t.table, t.columns);
    if (!prepared) return prepared.failure();
    bulk.emplace(prepared.value());
  } else {
    auto prepared = target.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.table, columns, values));
    if (!prepared) return prepared.failure();
    insert.emplace(prepared.value());
    // A plain = would never match a NULL, so a row with a NULL in its identity would be inserted
    // again by every copy.
    const QString same =
        target.engine() == Engine::PostgreSQL ? QStringLiteral(" IS NOT DISTINCT FROM ?") : QStringLiteral(" IS ?");
    QStringList tests;
    for (const QString& c : t.identity) {
      tests << c + same;
      identityAt.push_back(static_cast<int>(t.columns.indexOf(c)));
    }
    auto found = target.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(t.table, tests.join(u" AND "_qs)));
    if (!found) return found.failure();
    lookup = found.value();
  }

  // One cursor on the source stays open across all the batches; the commits below are on the other
  // connection and do not disturb it.
  auto rows = source.query(QStringLiteral("SELECT %1 FROM %2").arg(columns, t.table));
  if (!rows) return rows.failure();
  const RecordSet& r = rows.value();
  qint64 done = 0;
  std::vector<SqlValue> row;
  std::vector<SqlValue> key;
  while (!r.atEnd()) {
    // A return before the commit destroys batch and rolls back its rows, so the target holds whole
    // batches only.
    Transaction batch = target.transaction();
    if (!batch.ok()) return batch.failure();
    QElapsedTimer age;
    age.start();
    // The clock is read only when n is 255, 511, 767 and so on, to spare a call for each row. A
    // slow batch therefore ends after 255 rows at the earliest, and every batch takes at least one
    // row, so the outer loop always advances.
    for (int n = 0; !r.atEnd() && n < kBatchRows && (n % 256 != 255 || age.elapsed() < kBatchMillis); ++n) {
      row.clear();
      for (int i = 0; i < static_cast<int>(t.columns.size()); ++i) {
        auto v = r.value(i);
        if (!v) return v.failure();
        row.push_back(bindable(v.value()));
      }
      if (bulk) {
        if (auto s = bulk->add(row); !s) return s;
        // Rows are sent in groups of kRows; a smaller remainder waits in bulk until finish().
        if (bulk->held() >= BulkInsert::kRows) {
          if (auto s = bulk->send(); !s) return s;
        }
      } else {
        key.clear();
        for (int i : identityAt) key.push_back(row[static_cast<std::size_t>(i)]);
        // The lookup runs inside the same transaction as the inserts, so it also sees rows added
        // earlier in this batch: of two source rows with the same DiaryDate, the first is kept.
        auto found = lookup->query(key);
        if (!found) return found.failure();
        const bool there = !found.value().atEnd();
        lookup->release();
        if (!there) {
          if (auto s = insert->execute(row); !s) return s.failure();
        }
      }
      // Rows the target already held count too, so done reaches total on a repeated copy as well.
      ++done;
      if (auto next = r.moveNext(); !next) return next;
    }
    // The rows still held must go out before the commit, or they would fall outside this batch's
    // transaction.
    if (bulk) {
      if (auto s = bulk->finish(); !s) return s.failure();
    }
    if (auto s = batch.commit(); !s) return s;
    if (progress) progress({t.table, done, total});
    // Called after the commit, when the write lock is free for another writer to take.
    target.letWaitingWritersIn();
  }
  // An empty table never enters the loop, so this is its only report: 0 of 0.
  if (progress) progress({t.table, done, total});
  return success();
}

}  // namespace

const std::vector<QString>& copiedTables() {
  static const std::vector<QString> names = [] {
    std::vector<QString> n;
    for (const TableCopy& t : tables()) n.push_back(t.table);
    return n;
  }();
  return names;
}

Result<std::vector<TableRows>> copyDatabase(const QString& from, const QString& to,
                                            const std::function<void(const CopyProgress&)>& progress) {
  if (from.isEmpty() || to.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("No database path given."));
  if (from == to)
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("A database cannot be copied into itself (%1)").arg(shownDatabaseName(from)));
  auto source = Database::open(from, Access::ReadOnly);
  if (!source) return source.failure();
  auto target = Database::open(to);
  if (!target) return target.failure();
  const auto onSource = [&](const QString& why) { return Error(ErrorKind::Database, databaseFailure(why, from)); };
  const auto onTarget = [&](const QString& table, const QString& why) {
    return Error(ErrorKind::Database, databaseFailure(table + QStringLiteral(": ") + why, to));
  };

  // Checked before the first write, so a target that fails it is left unchanged.
  auto unique = historyIsUnique(target.value());
  if (!unique) return onTarget(QStringLiteral("History"), unique.error());
  if (!unique.value()) {
    return Error(
        ErrorKind::Database,
        databaseFailure(
            QStringLiteral("History has no unique index on SourceID and DateRead, so a second copy would double its "
                           "rows; make the target with nephelon create-db"),
            to));
  }

  std::vector<TableRows> counts;
  for (const TableCopy& t : tables()) {
    auto total = countRows(source.value(), t.table);
    if (!total) return onSource(total.error());
    if (auto s = copyTable(source.value(), target.value(), t, total.value(), progress); !s) {
      return onTarget(t.table, s.error());
    }
    counts.push_back({t.table, total.value(), 0});
  }
  if (target.value().engine() == Engine::PostgreSQL) {
    // Keys were copied as they are: the next favourite takes the next one.
    if (auto s = target.value().executeNative(QStringLiteral(
            "SELECT setval(pg_get_serial_sequence('favorites', 'favid'), COALESCE(max(FavID), 0) + 1, false)"
            " FROM Favorites"));
        !s) {
      return onTarget(QStringLiteral("Favorites"), s.error());
    }
  }
  // The target's daily summary, whole.
  auto summary = hasHistoryDays(target.value());
  if (!summary) return onTarget(QStringLiteral("HistoryDays"), summary.error());
  if (summary.value()) {
    if (auto s = rebuildEveryStaleDay(target.value()); !s) return onTarget(QStringLiteral("HistoryDays"), s.error());
  }
  // The target is counted whole, so to may exceed from: 100 rows copied beside 40 others give 100
  // and 140.
  for (TableRows& c : counts) {
    auto n = countRows(target.value(), c.table);
    if (!n) return onTarget(c.table, n.error());
    c.to = n.value();
  }
  return counts;
}

}  // namespace nephelon
