#pragma once
// Qt's file dialogs for the logic's file filters, each modal over its parent
// and giving the empty text when cancelled. The window's user interface and
// the preferences dialog both open them, so they sit here, below both.
//
// A filter comes in the logic's form, "description|patterns" pairs joined by
// "|" ("Data File|currdat.lst;*.txt;*.xml|All Files|*.*"); qtFilter turns it
// into Qt's ("Data File (currdat.lst *.txt *.xml);;All Files (*)").

#include <QString>

class QWidget;

namespace nephelon {

class FileDialogs {
 public:
  FileDialogs() = delete;

  [[nodiscard]] static QString qtFilter(const QString& logicFilter);
  // A file to read.
  [[nodiscard]] static QString pickFile(QWidget* parent, const QString& filter);
  // A file to write or make, which need not exist yet (a new database):
  // Qt's save dialog without the overwrite question.
  [[nodiscard]] static QString pickNewFile(QWidget* parent, const QString& filter);
};

}  // namespace nephelon
