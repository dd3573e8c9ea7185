#include "cli/SourceCommands.h"

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/RunContext.h"
#include "core/clsSource.h"
#include "db/Database.h"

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
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      default: out += c;
    }
  }
  return out;
}

// A whole decimal number from min up; nothing else.
std::optional<qint32> wholeNumber(const QString& text, qint32 min) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok || value < min) return std::nullopt;
  return value;
}

int badValue(const QString& why) {
  printLine(stderr, QStringLiteral("nephelon source add: ") + why);
  printLine(stderr, QStringLiteral(
                        "usage: nephelon source add --name N --file F [--type 0|1] [--database D] "
                        "[--data-id K] [--log-multiple M] [--import F] [--export F]"));
  return kExitUsage;
}

}  // namespace

int sourceListCommand(RunContext& context, const Arguments& args) {
  (void)args;
  const QString path = context.primaryDatabaseFor(QStringLiteral("source list"));
  if (path.isEmpty()) return kExitFailure;

  QStringList lines{QStringLiteral(
      "SourceID\tSourceName\tSourceType\tSourceFileName\tSourceDatabase\tDataID\tLogMultiple\t"
      "ImportFilename\tExportFilename")};
  const Status s = withDatabase(context.env(), path, QStringLiteral("Database Read Error: "),
                                [&](const Database& db) -> Status {
    auto rs = db.query(QStringLiteral("SELECT * FROM Sources Order by SourceID"));
    if (!rs) return Error(rs.error());
    const RecordSet& r = rs.value();
    while (!r.atEnd()) {
      QStringList columns;
      for (const char* name : {"SourceID", "SourceName", "SourceType", "SourceFileName", "SourceDatabase",
                               "DataID", "LogMultiple", "ImportFilename", "ExportFilename"}) {
        // Text reading gives numbers in their general form and NULL as "".
        auto v = r.text(name);
        if (!v) return Error(v.error());
        columns << escaped(v.value());
      }
      lines << columns.join(u'\t');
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
  if (!args.has(QStringLiteral("--file"))) return badValue(QStringLiteral("--file is needed"));

  qint16 type = clsSource::kHeavyWeather;
  if (args.has(QStringLiteral("--type"))) {
    const QString t = args.value(QStringLiteral("--type")).trimmed();
    if (t == QLatin1String("0")) {
      type = clsSource::kHeavyWeather;
    } else if (t == QLatin1String("1")) {
      type = clsSource::kRss;
    } else {
      return badValue(QStringLiteral("--type must be 0 (Heavy Weather) or 1 (RSS), not \"%1\"").arg(t));
    }
  }
  std::optional<qint32> dataId;
  if (args.has(QStringLiteral("--data-id"))) {
    dataId = wholeNumber(args.value(QStringLiteral("--data-id")), 0);
    if (!dataId) {
      return badValue(QStringLiteral("--data-id must be a whole number from 0, not \"%1\"")
                          .arg(args.value(QStringLiteral("--data-id"))));
    }
  }
  qint32 logMultiple = 1;
  if (args.has(QStringLiteral("--log-multiple"))) {
    const auto m = wholeNumber(args.value(QStringLiteral("--log-multiple")), 0);
    if (!m) {
      return badValue(QStringLiteral("--log-multiple must be a whole number from 0, not \"%1\"")
                          .arg(args.value(QStringLiteral("--log-multiple"))));
    }
    logMultiple = *m;
  }

  const QString path = context.primaryDatabaseFor(QStringLiteral("source add"));
  if (path.isEmpty()) return kExitFailure;

  clsSource source(context.env());
  source.setSourceName(name);
  source.setSourceFileName(args.value(QStringLiteral("--file")));
  source.setSourceType(type);
  source.setSourceDatabase(args.value(QStringLiteral("--database")));
  source.setImportFileName(args.value(QStringLiteral("--import")));
  source.setExportFileName(args.value(QStringLiteral("--export")));
  source.setLogMultiple(logMultiple);
  if (source.SourceFileName().isEmpty()) {
    printLine(stderr, QStringLiteral("Warning, you have not set the input source"));
  }

  // Without --data-id the source's rows are its own: the data ID is the key
  // the row gets, which is known only once it is there.
  source.setDataID(dataId.value_or(0));
  qint32 key = source.addNew(path);
  if (key < 0) return kExitFailure;
  if (!dataId && key != 0) {
    source.setDataID(key);
    if (!source.saveSource(path, key)) return kExitFailure;
  }
  printLine(stdout, QString::number(key));
  return kExitSuccess;
}

}  // namespace nephelon
