/*
 * Imports a saved observations page line by line: the scanner turns lines into rows, and the
 * writer stores those whose minute is not there yet. Errors pass through writer.failed(), which
 * commits what it can and adds the stored count to the text. An unreadable date and a cancel come
 * back as a PageEnd instead, and their outcome is settled after the database work is over.
 */
#include "import/MetarPageImport.h"

#include "core/TextFileReader.h"
#include "db/Database.h"
#include "import/ImportTitles.h"
#include "import/ImportWriter.h"
#include "import/MetarPageScanner.h"

namespace nephelon {

namespace {

QString inLine(const QString& description, qint64 lineNumber) {
  return description + QStringLiteral(" (line ") + QString::number(lineNumber) + u')';
}

enum class PageEnd { Read, DateUnreadable, Cancelled };

Result<PageEnd> importPage(TextFileReader& file, ImportWriter& writer, MetarPageScanner& scanner,
                           ImportProgressMeter& meter) {
  qint64 lineNumber = 0;
  // A page that lists the same minute twice stores the first row only: insert() makes the minute
  // known to the next exists().
  auto store = [&]() -> Status {
    const HistoryRow& row = scanner.row();
    auto present = writer.exists(row.sourceId, row.when);
    if (!present) return present.failure();
    if (present.value()) return success();
    return writer.insert(row);
  };
  auto outcome = MetarPageScanner::Outcome::None;
  while (!file.atEnd()) {
    if (!meter.keepGoing(file, writer)) {
      // The rows stored so far are whole; the row being read is dropped.
      if (auto committed = writer.commit(); !committed)
        return Error(committed.errorKind(), writer.failed(committed.error()));
      return PageEnd::Cancelled;
    }
    auto line = file.readLine();
    if (!line) return Error(line.errorKind(), writer.failed(line.error()));
    ++lineNumber;
    outcome = scanner.addLine(line.value());
    if (outcome == MetarPageScanner::Outcome::Row) {
      if (auto done = store(); !done) return Error(done.errorKind(), writer.failed(inLine(done.error(), lineNumber)));
    } else if (outcome != MetarPageScanner::Outcome::None) {
      break;
    }
  }
  // If the last line completed a row, none is open and there is nothing to finish. Otherwise
  // finish() fails when the file stopped inside a row.
  if (outcome == MetarPageScanner::Outcome::None) outcome = scanner.finish();
  if (outcome == MetarPageScanner::Outcome::Failed) {
    return Error(ErrorKind::InvalidInput, writer.failed(inLine(scanner.error(), lineNumber)));
  }
  // An unreadable date heading gets here too, so the rows above it are kept.
  if (auto committed = writer.commit(); !committed)
    return Error(committed.errorKind(), writer.failed(committed.error()));
  return outcome == MetarPageScanner::Outcome::DateUnreadable ? PageEnd::DateUnreadable : PageEnd::Read;
}

}  // namespace

bool importMetarPage(const Env& env, const QString& primaryDb, const QString& importFile, qint32 sourceId) {
  return importMetarPage(env, primaryDb, importFile, sourceId, {}).completed();
}

ImportResult importMetarPage(const Env& env, const QString& primaryDb, const QString& importFile, qint32 sourceId,
                             const ImportProgressCallback& progress) {
  if (importFile.isEmpty() || primaryDb.isEmpty()) return {};
  // The clock is read once, so an import that runs past midnight keeps the same today.
  MetarPageScanner scanner(env.clock().now(), sourceId);
  ImportProgressMeter meter(progress);
  int count = 0;
  PageEnd end = PageEnd::Read;
  const Status done = withDatabase(env, primaryDb, importErrorTitle(), [&](const Database& db) -> Status {
    ImportWriter writer(db);
    auto file = TextFileReader::open(importFile);
    if (!file) return Error(file.errorKind(), writer.failed(file.error()));
    auto read = importPage(*file.value(), writer, scanner, meter);
    // Taken before the failure check and while the writer still exists, so a failed import also
    // returns the number of rows it stored.
    count = writer.count();
    if (!read) return read.failure();
    end = read.value();
    return success();
  });
  if (!done) return {ImportEnd::Failed, count};
  if (end == PageEnd::DateUnreadable) {
    env.ui().messageBox(QStringLiteral("Date unable to be read"), QStringLiteral("Nephelon"), MessageIcon::Critical,
                        MessageButtons::Ok);
    return {ImportEnd::Failed, count};
  }
  if (end == PageEnd::Cancelled) return {ImportEnd::Cancelled, count};
  env.ui().messageBox(importedMessage(count), importMessageTitle(), MessageIcon::Information, MessageButtons::Ok);
  return {ImportEnd::Completed, count};
}

}  // namespace nephelon
