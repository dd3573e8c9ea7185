/*
 * Gives a chart a context menu that writes its picture to a file or to the clipboard.
 * saveWithDialog gets a path from askForFile_, passes it to savePicture and shows a warning when
 * that returns false. The file format follows from the path's ending alone, so the dialog function
 * adds one when none was typed.
 */
#include "views/ChartMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSvgGenerator>
#include <qcustomplot.h>

namespace nephelon {

ChartMenu::ChartMenu(QCustomPlot& plot, QString defaultName)
    : QObject(&plot), plot_(plot), defaultName_(std::move(defaultName)) {
  askForFile_ = [this](QWidget* parent) {
    QString filter;
    const QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Save Picture As"), defaultName_,
        QStringLiteral("PNG picture (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"), &filter);
    // A cancelled dialog gives the empty path, which goes back unchanged. An ending in the path
    // wins over the filter: "week.svg" stays so even with the PNG filter chosen.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    // No ending typed: the filter chosen gives it.
    if (filter.contains(QLatin1String("*.svg"))) return path + QStringLiteral(".svg");
    if (filter.contains(QLatin1String("*.pdf"))) return path + QStringLiteral(".pdf");
    return path + QStringLiteral(".png");
  };
  // The widget emits customContextMenuRequested only under this policy.
  plot_.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(&plot_);
    menu.addAction(QStringLiteral("&Save Picture As…"), this, &ChartMenu::saveWithDialog);
    menu.addAction(QStringLiteral("&Copy Picture"), this, &ChartMenu::copyPicture);
    // exec returns once the menu is closed, so the menu can live on the stack.
    menu.exec(plot_.mapToGlobal(at));
  });
}

bool ChartMenu::savePicture(const QString& path) const {
  const QString suffix = QFileInfo(path).suffix().toLower();
  const int width = plot_.width();
  const int height = plot_.height();
  if (suffix == QLatin1String("pdf")) return plot_.savePdf(path, width, height);
  if (suffix == QLatin1String("svg")) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(width, height));
    // The view box has the same numbers as the size, so the plot's coordinates map one to one onto
    // the drawing.
    svg.setViewBox(QRect(0, 0, width, height));
    svg.setTitle(defaultName_);
    QCPPainter painter;
    if (!painter.begin(&svg)) return false;
    plot_.toPainter(&painter, width, height);
    // Ending the painter completes the file, so it comes before the size is read. A missing file
    // has size 0 and counts as a failure.
    painter.end();
    return QFileInfo(path).size() > 0;
  }
  // "week.jpg" becomes "week.jpg.png", while "week.PNG" is kept, because suffix was lowered before
  // the comparison.
  const QString png = suffix == QLatin1String("png") ? path : path + QStringLiteral(".png");
  return plot_.savePng(png, width, height);
}

void ChartMenu::copyPicture() const { QApplication::clipboard()->setPixmap(plot_.toPixmap()); }

void ChartMenu::saveWithDialog() {
  const QString path = askForFile_(&plot_);
  if (path.isEmpty()) return;
  if (!savePicture(path)) {
    QMessageBox::warning(&plot_, QStringLiteral("Save Picture As"),
                         QStringLiteral("The picture could not be written to %1.").arg(path));
  }
}

}  // namespace nephelon
