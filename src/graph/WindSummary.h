#pragma once
// The wind summary of one source on one day: a wind rose whose 16 spokes
// are the sums of the wind speeds of the day's readings from each compass
// point, and a text giving the day's highest speed with its time and
// direction.
//
// The day's rows are read from the source's own database under its data ID,
// in DateRead order; the connection is opened and released per drawing.
// A reading without a speed (NULL, or a text that is no number) is left out;
// one without a direction counts for no compass point, as "---" does.
// Failures of the read are reported through the Env as "Database Read
// Error: " and leave the rose empty and the text as it was; nothing throws.
// Every drawing, also a failed one, ends with changed().
//
// Speeds are in the units set by setUnits (the stored knots until then):
// each reading is converted before it is summed, so a Beaufort rose sums
// forces.

#include "core/DateTime.h"
#include "core/Env.h"
#include "core/Units.h"
#include "sources/SourceCollection.h"
#include "graph/ChartModel.h"

#include <QObject>
#include <QString>
#include <array>
#include <optional>

namespace nephelon {

// One compass point of the rose and the day's total of speeds from there.
struct WindDirection {
  QString name;
  double total = 0;
};

// Entry i is plotted at i x 22.5 degrees; the names run counter-clockwise
// from north: N, NNW, NW ... NE, NNE.
using DirectionTable = std::array<WindDirection, 16>;

// The day's fastest reading; a later reading as fast does not replace it.
struct DayMaximum {
  double speed = 0;
  QString time;
  QString direction;
};

class WindSummary final : public QObject {
  Q_OBJECT

 public:
  // The zero-based position of WindSpeed in a whole History row; the
  // direction is read from the position after it.
  static constexpr int kSpeedPosition = 7;
  static constexpr double kAngleStep = 22.5;

  explicit WindSummary(const Env& env, QObject* parent = nullptr);

  // The units of the next reading.
  void setUnits(const ShownUnits& units) { units_ = units; }

  // The rose for the source whose key is sourceID (none when no source is
  // selected) on day. False when the day could
  // not be read: the rose is then empty and the text unchanged.
  [[nodiscard]] bool drawWindSummary(const SourceCollection& sources, std::optional<qint32> sourceID, DateTime day);
  // Reads the day's rows into maximum and table (both as they come in, so
  // start them zeroed). False, without a report, when the source has no
  // database; false with a report on any other failure.
  [[nodiscard]] bool readWindDay(const SourceCollection& sources, std::optional<qint32> sourceID, DateTime day,
                                 int speedPosition, DayMaximum& maximum, DirectionTable& table) const;
  // day moves by days and the rose is drawn for it; the drawing's result.
  [[nodiscard]] bool stepDay(int days, DateTime& day, const SourceCollection& sources, std::optional<qint32> sourceID);

  // The day's rows in the Jet dialect, whole rows in DateRead order,
  // found through the (SourceID, DateText) index.
  [[nodiscard]] static QString statement(qint32 dataID, DateTime day);

  // The 16 names with zero totals.
  [[nodiscard]] static DirectionTable emptyDirectionTable();

  [[nodiscard]] const ChartModel& chart() const { return chart_; }
  [[nodiscard]] ChartModel& chart() { return chart_; }
  // The day's maximum: "Max: ", "Max Time: " and "Dir: " lines, CR LF
  // between them.
  [[nodiscard]] const QString& maximumText() const { return maximumText_; }

 signals:
  void changed();

 private:
  [[nodiscard]] bool drawRose(const SourceCollection& sources, std::optional<qint32> sourceID, DateTime day);

  const Env& env_;
  ShownUnits units_;
  ChartModel chart_;
  QString maximumText_;
};

}  // namespace nephelon
