/*
 * Streams a history file into the database within one withDatabase call: each line is parsed,
 * tested for a duplicate and handed to the writer, and a last commit stores what is still pending.
 * The row count and the cancelled flag leave the lambda through captured locals, since its Status
 * carries only success or failure. From these the import's end is decided, and only a completed
 * one shows the count box.
 */
#include "import/HistoryFileImport.h"

#include "core/TextFileReader.h"
#include "db/Database.h"
#include "import/HistoryLine.h"
#include "import/ImportTitles.h"
#include "import/ImportWriter.h"

namespace nephelon {

namespace {

QString inLine(const QString& description, qint64 lineNumber) {
  return description + QStringLiteral(" (line ") + QString::number(lineNumber) + u')';
}

// Reads the whole file into writer, unless the meter stops it (true); the
// failure, if any, with the rows before it committed and counted
// (ImportWriter::failed).
Result<bool> importLines(TextFileReader& file, ImportWriter& writer, ImportProgressMeter& meter, qint32 sourceId,
                         bool tabSeparated, int year) {
  qint64 lineNumber = 0;
  bool cancelled = false;
  HistoryRow row;  // one for every line: its texts are written over in place
  while (!file.atEnd()) {
    // Asked before each read, so a stop falls between two lines; the break still leads to the
    // commit below, which keeps the rows inserted so far.
    if (!meter.keepGoing(file, writer)) {
      cancelled = true;
      break;
    }
    auto line = file.readLineView();
    if (!line) return Error(line.errorKind(), writer.failed(line.error()));
    ++lineNumber;
    if (!readHistoryLine(line.value(), tabSeparated, year, sourceId, row)) continue;
    auto present = writer.exists(sourceId, row.when);
    if (!present) return Error(present.errorKind(), writer.failed(inLine(present.error(), lineNumber)));
    if (present.value()) continue;
    if (auto done = writer.insert(row); !done) {
      return Error(done.errorKind(), writer.failed(inLine(done.error(), lineNumber)));
    }
  }
  if (auto committed = writer.commit(); !committed)
    return Error(committed.errorKind(), writer.failed(committed.error()));
  return cancelled;
}

}  // namespace

bool importHistoryFile(const Env& env, const QString& primaryDb, const QString& importFile, qint32 sourceId,
                       bool tabSeparated) {
  return importHistoryFile(env, primaryDb, importFile, sourceId, tabSeparated, {}).completed();
}

ImportResult importHistoryFile(const Env& env, const QString& primaryDb, const QString& importFile, qint32 sourceId,
                               bool tabSeparated, const ImportProgressCallback& progress) {
  if (importFile.isEmpty() || primaryDb.isEmpty()) return {};
  const int year = env.clock().now().civil().year;
  ImportProgressMeter meter(progress);
  ImportResult result;
  bool cancelled = false;
  const Status done = withDatabase(env, primaryDb, importErrorTitle(), [&](const Database& db) -> Status {
    ImportWriter writer(db);
    auto file = TextFileReader::open(importFile);
    if (!file) return Error(file.errorKind(), writer.failed(file.error()));
    auto read = importLines(*file.value(), writer, meter, sourceId, tabSeparated, year);
    // Taken before the failure test, so a failed import also returns its count; importLines has by
    // then committed or gone through writer.failed.
    result.imported = writer.count();
    if (!read) return read.failure();
    cancelled = read.value();
    return success();
  });
  if (!done) {
    result.end = ImportEnd::Failed;
  } else if (cancelled) {
    result.end = ImportEnd::Cancelled;
  } else {
    result.end = ImportEnd::Completed;
    env.ui().messageBox(importedMessage(result.imported), importMessageTitle(), MessageIcon::Information,
                        MessageButtons::Ok);
  }
  return result;
}

}  // namespace nephelon
