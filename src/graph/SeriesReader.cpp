#include "graph/SeriesReader.h"

#include "core/DataTypes.h"
#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "graph/CompassPoints.h"
#include "graph/NumberOrGap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nephelon {

namespace {

// History columns by position from 0, for the whole-row query.
constexpr int kTimeTextColumn = 10;
constexpr int kDateReadColumn = 12;
constexpr int kStabilityColumn = 16;
constexpr int kWindDirection = 11;

// The hour and minute of a time text: the leading numbers of the text and
// of its characters 4 and 5. The usual "hh:mm" is read directly, since a
// series reads one per row.
Result<std::pair<double, double>> hourAndMinute(const QString& time) {
  const auto digit = [&](qsizetype i) { return time[i] >= u'0' && time[i] <= u'9'; };
  if (time.size() == 5 && digit(0) && digit(1) && time[2] == u':' && digit(3) && digit(4)) {
    const auto value = [&](qsizetype i) { return (time[i].unicode() - u'0') * 10 + (time[i + 1].unicode() - u'0'); };
    return std::pair<double, double>(value(0), value(3));
  }
  auto h = leadingNumber(time);
  if (!h) return h.failure();
  auto m = leadingNumber(QStringView(time).mid(3, 2));
  if (!m) return m.failure();
  return std::pair<double, double>(h.value(), m.value());
}

// The day of a row's DateRead, stored as 'yyyy-mm-dd hh:mm:ss', counted
// from first. The rows come in time order, so the stored bytes are compared
// with the previous row's date and parsed only when the date changes: this
// runs for every point of a year's graph.
class DayCounter {
 public:
  explicit DayCounter(DateTime first) : first_(first.date()) {}

  Result<int> dayOf(const RecordSet& r, int column) {
    auto bytes = r.textBytes(column);
    if (!bytes) return bytes.failure();
    const QByteArrayView date = bytes.value().first(std::min<qsizetype>(bytes.value().size(), 10));
    if (!known_ || date != QByteArrayView(previous_)) {
      auto text = r.text(column);
      if (!text) return text.failure();
      auto when = parseStoredDateTime(text.value());
      if (!when) return when.failure();
      day_ = static_cast<int>(std::lround(when.value().date().dayNumber() - first_.dayNumber()));
      previous_ = date.toByteArray();
      known_ = true;
    }
    return day_;
  }

 private:
  DateTime first_;
  QByteArray previous_;
  bool known_ = false;
  int day_ = 0;
};

// The rows of r to take, each as far as it could be read, and their highest
// and lowest into series.
Status readRows(const RecordSet& r, int valueColumn, bool compass, SeriesFields fields, DateTime from, Series& series,
                const SeriesVisitor& take) {
  DayCounter days(from);
  for (bool first = true; !r.atEnd();) {
    double v = 0;
    if (compass) {
      auto text = r.text(valueColumn);
      if (!text) return text.failure();
      v = compassToNumber(text.value());
    } else {
      auto n = numberOrGap(r, valueColumn);
      if (!n) return n.failure();
      if (!n.value()) {
        if (Status next = r.moveNext(); !next) return next;
        continue;
      }
      v = *n.value();
    }
    // A NULL time is an error; an empty or odd one reads by the
    // leading-number rule like any other. TimeText is a text column, so its
    // text is its value, without a variant made per row.
    auto noTime = r.isNull(kTimeTextColumn);
    if (!noTime) return noTime.failure();
    if (noTime.value()) return Error(ErrorKind::InvalidInput, errors::invalidUseOfNull());
    auto timeText = r.text(kTimeTextColumn);
    if (!timeText) return timeText.failure();
    QString time = timeText.value();

    if (first || v > series.max) {
      series.max = v;
      series.maxTime = time;
    }
    if (first || v < series.min) {
      series.min = v;
      series.minTime = time;
    }
    first = false;
    auto hm = hourAndMinute(time);
    if (!hm) return hm.failure();

    SeriesPoint point{v, std::move(time), hm.value().first, hm.value().second, std::nullopt, std::nullopt};
    if (fields.days) {
      auto day = days.dayOf(r, kDateReadColumn);
      if (!day) return day.failure();
      point.day = day.value();
    }
    if (fields.midnightDates && point.hour == 0 && point.minute == 0 && point.time == QLatin1String("00:00")) {
      auto when = r.dateTime(kDateReadColumn);
      if (!when) return when.failure();
      point.midnightDate = when.value();
    }
    // A row whose code cannot be read is taken without it, and ends the read.
    Status stability = success();
    if (fields.stability) {
      auto code = r.integer(kStabilityColumn);
      if (code) {
        point.stability = code.value();
      } else {
        stability = code.failure();
      }
    }
    if (Status taken = take(point); !taken) return taken;
    if (!stability) return stability;
    if (Status next = r.moveNext(); !next) return next;
  }
  return success();
}

}  // namespace

QString seriesStatement(qint32 dataID, DateTime from, DateTime to) {
  return QStringLiteral("SELECT * From History Where") + QStringLiteral(" SourceID =") + QString::number(dataID) +
         QStringLiteral(" AND DateRead between #") + formatDateTime(from, u"mm-dd-yyyy") + QStringLiteral("# AND #") +
         formatDateTime(to, u"mm-dd-yyyy") + QStringLiteral(" 23:59") + QStringLiteral("# order by DateRead");
}

SeriesRead readSeries(const SeriesSource& source, qint16 dataType, DateTime from, DateTime to, SeriesFields fields,
                      const SeriesVisitor& take) {
  SeriesRead read;
  const auto type = nephelon::dataType(dataType);
  if (!type) {
    read.status = type.failure();
    return read;
  }
  read.status = onDatabase(
      source.database,
      [&](const Database& db) -> Status {
        auto rows = db.query(seriesStatement(source.dataID, from, to));
        if (!rows) return rows.failure();
        return readRows(rows.value(), type.value().columnPosition - 1, dataType == kWindDirection, fields, from,
                        read.series, take);
      },
      Access::ReadOnly);
  return read;
}

}  // namespace nephelon
