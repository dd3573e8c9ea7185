/*
 * Turns a table's selection into text and puts it on the clipboard when the Copy shortcut is
 * pressed. The text is built from the selection at that moment, and the action belongs to the
 * table, so it goes with it.
 */
#include "views/TableCopy.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <climits>

namespace nephelon {

QString selectedCellsAsText(const QTableView& table) {
  const QItemSelectionModel* selection = table.selectionModel();
  if (selection == nullptr) return {};
  const QModelIndexList cells = selection->selectedIndexes();
  if (cells.isEmpty()) return {};
  // Start values that the first cell replaces. Cells at row 2, column 1 and row 4, column 3 give
  // rows 2 to 4 and columns 1 to 3.
  int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
  for (const QModelIndex& cell : cells) {
    top = std::min(top, cell.row());
    bottom = std::max(bottom, cell.row());
    left = std::min(left, cell.column());
    right = std::max(right, cell.column());
  }
  QString text;
  for (int row = top; row <= bottom; ++row) {
    QStringList line;
    for (int column = left; column <= right; ++column) {
      const QModelIndex cell = table.model()->index(row, column);
      line << (selection->isSelected(cell) ? cell.data().toString() : QString());
    }
    text += line.join(u'\t') + u'\n';
  }
  return text;
}

void enableTableCopy(QTableView& table) {
  auto* copy = new QAction(QStringLiteral("&Copy"), &table);
  copy->setShortcut(QKeySequence::Copy);
  // Works only while the table or a child of it has the focus, so several tables in one window can
  // each have the shortcut.
  copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(copy, &QAction::triggered, &table, [&table] {
    const QString text = selectedCellsAsText(table);
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
  });
  table.addAction(copy);
}

}  // namespace nephelon
