/*
 * Words a CycleStatus for the status bar and for the tray tip, leaving out what is not known. Both
 * texts give times as hours and minutes only.
 */
#include "app/CycleStatus.h"

#include "core/DateFormat.h"

namespace nephelon {

namespace {

QString timeOf(DateTime t) { return formatDateTime(t, u"HH:nn"); }

}  // namespace

QString cycleStatusText(const CycleStatus& status) {
  QString text;
  if (status.paused) {
    text = QStringLiteral("Paused");
    if (status.lastLogged) text += QStringLiteral(", last logged ") + timeOf(*status.lastLogged);
  } else {
    text =
        status.lastLogged ? QStringLiteral("Logged ") + timeOf(*status.lastLogged) : QStringLiteral("Not logged yet");
    // Only a running cycle names a next time; a paused one has none to promise.
    text += QStringLiteral(", next ") + timeOf(status.nextCycle);
  }
  // Added whether paused or not.
  if (!status.failedSource.isEmpty()) text += QStringLiteral(", %1: last read failed").arg(status.failedSource);
  return text;
}

QString trayTip(const QString& temperature, const CycleStatus& status, const QString& unit) {
  QStringList parts;
  // "-3.5" with unit "C" gives "-3.5 C"; an empty unit adds no blank either.
  if (!temperature.trimmed().isEmpty()) parts << temperature.trimmed() + (unit.isEmpty() ? unit : u' ' + unit);
  if (status.lastLogged) parts << QStringLiteral("logged ") + timeOf(*status.lastLogged);
  if (status.paused) parts << QStringLiteral("paused");
  return parts.isEmpty() ? QStringLiteral("Nephelon") : QStringLiteral("Nephelon: ") + parts.join(QStringLiteral(", "));
}

}  // namespace nephelon
