/*
 * Draws one of six built-in SVGs onto a transparent square pixmap, and gives a null pixmap for an
 * unlisted key, a size of zero or less, or an SVG that does not load.
 */
#include "views/WeatherPictures.h"

#include <QPainter>
#include <QSvgRenderer>

// The resource lives in a static library: it must be registered by name.
static void initWeatherPictures() { Q_INIT_RESOURCE(WeatherPictures); }

namespace nephelon {

QPixmap weatherPicture(const QString& key, int size) {
  // The initialiser of a static runs once, so the resource is registered at the first call, before
  // a :/weather path is opened.
  static const bool registered = (initWeatherPictures(), true);
  (void)registered;
  static const QStringList keys{QStringLiteral("up"),    QStringLiteral("down"), QStringLiteral("rain"),
                                QStringLiteral("cloud"), QStringLiteral("sun"),  QStringLiteral("storm")};
  if (!keys.contains(key) || size <= 0) return {};
  QSvgRenderer svg(QStringLiteral(":/weather/%1.svg").arg(key));
  if (!svg.isValid()) return {};
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  return picture;
}

}  // namespace nephelon
