/*
 * Converts the filter text and opens Qt's dialogs with it, giving them no title or start folder.
 */
#include "prefs/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace nephelon {

QString FileDialogs::qtFilter(const QString& logicFilter) {
  const QStringList parts = logicFilter.split(QLatin1Char('|'));
  QStringList filters;
  // Parts are taken two at a time; a last description without patterns is dropped, so "A|*.txt|B"
  // gives "A (*.txt)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      // To Qt, "*.*" would miss names without a dot.
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    filters << QStringLiteral("%1 (%2)").arg(parts.at(i).trimmed(), patterns.join(QLatin1Char(' ')));
  }
  return filters.join(QStringLiteral(";;"));
}

QString FileDialogs::pickFile(QWidget* parent, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, QString(), QString(), qtFilter(filter));
}

QString FileDialogs::pickNewFile(QWidget* parent, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, QString(), QString(), qtFilter(filter), nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

}  // namespace nephelon
