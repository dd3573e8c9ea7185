/*
 * Drops the summary's insert trigger for the length of one transaction, collects the source and
 * day of each reported row in a set, then writes those days as stale in one statement and puts the
 * trigger back. triggerSql_ carries the state: while it is empty, inserted and restore do nothing,
 * so a caller takes the same steps on either engine. The order is suspend, inserted for each row,
 * restore, then the caller's commit.
 */
#include "db/HistoryInsertMarks.h"

#include "db/HistoryDays.h"

namespace nephelon {

namespace {

constexpr auto kTrigger = "HistoryDaysOnInsert";

// The insert trigger as this program makes it.
QString ownTrigger() {
  // The trailing space ends the name, so a trigger whose longer name begins the same way is not
  // taken for this one.
  const QString head = QStringLiteral("CREATE TRIGGER ") + QLatin1String(kTrigger) + u' ';
  for (const QString& sql : historyDaysSchema(Engine::SQLite)) {
    if (sql.startsWith(head)) return sql;
  }
  return {};
}

// 'yyyy-mm-dd' of a day held as yyyymmdd, as substr(DateRead, 1, 10) gives
// it for the DateRead the importers write (Schema.h, storedDateTime).
QString dayText(qint32 day) {
  // 20240307 gives 2024, then 202403 % 100 = 3, then 7, and so '2024-03-07' with its quotes, ready
  // to stand in a statement.
  const int year = day / 10000;
  const int month = day / 100 % 100;
  const int date = day % 100;
  const char text[] = {'\'',
                       static_cast<char>('0' + year / 1000 % 10),
                       static_cast<char>('0' + year / 100 % 10),
                       static_cast<char>('0' + year / 10 % 10),
                       static_cast<char>('0' + year % 10),
                       '-',
                       static_cast<char>('0' + month / 10 % 10),
                       static_cast<char>('0' + month % 10),
                       '-',
                       static_cast<char>('0' + date / 10 % 10),
                       static_cast<char>('0' + date % 10),
                       '\''};
  return QString::fromLatin1(text, sizeof text);
}

}  // namespace

Result<HistoryInsertMarks> HistoryInsertMarks::suspend(const Database& db) {
  // Outside a transaction the drop would commit by itself, and a failure before restore would
  // leave History without its trigger.
  if (db.engine() != Engine::SQLite || !db.inTransaction()) return HistoryInsertMarks(db, {});
  QString sql;
  {
    // The cursor goes before the schema changes.
    auto rows = db.query(QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'trigger' AND name = '") +
                         QLatin1String(kTrigger) + u'\'');
    if (!rows) return rows.failure();
    if (rows.value().atEnd()) return HistoryInsertMarks(db, {});
    auto text = rows.value().text(0);
    if (!text) return text.failure();
    sql = text.value();
  }
  static const QString kOwn = ownTrigger();
  if (sql != kOwn) return HistoryInsertMarks(db, {});
  if (auto dropped = db.executeNative(QStringLiteral("DROP TRIGGER ") + QLatin1String(kTrigger)); !dropped)
    return dropped.failure();
  return HistoryInsertMarks(db, sql);
}

void HistoryInsertMarks::inserted(qint32 sourceId, const DateTime::Civil& when) {
  if (!suspended()) return;
  const std::pair<qint32, qint32> day{sourceId, when.year * 10000 + when.month * 100 + when.day};
  if (day == last_) return;
  last_ = day;
  days_.insert(day);
}

Status HistoryInsertMarks::restore() {
  if (!suspended()) return success();
  // One statement for the batch's days: a few dozen for 20,000 readings.
  if (!days_.isEmpty()) {
    QString marks = QStringLiteral("INSERT OR IGNORE INTO HistoryDaysStale (SourceID, Day) VALUES ");
    bool first = true;
    for (const auto& [source, day] : days_) {
      if (!first) marks += u',';
      first = false;
      marks += u'(' + QString::number(source) + u',' + dayText(day) + u')';
    }
    if (auto marked = db_.executeNative(marks); !marked) return marked;
  }
  if (auto created = db_.executeNative(triggerSql_); !created) return created;
  // Cleared only once both statements have succeeded: after a failure suspended() still holds and
  // the collected days are kept.
  triggerSql_.clear();
  days_.clear();
  last_ = {0, -1};
  return success();
}

}  // namespace nephelon
