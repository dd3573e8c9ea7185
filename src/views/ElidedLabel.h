#pragma once
// A one-line label that shows its whole text while there is room and, when
// it is made narrower, the text cut with "…" and the whole text as its tool
// tip: a number is never shown cut without a sign of it. text() stays the
// whole text; shownText() is what is drawn at the present width.

#include <QLabel>

namespace nephelon {

class ElidedLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

  // Sets the whole text, and the tool tip when it does not fit.
  void setWholeText(const QString& text);
  [[nodiscard]] QString shownText() const;

  // Room for the whole text when it is offered, a few letters when not.
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateToolTip();
};

}  // namespace nephelon
