#pragma once
// Ctrl+C (the desktop's Copy key) in a table view copies its selected cells
// as tab-separated text: one line per row of the selection's bounding
// rectangle, cells outside the selection left empty, so a spreadsheet
// pastes them where they stood.

#include <QString>

class QTableView;

namespace nephelon {

[[nodiscard]] QString selectedCellsAsText(const QTableView& table);
// Gives table the Copy shortcut, which puts that text on the clipboard.
void enableTableCopy(QTableView& table);

}  // namespace nephelon
