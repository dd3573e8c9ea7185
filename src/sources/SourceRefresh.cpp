/*
 * Reads a source's current-data file into a reading, and judges from the file's modification time
 * whether that reading should be logged. The staleness check keeps its memory in the LoadedSource,
 * so repeated calls report changes of state rather than every cycle.
 */
#include "sources/SourceRefresh.h"

#include "core/DateFormat.h"

#include <QFileInfo>

namespace nephelon {

bool refreshSource(const Env& env, const Source& source, Reading& latest) {
  if (source.sourceFileName.isEmpty()) return false;
  const BusyPointer busy(env.ui());
  const auto read = readCurrentData(source.sourceFileName, currentDataFormat(source), latest, env.clock());
  if (!read) {
    env.reportError(currentDataReadErrorTitle(), read.error());
    return false;
  }
  return read.value();
}

bool isFreshEnoughToLog(const Env& env, LoadedSource& loaded, int staleMinutes) {
  const Source& source = loaded.source;
  // Returning here, as for an unreadable time below, leaves staleReported as it was.
  if (staleMinutes <= 0 || currentDataFormat(source) == CurrentDataFormat::Rss) return true;
  const QDateTime written = QFileInfo(source.sourceFileName).lastModified();
  if (!written.isValid()) return true;
  const QString when = formatDateTime(DateTime::fromEpochMs(written.toMSecsSinceEpoch()), u"yyyy-mm-dd HH:nn:ss");
  // Strictly greater: with staleMinutes 10 the limit is 600000 ms, and a file exactly that old is
  // still fresh. The qint64 keeps the product from overflowing int.
  const bool stale = env.clock().epochMs() - written.toMSecsSinceEpoch() > qint64{staleMinutes} * 60 * 1000;
  if (stale && !loaded.staleReported) {
    env.reportError(
        QStringLiteral("Current data is stale: %1 was last written at %2").arg(source.sourceFileName, when));
  } else if (!stale && loaded.staleReported) {
    env.reportError(
        QStringLiteral("Current data is fresh again: %1 was written at %2").arg(source.sourceFileName, when));
  }
  loaded.staleReported = stale;
  return !stale;
}

QByteArray currentFileMark(const Source& source) {
  const QFileInfo file(source.sourceFileName);
  if (!file.exists()) return QByteArrayLiteral("none");
  // The size catches a rewrite that leaves the same millisecond timestamp but a different length.
  return QByteArray::number(file.lastModified().toMSecsSinceEpoch()) + ' ' + QByteArray::number(file.size());
}

}  // namespace nephelon
