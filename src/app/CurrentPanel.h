#pragma once
// What the Current Weather tab and the status bar show: the ten value
// labels lblCur(0..9), the two pictures Img(0) (pressure tendency) and
// Img(1) (weather picture), and the seven status-bar panels, each with a
// text and a picture. Pictures are image keys ("up", "down", "rain",
// "cloud", "sun", "storm"); the empty key is no picture.
//
// The window draws this model; showCurrent writes it.

#include "core/Reading.h"

#include <QObject>
#include <QString>
#include <array>

namespace nephelon {

class CurrentPanel : public QObject {
  Q_OBJECT

 public:
  struct StatusPanel {
    QString key;
    QString text;
    QString picture;
  };
  enum Panel : int { Barometer, TempOut, TempIn, HumidOut, Wind, Rain, Time };

  explicit CurrentPanel(QObject* parent = nullptr);

  // Writes reading into the labels, pictures and panels.
  void showCurrent(const Reading& reading);

  [[nodiscard]] const QString& lblCur(int i) const { return lblCur_.at(static_cast<std::size_t>(i)); }
  [[nodiscard]] const QString& Img(int i) const { return img_.at(static_cast<std::size_t>(i)); }
  [[nodiscard]] const StatusPanel& panel(Panel p) const { return panels_.at(static_cast<std::size_t>(p)); }
  [[nodiscard]] const std::array<StatusPanel, 7>& panels() const { return panels_; }

 signals:
  void changed();

 private:
  std::array<QString, 10> lblCur_{};
  std::array<QString, 2> img_{};
  std::array<StatusPanel, 7> panels_;
};

}  // namespace nephelon
