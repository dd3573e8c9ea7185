/*
 * Painting and the tool tip both ask shownText(), which cuts the text afresh at each call; the tip
 * is renewed only by setWholeText() and on resize.
 */
#include "views/ElidedLabel.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

namespace nephelon {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  updateToolTip();
}

// A plain setText() would leave the old tool tip in place.
void ElidedLabel::setWholeText(const QString& text) {
  setText(text);
  updateToolTip();
  update();
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
  // The first letters and the ellipsis.
  const QSize whole = QLabel::minimumSizeHint();
  const int few = fontMetrics().horizontalAdvance(text().left(3) + QStringLiteral("…"));
  // For "7" the ellipsis makes few the wider, so the whole width is taken.
  return {std::min(whole.width(), few), whole.height()};
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shownText(),
                        foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  updateToolTip();
}

// Text that fits comes back from shownText() unchanged, and the empty string clears the tip.
void ElidedLabel::updateToolTip() { setToolTip(shownText() == text() ? QString() : text()); }

}  // namespace nephelon
