/*
 * Draws a chart model on one hidden plot widget, encodes the result as PDF, GIF or PNG according
 * to the path's extension, and puts the bytes in place of the file there. The widget is kept
 * between calls, so each call resizes it and has ChartRenderer fill it before anything is encoded.
 * An encoding failure returns before replacePublishedFile is reached.
 */
#include "render/ChartPictureFile.h"

#include "core/PublishedFile.h"
#include "graph/ChartModel.h"
#include "render/ChartRenderer.h"
#include "render/GifEncoder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>
#include <qcustomplot.h>

namespace nephelon {

namespace {

QString extensionOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

std::optional<QByteArray> pdfBytes(QCustomPlot& plot, int width, int height) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner block matters: the painter and then the writer are destroyed at its end. The PDF
    // is finished only when painting ends, so the buffer must not be read sooner.
    QPdfWriter writer(&buffer);
    writer.setResolution(96);
    // A chart 800 pixels wide becomes 800 * 72 / 96 = 600 points. At 96 dots per inch that page is
    // 800 units wide again, so toPainter takes the pixel sizes unchanged.
    writer.setPageSize(QPageSize(QSizeF(width * 72.0 / 96.0, height * 72.0 / 96.0), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QCPPainter painter(&writer);
    if (!painter.isActive()) return std::nullopt;
    plot.toPainter(&painter, width, height);
  }
  return buffer.data();
}

}  // namespace

ChartPictureFile::ChartPictureFile() = default;

// Defined here because unique_ptr needs the complete QCustomPlot to delete it, and the header only
// declares that class.
ChartPictureFile::~ChartPictureFile() = default;

bool ChartPictureFile::knownFormat(const QString& path) { return knownPictureFormat(path); }

Status ChartPictureFile::writePicture(const ChartModel& chart, const QString& path) {
  if (!knownFormat(path)) return Error(ErrorKind::InvalidInput, QStringLiteral("Not a picture format: ") + path);
  // Made at the first picture: a run that writes none needs no widgets.
  if (!plot_) plot_ = std::make_unique<QCustomPlot>();
  QCustomPlot& plot = *plot_;
  plot.resize(chart.width, chart.height);
  ChartRenderer::render(chart, plot);

  // Encoded into memory first: an image writer into a file does not tell
  // of a short write.
  const QString ext = extensionOf(path);
  QByteArray bytes;
  bool encoded = true;
  if (ext == QLatin1String("pdf")) {
    auto pdf = pdfBytes(plot, chart.width, chart.height);
    encoded = pdf.has_value();
    if (pdf) bytes = *pdf;
  } else {
    const QImage image = plot.toPixmap(chart.width, chart.height, 1.0).toImage();
    if (ext == QLatin1String("gif")) {
      auto gif = GifEncoder::encode(image);
      encoded = gif.ok();
      if (gif) bytes = gif.value();
    } else {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      encoded = image.save(&buffer, "PNG");
    }
  }
  // Drop what the picture held; the next one renders afresh.
  plot.clearGraphs();
  plot.clearItems();
  if (!encoded) return Error(ErrorKind::Other, QStringLiteral("The picture could not be encoded: ") + path);
  return replacePublishedFile(path, bytes);
}

}  // namespace nephelon
