#include "render/ChartPictureFile.h"

#include "graph/ChartModel.h"
#include "render/ChartRenderer.h"
#include "render/GifEncoder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>
#include <qcustomplot.h>

namespace nephelon {

namespace {

QString extensionOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

std::optional<QByteArray> pdfBytes(QCustomPlot& plot, int width, int height) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(96);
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

ChartPictureFile::~ChartPictureFile() = default;

bool ChartPictureFile::knownFormat(const QString& path) {
  const QString ext = extensionOf(path);
  return ext == QLatin1String("gif") || ext == QLatin1String("png") || ext == QLatin1String("pdf");
}

bool ChartPictureFile::writePicture(const ChartModel& chart, const QString& path) {
  if (!knownFormat(path)) return false;
  // Made at the first picture: a run that writes none needs no widgets.
  if (!plot_) plot_ = std::make_unique<QCustomPlot>();
  QCustomPlot& plot = *plot_;
  plot.resize(chart.width, chart.height);
  ChartRenderer::render(chart, plot);

  const QString ext = extensionOf(path);
  QByteArray bytes;
  if (ext == QLatin1String("pdf")) {
    auto pdf = pdfBytes(plot, chart.width, chart.height);
    if (!pdf) return false;
    bytes = *pdf;
  } else {
    const QImage image = plot.toPixmap(chart.width, chart.height, 1.0).toImage();
    if (ext == QLatin1String("gif")) {
      auto gif = GifEncoder::encode(image);
      if (!gif) return false;
      bytes = gif.value();
    } else {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      if (!image.save(&buffer, "PNG")) return false;
    }
  }
  // Drop what the picture held; the next one renders afresh.
  plot.clearGraphs();
  plot.clearItems();

  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (out.write(bytes) != bytes.size()) return false;  // discarded unfinished
  return out.commit();
}

}  // namespace nephelon
