#pragma once
// What the Current Weather tab and the status bar show: the ten value
// texts (barometer, temperature out, humidity out, temperature in, humidity
// in, wind speed, wind direction, time of the reading, rain in the last hour
// and the last 24 hours, in that order), the pressure tendency's and the
// weather's pictures, and the seven status-bar panels, each with a text and
// a picture. Pictures are image keys ("up", "down", "rain",
// "cloud", "sun", "storm"); the empty key is no picture.
//
// Values are shown in the units chosen (setUnits); a unit other than the
// stored one is written after each value it converts, while the stored
// units keep the texts as they have always been.
//
// The window draws this model; showCurrent writes it.

#include "core/Reading.h"
#include "core/Units.h"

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

  // The units of the next showCurrent.
  void setUnits(const ShownUnits& units) { units_ = units; }
  // The unit to write after valueText(1) where it is quoted (the tray's
  // tip): "C" for the stored unit, as always; empty when the text has it.
  [[nodiscard]] QString temperatureUnit() const;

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
  ShownUnits units_;
  std::array<QString, kValueCount> values_{};
  QString tendencyPicture_;
  QString weatherPicture_;
  std::array<StatusPanel, 7> panels_;
};

}  // namespace nephelon
