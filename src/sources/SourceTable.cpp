/*
 * Moves sources between the Sources table and plain Source values. The functions taking a Database
 * work on a connection the caller holds and return their errors; those taking an Env and a path
 * open their own through withDatabase and give back a plain result. Loading one source and loading
 * all of them share readSource, so both convert and check a row alike. Saving falls through to
 * adding when the key has no row.
 */
#include "sources/SourceTable.h"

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

// Passes a failed read on unchanged and refuses values outside -32768 to 32767, so that a
// SourceType of 40000 makes the row unreadable rather than turning into another type.
Result<qint16> toShort(const Result<qint32>& value) {
  if (!value) return value.failure();
  if (value.value() < std::numeric_limits<qint16>::min() || value.value() > std::numeric_limits<qint16>::max()) {
    return Error(ErrorKind::InvalidInput, errors::overflow());
  }
  return static_cast<qint16>(value.value());
}

}  // namespace

// The comparison is case sensitive and looks anywhere in the name, so "North[END]" is refused as
// well. An empty name passes.
Status checkSourceName(const QString& name) {
  // The framing finds "[END]" byte for byte, so "[end]" ends nothing.
  if (name.contains(u'\t') || name.contains(u'\r') || name.contains(u'\n') || name.contains(QLatin1String("[END]"))) {
    return Error(ErrorKind::InvalidInput, QStringLiteral("a source name may not hold a tab, a line end or \"[END]\""));
  }
  return success();
}

// Collects the keys in ascending order. One unreadable key fails the whole call, and the keys
// gathered before it are dropped; an empty table gives an empty vector.
Result<std::vector<qint32>> sourceKeys(const Database& db) {
  auto rows = db.query(QStringLiteral("SELECT * FROM Sources Order by SourceID"));
  if (!rows) return rows.failure();
  std::vector<qint32> keys;
  const RecordSet& r = rows.value();
  while (!r.atEnd()) {
    const auto id = r.integer("SourceID");
    if (!id) return id.failure();
    keys.push_back(id.value());
    if (Status s = r.moveNext(); !s) return s.failure();
  }
  return keys;
}

// Three outcomes: a failure when the query or a column cannot be read, an empty optional when no
// row has this key, and otherwise the complete source. Callers must test the Result before looking
// into the optional.
Result<std::optional<Source>> readSource(const Database& db, qint32 key) {
  auto rs = db.query(selectByKey(key));
  if (!rs) return rs.failure();
  const RecordSet& r = rs.value();
  if (r.atEnd()) return std::optional<Source>();

  Source row;
  row.sourceID = key;
  const std::pair<QString*, const char*> texts[] = {
      {&row.sourceName, "sourceName"},         {&row.sourceFileName, "SourceFileName"},
      {&row.sourceDatabase, "sourceDatabase"}, {&row.importFileName, "ImportFileName"},
      {&row.exportFileName, "ExportFileName"},
  };
  // Each column name is paired with the member it fills; the first that fails abandons the row.
  for (const auto& [member, column] : texts) {
    auto v = r.text(column);
    if (!v) return v.failure();
    *member = v.value();
  }
  auto type = toShort(r.integer("SourceType"));
  if (!type) return type.failure();
  auto dataId = r.integer("DataID");
  if (!dataId) return dataId.failure();
  auto logMultiple = r.integer("LogMultiple");
  if (!logMultiple) return logMultiple.failure();
  auto enabled = r.yesNo("Enabled");
  if (!enabled) return enabled.failure();
  row.sourceType = type.value();
  row.dataID = dataId.value();
  row.logMultiple = logMultiple.value();
  row.enabled = enabled.value();
  return std::optional<Source>(std::move(row));
}

std::optional<Source> loadSource(const Env& env, const QString& path, qint32 key) {
  // Filled in only once the whole row has been read: a row that cannot be
  // read (a NULL in a number column) gives nothing, like a missing row.
  std::optional<Source> loaded;
  // The callback returns only a Status, so the source leaves through the captured optional. A
  // missing row is a success that leaves it empty.
  const Status s = withDatabase(env, path, kReadError, [&](const Database& db) -> Status {
    auto row = readSource(db, key);
    if (!row) return row.failure();
    loaded = std::move(row.value());
    return success();
  });
  if (!s) return std::nullopt;
  return loaded;
}

const QString& sourceReadErrorTitle() { return kReadError; }

// The row to update is chosen by key, not by source.sourceID, and an update leaves sourceID alone.
// If key has no row, the source is added under the next free key above the largest, and both key
// and source.sourceID take that value: with 7 the largest, saving under 50 yields 8.
bool saveSource(const Env& env, const QString& path, Source& source, qint32& key) {
  bool exists = false;
  const Status s = withDatabase(env, path, kWriteError, [&](const Database& db) -> Status {
    {
      auto rs = db.query(selectByKey(key));
      if (!rs) return rs.failure();
      exists = !rs.value().atEnd();
    }  // the existence query is finished before anything is written
    // Ends the callback without an error, so that the insert runs after it, outside this
    // connection.
    if (!exists) return success();
    const QString update =
        QStringLiteral("UPDATE Sources SET ") + QStringLiteral("SourceName = ") + sqlTextOrNull(source.sourceName) +
        QStringLiteral(", SourceType = ") + QString::number(source.sourceType) + QStringLiteral(", SourceFileName = ") +
        sqlTextOrNull(source.sourceFileName) + QStringLiteral(", sourceDatabase = ") +
        sqlTextOrNull(source.sourceDatabase) + QStringLiteral(", DataID = ") + QString::number(source.dataID) +
        QStringLiteral(", ImportFilename = ") + sqlTextOrNull(source.importFileName) +
        QStringLiteral(", ExportFilename = ") + sqlTextOrNull(source.exportFileName) +
        QStringLiteral(", LogMultiple = ") + QString::number(source.logMultiple) +
        QStringLiteral(" WHERE SourceID = ") + QString::number(key);
    auto n = db.execute(update);
    if (!n) return n.failure();
    return success();
  });
  if (!s) return false;
  if (exists) return true;
  // addSource opens its own connection; this one is already released.
  key = addSource(env, path, source);
  // addSource's answer has already replaced key, so after a failed insert the caller holds -1.
  return key > -1;
}

// Fails only when the list of keys cannot be read, and then sources is untouched. A single bad row
// is described in unread and the rest still load. Sources are appended without clearing the
// collection, so a caller that reloads must empty it first or the old entries will be found before
// the new.
Status readSources(const Database& db, const QString& path, bool enabledOnly, SourceCollection& sources,
                   std::vector<QString>& unread) {
  // The keys are gathered in full first, so no query over the table is still open while the rows
  // are read one by one.
  auto keys = sourceKeys(db);
  if (!keys) return keys.failure();
  for (qint32 key : keys.value()) {
    auto source = readSource(db, key);
    if (!source) {
      // A row that cannot be read is listed even with enabledOnly set, since its Enabled value is
      // not known.
      unread.push_back(databaseFailure(source.error(), path));
    } else if (source.value() && (!enabledOnly || source.value()->enabled)) {
      // The key is written as decimal text because the collection's lookups by number convert to
      // the same form.
      sources.add(QString::number(key), std::move(*source.value()));
    }
  }
  return success();
}

// Returns the new key, or -1 on failure. The incoming source.sourceID is ignored; the key is one
// above the largest in the table, so gaps lower down are not reused: keys 0, 1 and 5 give 6.
qint32 addSource(const Env& env, const QString& path, Source& source) {
  qint32 newKey = -1;
  const Status s = withDatabase(env, path, kAddError, [&](const Database& db) -> Status {
    qint32 next = 0;
    {
      // Sorted downwards, the first row holds the largest key. An empty table leaves next at 0,
      // which is a valid key, so callers test for above -1.
      auto rs = db.query(QStringLiteral("SELECT SourceID FROM Sources ORDER BY SourceID DESC"));
      if (!rs) return rs.failure();
      if (!rs.value().atEnd()) {
        auto largest = rs.value().integer("sourceID");
        if (!largest) return largest.failure();
        // At the top of the range there is no next key, and adding one would be undefined
        // behaviour, so the insert is refused.
        if (largest.value() == std::numeric_limits<qint32>::max()) {
          return Error(ErrorKind::InvalidInput, errors::overflow());
        }
        next = largest.value() + 1;
      }
    }
    const QString insert =
        QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName,") +
        QStringLiteral(" SourceDatabase, DataID, ImportFilename, ExportFilename, LogMultiple)") +
        QStringLiteral(" VALUES (") + QString::number(next) + QStringLiteral(", ") + sqlTextOrNull(source.sourceName) +
        QStringLiteral(", ") + QString::number(source.sourceType) + QStringLiteral(", ") +
        sqlTextOrNull(source.sourceFileName) + QStringLiteral(", ") + sqlTextOrNull(source.sourceDatabase) +
        QStringLiteral(", ") + QString::number(source.dataID) + QStringLiteral(", ") +
        sqlTextOrNull(source.importFileName) + QStringLiteral(", ") + sqlTextOrNull(source.exportFileName) +
        QStringLiteral(", ") + QString::number(source.logMultiple) + QStringLiteral(")");
    auto n = db.execute(insert);
    if (!n) return n.failure();
    // Reached only after the insert went through, which keeps -1 as the mark of failure.
    newKey = next;
    return success();
  });
  if (!s) return -1;
  // The key is taken only once the row is there, so a failed insert leaves
  // the source's key as it was.
  source.sourceID = newKey;
  // Comes after withDatabase has returned, so the message cannot hold up the insert or appear for
  // a row that was not written.
  env.ui().messageBox(QStringLiteral("Source ") + source.sourceName +
                          QStringLiteral(" has been added. When you have completed adding Sources, "
                                         "restart the application"),
                      QStringLiteral("New Source Added"), MessageIcon::Information, MessageButtons::Ok);
  return newKey;
}

// Returns false without touching the list when path or kind is empty. A kind other than "sources"
// only empties the list and returns true. Otherwise each row adds its name with its key as the
// item's number.
bool fillSourceCombo(const Env& env, const QString& path, ListControl& list, const QString& kind,
                     const QString& condition) {
  if (path.isEmpty() || kind.isEmpty()) return false;
  list.clear();
  if (kind != QLatin1String("sources")) return true;
  const Status s = withDatabase(env, path, QStringLiteral("Database Write Error: "), [&](const Database& db) -> Status {
    auto rs = db.query(QStringLiteral("SELECT * FROM Sources ") + condition + QStringLiteral(" Order by SourceID"));
    if (!rs) return rs.failure();
    const RecordSet& r = rs.value();
    // Items go in as the rows are read, so an error part way returns false with the earlier ones
    // still listed.
    while (!r.atEnd()) {
      auto name = r.text("sourceName");
      if (!name) return name.failure();
      auto id = r.integer("sourceID");
      if (!id) return id.failure();
      list.addItem(name.value(), id.value());
      if (auto next = r.moveNext(); !next) return next;
    }
    return success();
  });
  return s.ok();
}

}  // namespace nephelon
