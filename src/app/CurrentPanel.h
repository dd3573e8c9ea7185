#pragma once
// What the Current Weather tab and the status bar show: the ten value
// texts (barometer, temperature out, humidity out, temperature in, humidity
// in, wind speed, wind direction, time of the reading, rain in the last hour
// and the last 24 hours, in that order), the pressure tendency's and the
// weather's pictures, and the seven status-bar panels, each with a text and
// a picture. Pictures are image keys ("up", "down", "rain",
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

  static constexpr int kValueCount = 10;
  // Value i (0..9) in the order above.
  [[nodiscard]] const QString& valueText(int i) const { return values_.at(static_cast<std::size_t>(i)); }
  [[nodiscard]] const QString& tendencyPicture() const { return tendencyPicture_; }
  [[nodiscard]] const QString& weatherPicture() const { return weatherPicture_; }
  [[nodiscard]] const StatusPanel& panel(Panel p) const { return panels_.at(static_cast<std::size_t>(p)); }
  [[nodiscard]] const std::array<StatusPanel, 7>& panels() const { return panels_; }

 signals:
  void changed();

 private:
  std::array<QString, kValueCount> values_{};
  QString tendencyPicture_;
  QString weatherPicture_;
  std::array<StatusPanel, 7> panels_;
};

}  // namespace nephelon
