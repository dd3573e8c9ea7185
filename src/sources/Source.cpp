/*
 * Loads, saves and adds one row of the Sources table through a Source object's own members, and
 * fills a list control from the same table. Each operation opens the database through
 * withDatabase, whose callback hands back a Status, while the results the caller needs travel out
 * through captured locals. Loading gathers the row in a scratch object and then copies it over.
 * Saving looks for the key first and updates that row, or falls through to addNew, which picks the
 * next key and inserts.
 */
#include "sources/Source.h"

#include "core/ListControl.h"
#include "db/Database.h"
#include "db/SqlText.h"

#include <limits>

namespace nephelon {

namespace {

const QString kReadError = QStringLiteral("Database Read Error: ");
const QString kWriteError = QStringLiteral("Database Write Error: ");
// The insert has always reported with a lower-case w; kept, since logs and
// mail filters may match on it.
const QString kAddError = QStringLiteral("Database write Error: ");

QString selectByKey(qint32 key) {
  return QStringLiteral("SELECT * FROM Sources WHERE SourceID =") + QString::number(key);
}

// Narrows a column value to 16 bits. It takes the whole Result so that a failed read passes
// straight through with its own error; a value such as 40000, above 32767, becomes an overflow
// error instead of wrapping to a negative number.
Result<qint16> toShort(const Result<qint32>& value) {
  if (!value) return Error(value.error());
  if (value.value() < std::numeric_limits<qint16>::min() ||
      value.value() > std::numeric_limits<qint16>::max()) {
    return Error(errors::overflow());
  }
  return static_cast<qint16>(value.value());
}

}  // namespace

bool Source::getSource(const QString& path, qint32 key) {
  bool found = false;
  // Read into a copy first: a row that cannot be read (a NULL in a number
  // column) leaves this object as it was, like a missing row.
  Source row(*env_);
  // The Status tells only whether the database work went through; whether there was a row travels
  // separately in found, since a missing row is no error.
  const Status s = withDatabase(*env_, path, kReadError, [&](const Database& db) -> Status {
    auto rs = db.query(selectByKey(key));
    if (!rs) return Error(rs.error());
    const RecordSet& r = rs.value();
    if (r.atEnd()) return success();

    const std::pair<QString*, const char*> texts[] = {
        {&row.sourceName_, "sourceName"},         {&row.SourceFileName_, "SourceFileName"},
        {&row.sourceDatabase_, "sourceDatabase"}, {&row.ImportFileName_, "ImportFileName"},
        {&row.ExportFileName_, "ExportFileName"},
    };
    // The first column that fails ends the read, with only the scratch object part filled.
    for (const auto& [member, column] : texts) {
      auto v = r.text(column);
      if (!v) return Error(v.error());
      *member = v.value();
    }
    auto type = toShort(r.integer("SourceType"));
    if (!type) return Error(type.error());
    auto dataId = r.integer("DataID");
    if (!dataId) return Error(dataId.error());
    auto logMultiple = r.integer("LogMultiple");
    if (!logMultiple) return Error(logMultiple.error());
    auto enabled = r.yesNo("Enabled");
    if (!enabled) return Error(enabled.error());
    row.sourceType_ = type.value();
    row.dataID_ = dataId.value();
    row.LogMultiple_ = logMultiple.value();
    row.Enabled_ = enabled.value();
    found = true;
    return success();
  });
  if (!s || !found) return false;

  // Nothing below can fail, so the object changes as a whole or not at all. The key comes from the
  // argument, not from the row.
  sourceID_ = key;
  sourceName_ = row.sourceName_;
  SourceFileName_ = row.SourceFileName_;
  sourceDatabase_ = row.sourceDatabase_;
  ImportFileName_ = row.ImportFileName_;
  ExportFileName_ = row.ExportFileName_;
  sourceType_ = row.sourceType_;
  dataID_ = row.dataID_;
  LogMultiple_ = row.LogMultiple_;
  Enabled_ = row.Enabled_;
  return true;
}

// Updates the row that key names, which need not be the one sourceID_ holds. When there is no such
// row, a new one is added under a key addNew chooses, so key may come back different from what was
// passed in: saving with 50 in a table whose largest key is 7 returns 8.
bool Source::saveSource(const QString& path, qint32& key) {
  bool exists = false;
  const Status s = withDatabase(*env_, path, kWriteError, [&](const Database& db) -> Status {
    {
      auto rs = db.query(selectByKey(key));
      if (!rs) return Error(rs.error());
      exists = !rs.value().atEnd();
    }  // the existence query is finished before anything is written
    // Success with exists still false sends control past the callback to the insert below, while a
    // failed query returns false there and never inserts.
    if (!exists) return success();
    const QString update =
        QStringLiteral("UPDATE Sources SET ") + QStringLiteral("SourceName = ") + sqlTextOrNull(sourceName_) +
        QStringLiteral(", SourceType = ") + QString::number(sourceType_) +
        QStringLiteral(", SourceFileName = ") + sqlTextOrNull(SourceFileName_) +
        QStringLiteral(", sourceDatabase = ") + sqlTextOrNull(sourceDatabase_) +
        QStringLiteral(", DataID = ") + QString::number(dataID_) +
        QStringLiteral(", ImportFilename = ") + sqlTextOrNull(ImportFileName_) +
        QStringLiteral(", ExportFilename = ") + sqlTextOrNull(ExportFileName_) +
        QStringLiteral(", LogMultiple = ") + QString::number(LogMultiple_) +
        QStringLiteral(" WHERE SourceID = ") + QString::number(key);
    auto n = db.execute(update);
    if (!n) return Error(n.error());
    return success();
  });
  if (!s) return false;
  if (exists) return true;
  // addNew opens its own connection; this one is already released.
  key = addNew(path);
  // By now key holds addNew's result, so a failed insert has replaced the caller's key with -1.
  return key > -1;
}

qint32 Source::addNew(const QString& path) {
  qint32 newKey = -1;
  const Status s = withDatabase(*env_, path, kAddError, [&](const Database& db) -> Status {
    qint32 next = 0;
    {
      // Descending order puts the largest key in the first row, so one row is enough. With an
      // empty table next stays 0 and the first source gets key 0.
      auto rs = db.query(QStringLiteral("SELECT SourceID FROM Sources ORDER BY SourceID DESC"));
      if (!rs) return Error(rs.error());
      if (!rs.value().atEnd()) {
        auto largest = rs.value().integer("sourceID");
        if (!largest) return Error(largest.error());
        // Checked before the addition, because signed overflow is undefined behaviour in C++.
        if (largest.value() == std::numeric_limits<qint32>::max()) return Error(errors::overflow());
        next = largest.value() + 1;
      }
    }
    const QString insert =
        QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName,") +
        QStringLiteral(" SourceDatabase, DataID, ImportFilename, ExportFilename, LogMultiple)") +
        QStringLiteral(" VALUES (") + QString::number(next) + QStringLiteral(", ") +
        sqlTextOrNull(sourceName_) + QStringLiteral(", ") + QString::number(sourceType_) +
        QStringLiteral(", ") + sqlTextOrNull(SourceFileName_) + QStringLiteral(", ") +
        sqlTextOrNull(sourceDatabase_) + QStringLiteral(", ") + QString::number(dataID_) +
        QStringLiteral(", ") + sqlTextOrNull(ImportFileName_) + QStringLiteral(", ") +
        sqlTextOrNull(ExportFileName_) + QStringLiteral(", ") + QString::number(LogMultiple_) +
        QStringLiteral(")");
    auto n = db.execute(insert);
    if (!n) return Error(n.error());
    // Set only after the insert succeeded; every earlier return leaves newKey at -1.
    newKey = next;
    return success();
  });
  if (!s) return -1;
  // The key is taken only once the row is there, so a failed insert leaves
  // the object's key as it was.
  sourceID_ = newKey;
  env_->ui().messageBox(QStringLiteral("Source ") + sourceName_ +
                            QStringLiteral(" has been added. When you have completed adding Sources, "
                                           "restart the application"),
                        QStringLiteral("New Source Added"), MessageIcon::Information, MessageButtons::Ok);
  return newKey;
}

// An empty path or kind returns false with the list untouched. Any other kind than "sources"
// empties the list and counts as success. A failure part way through the rows returns false but
// leaves the items added so far.
bool fillSourceCombo(const Env& env, const QString& path, ListControl& list, const QString& kind,
                     const QString& condition) {
  if (path.isEmpty() || kind.isEmpty()) return false;
  list.clear();
  if (kind != QLatin1String("sources")) return true;
  const Status s = withDatabase(env, path, QStringLiteral("Database Write Error: "), [&](const Database& db) -> Status {
    auto rs = db.query(QStringLiteral("SELECT * FROM Sources ") + condition + QStringLiteral(" Order by SourceID"));
    if (!rs) return Error(rs.error());
    const RecordSet& r = rs.value();
    while (!r.atEnd()) {
      auto name = r.text("sourceName");
      if (!name) return Error(name.error());
      auto id = r.integer("sourceID");
      if (!id) return Error(id.error());
      list.addItem(name.value(), id.value());
      // A failed step must end the loop, which otherwise stops only at the end of the rows.
      if (auto next = r.moveNext(); !next) return next;
    }
    return success();
  });
  return s.ok();
}

}  // namespace nephelon
