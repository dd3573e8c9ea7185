/*
 * Lists and adds rows of the Sources table, and resolves a source's key or name for commands that
 * work on one source. The queries here run in lambdas given to withDatabase; a failed Status ends
 * the work without further text, as the failure has been reported, while a missing source or a
 * taken name is explained here. Adding a source checks the arguments first, then finds the primary
 * database, looks for the name, writes the row and last prints its key.
 */
#include "cli/SourceCommands.h"

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "sources/SourceTable.h"
#include "db/Database.h"
#include "remote/RecordStore.h"

#include <cstdio>
#include <optional>

namespace nephelon {

namespace {

// One value per column: nothing inside a value can start a new column or
// line.
QString escaped(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    switch (c.unicode()) {
      // The backslash is doubled so that the escaping can be undone: a stored backslash followed
      // by t comes out with two backslashes, while a real tab comes out with one.
      case '\\':
        out += QStringLiteral("\\\\");
        break;
      case '\t':
        out += QStringLiteral("\\t");
        break;
      case '\n':
        out += QStringLiteral("\\n");
        break;
      case '\r':
        out += QStringLiteral("\\r");
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A whole decimal number from min up; nothing else.
std::optional<qint32> wholeNumber(const QString& text, qint32 min) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  // Text that is not wholly a number, such as "12a", fails here, and so does one beyond 32 bits,
  // such as 3000000000. Spaces around the number are accepted.
  if (!ok || value < min) return std::nullopt;
  return value;
}

const QString kReadError = QStringLiteral("Database Read Error: ");

void noSource(const QString& command, const QString& which, const QString& path) {
  printLine(stderr, QStringLiteral("nephelon %1: there is no source %2 in %3 (see \"nephelon source list\").")
                        .arg(command, which, path));
}

struct NamedSource {
  qint32 key = 0;
  QString name;  // as stored, which may differ in letter case
};

// The source that fetch would take for name, if there is one; nullopt
// after a reported failure.
std::optional<std::optional<NamedSource>> sourceNamed(const Env& env, const QString& path, const QString& name) {
  // Stays empty when the lookup works but no source matches, which is how callers tell "no such
  // source" (inner optional empty) from a failed read (outer optional empty).
  std::optional<NamedSource> found;
  const Status s = withDatabase(env, path, kReadError, [&](const Database& db) -> Status {
    auto id = RecordStore::localSourceId(db, name);
    if (!id) return id.failure();
    if (!id.value()) return success();
    auto rs =
        db.query(QStringLiteral("SELECT SourceName FROM Sources WHERE SourceID = ") + QString::number(*id.value()));
    if (!rs) return rs.failure();
    // The name as typed stands in if the second query finds no row for the key.
    QString stored = name;
    if (!rs.value().atEnd()) {
      auto text = rs.value().text("SourceName");
      if (!text) return text.failure();
      stored = text.value();
    }
    found = NamedSource{*id.value(), stored};
    return success();
  });
  if (!s) return std::nullopt;
  return found;
}

// Returns the usage status, so that a caller can complain and leave in a single return statement.
int badValue(const QString& why) {
  printLine(stderr, QStringLiteral("nephelon source add: ") + why);
  printLine(stderr, QStringLiteral("usage: nephelon source add --name N --file F [--type 0|1] [--database D] "
                                   "[--data-id K] [--log-multiple M] [--import F] [--export F]"));
  return kExitUsage;
}

}  // namespace

int sourceListCommand(RunContext& context, const Arguments& args) {
  (void)args;
  const QString path = context.primaryDatabaseFor(QStringLiteral("source list"));
  if (path.isEmpty()) return kExitFailure;

  QStringList lines{
      QStringLiteral("SourceID\tSourceName\tSourceType\tSourceFileName\tSourceDatabase\tDataID\tLogMultiple\t"
                     "ImportFilename\tExportFilename")};
  const Status s =
      withDatabase(context.env(), path, QStringLiteral("Database Read Error: "), [&](const Database& db) -> Status {
        auto rs = db.query(QStringLiteral("SELECT * FROM Sources Order by SourceID"));
        if (!rs) return rs.failure();
        const RecordSet& r = rs.value();
        while (!r.atEnd()) {
          QStringList columns;
          for (const char* name : {"SourceID", "SourceName", "SourceType", "SourceFileName", "SourceDatabase", "DataID",
                                   "LogMultiple", "ImportFilename", "ExportFilename"}) {
            // Text reading gives numbers in their general form and NULL as "".
            auto v = r.text(name);
            if (!v) return v.failure();
            columns << escaped(v.value());
          }
          lines << columns.join(u'\t');
          // A failed step to the next row is returned as the lambda's Status, so a read that
          // breaks off midway counts as a failure and the rows gathered so far are dropped.
          if (auto next = r.moveNext(); !next) return next;
        }
        return success();
      });
  // Nothing half printed: the rows appear only when all were read.
  if (!s) return kExitFailure;
  for (const QString& line : lines) printLine(stdout, line);
  return kExitSuccess;
}

int sourceAddCommand(RunContext& context, const Arguments& args) {
  const QString name = args.value(QStringLiteral("--name"));
  if (!args.has(QStringLiteral("--name")) || name.isEmpty()) return badValue(QStringLiteral("--name is needed"));
  // Not a usage error: the option was given properly, so the reason is printed without the usage
  // line and the status is that of failed work.
  if (const Status carried = checkSourceName(name); !carried) {
    printLine(stderr, QStringLiteral("nephelon source add: ") + carried.error());
    return kExitFailure;
  }
  // Its presence alone is required. An empty value passes and leads to the warning further down,
  // and the source is still added.
  if (!args.has(QStringLiteral("--file"))) return badValue(QStringLiteral("--file is needed"));

  qint16 type = Source::kHeavyWeather;
  if (args.has(QStringLiteral("--type"))) {
    const QString t = args.value(QStringLiteral("--type")).trimmed();
    if (t == QLatin1String("0")) {
      type = Source::kHeavyWeather;
    } else if (t == QLatin1String("1")) {
      type = Source::kRss;
    } else {
      return badValue(QStringLiteral("--type must be 0 (Heavy Weather) or 1 (RSS), not \"%1\"").arg(t));
    }
  }
  // Kept optional so that "not given" differs from an explicit 0: with --data-id 0 the row keeps
  // data ID 0, without the option it takes over the new key.
  std::optional<qint32> dataId;
  if (args.has(QStringLiteral("--data-id"))) {
    dataId = wholeNumber(args.value(QStringLiteral("--data-id")), 0);
    if (!dataId) {
      return badValue(QStringLiteral("--data-id must be a whole number from 0, not \"%1\"")
                          .arg(args.value(QStringLiteral("--data-id"))));
    }
  }
  // 0 is accepted as well as the default of 1; negative values are refused by wholeNumber.
  qint32 logMultiple = 1;
  if (args.has(QStringLiteral("--log-multiple"))) {
    const auto m = wholeNumber(args.value(QStringLiteral("--log-multiple")), 0);
    if (!m) {
      return badValue(QStringLiteral("--log-multiple must be a whole number from 0, not \"%1\"")
                          .arg(args.value(QStringLiteral("--log-multiple"))));
    }
    logMultiple = *m;
  }

  // Comes after the argument checks, so a mistyped option is answered before settings are loaded
  // or a database is opened.
  const QString path = context.primaryDatabaseFor(QStringLiteral("source add"));
  if (path.isEmpty()) return kExitFailure;

  // fetch stores a reading under the source of its name: two of one name
  // would leave it to chance which one gets them.
  const auto taken = sourceNamed(context.env(), path, name);
  // The outer optional is tested first: empty means the lookup failed, and then nothing is known
  // about whether the name is free. The inner one, tested next, holds the source that has the
  // name.
  if (!taken) return kExitFailure;
  if (*taken) {
    printLine(stderr, QStringLiteral("nephelon source add: source %1 is named \"%2\" already; a source's name must "
                                     "differ from every other's (fetch finds sources by name)")
                          .arg((*taken)->key)
                          .arg((*taken)->name));
    return kExitFailure;
  }

  Source source;
  source.sourceName = name;
  source.sourceFileName = args.value(QStringLiteral("--file"));
  source.sourceType = type;
  source.sourceDatabase = args.value(QStringLiteral("--database"));
  source.importFileName = args.value(QStringLiteral("--import"));
  source.exportFileName = args.value(QStringLiteral("--export"));
  source.logMultiple = logMultiple;
  if (source.sourceFileName.isEmpty()) {
    printLine(stderr, QStringLiteral("Warning, you have not set the input source"));
  }

  // Without --data-id the source's rows are its own: the data ID is the key
  // the row gets, which is known only once it is there.
  source.dataID = dataId.value_or(0);
  // The key is chosen during the insert; a negative one means that the row was not added.
  qint32 key = addSource(context.env(), path, source);
  if (key < 0) return kExitFailure;
  // Without --data-id the row is written twice: if it gets key 7, it is first stored with data ID
  // 0 and then saved again with 7. Key 0 needs no second write, since the data ID is 0 already.
  // The key is printed after both writes have succeeded.
  if (!dataId && key != 0) {
    source.dataID = key;
    if (!saveSource(context.env(), path, source, key)) return kExitFailure;
  }
  printLine(stdout, QString::number(key));
  return kExitSuccess;
}

std::optional<qint32> sourceKeyFor(const QString& command, const Env& env, const QString& path, const QString& text) {
  // A number wins over a name: "12" means key 12 even if a source is called "12", and "-3" is
  // looked up as a name because it is below 0. Whether a row has that key is not checked here;
  // loadSourceFor does that.
  if (const auto key = wholeNumber(text, 0)) return key;
  const auto named = sourceNamed(env, path, text);
  if (!named) return std::nullopt;
  if (!*named) {
    noSource(command, QStringLiteral("named \"%1\"").arg(text), path);
    return std::nullopt;
  }
  return (*named)->key;
}

bool loadSourceFor(const QString& command, const Env& env, const QString& path, qint32 key, Source& source) {
  // Existence is asked separately from the load, so that a missing row gets its own message. It
  // also stays false when the query fails, which is why s must be tested before it.
  bool exists = false;
  const Status s = withDatabase(env, path, kReadError, [&](const Database& db) -> Status {
    auto rs = db.query(QStringLiteral("SELECT SourceID FROM Sources WHERE SourceID = ") + QString::number(key));
    if (!rs) return rs.failure();
    exists = !rs.value().atEnd();
    return success();
  });
  if (!s) return false;
  if (!exists) {
    noSource(command, QString::number(key), path);
    return false;
  }
  auto loaded = loadSource(env, path, key);  // a failure is reported
  if (!loaded) return false;
  // Assigned after the load has succeeded, so on a false return the caller's source is unchanged.
  source = std::move(*loaded);
  return true;
}

}  // namespace nephelon
