/*
 * Writes the points of a chart as CSV text, turning each X in hours back into a date and time.
 */
#include "graph/PointsCsv.h"

#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "graph/ChartModel.h"

#include <cmath>

namespace nephelon {

namespace {

// Inner quotes are doubled before the outer ones go on, so a"b becomes "a""b".
QString csvField(const QString& text) {
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) return text;
  QString quoted = text;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

}  // namespace

// X is rounded to whole minutes: 1.51 hours is 90.6 minutes, which gives 01:31 on firstDay.
DateTime timeDrawnAt(DateTime firstDay, double x) { return firstDay.date().addMinutes(std::round(x * 60.0)); }

QString pointsAsCsv(const ChartModel& chart, DateTime firstDay) {
  QString csv = QStringLiteral("Series,Time,Value\n");
  for (const ChartSeries& series : chart.series) {
    const QString name = csvField(series.title);
    for (const ChartPoint& p : series.points) {
      const DateTime when = timeDrawnAt(firstDay, p.x);
      csv += name + u',' + formatDateTime(when, u"yyyy-mm-dd") + u'T' + formatDateTime(when, u"HH:nn:ss") + u',' +
             generalNumber(p.value) + u'\n';
    }
  }
  return csv;
}

}  // namespace nephelon
