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

// Reads the whole file into writer; the failure, if any, with the rows before
// it committed and counted (ImportWriter::failed).
Status importLines(TextFileReader& file, ImportWriter& writer, qint32 sourceId, bool tabSeparated,
                   int year) {
  qint64 lineNumber = 0;
  while (!file.atEnd()) {
    auto line = file.readLine();
    if (!line) return Error(writer.failed(line.error()));
    ++lineNumber;
    const auto record = readHistoryLine(line.value(), tabSeparated, year, sourceId);
    if (!record) continue;
    auto present = writer.exists(sourceId, record->row.when);
    if (!present) return Error(writer.failed(inLine(present.error(), lineNumber)));
    if (present.value()) continue;
    if (!record->numberError.isEmpty()) {
      return Error(writer.failed(inLine(record->numberError, lineNumber)));
    }
    if (auto done = writer.insert(record->row); !done) {
      return Error(writer.failed(inLine(done.error(), lineNumber)));
    }
  }
  if (auto committed = writer.commit(); !committed) return Error(writer.failed(committed.error()));
  return success();
}

}  // namespace

bool importHistoryFile(const Env& env, const QString& primaryDb, const QString& importFile,
                       qint32 sourceId, bool tabSeparated) {
  if (importFile.isEmpty() || primaryDb.isEmpty()) return false;
  const int year = env.clock().now().civil().year;
  int count = 0;
  const Status done = withDatabase(env, primaryDb, importErrorTitle(), [&](const Database& db) -> Status {
    ImportWriter writer(db);
    auto file = TextFileReader::open(importFile);
    if (!file) return Error(writer.failed(file.error()));
    Status read = importLines(*file.value(), writer, sourceId, tabSeparated, year);
    count = writer.count();
    return read;
  });
  if (!done) return false;
  env.ui().messageBox(importedMessage(count), importMessageTitle(), MessageIcon::Information,
                      MessageButtons::Ok);
  return true;
}

}  // namespace nephelon
