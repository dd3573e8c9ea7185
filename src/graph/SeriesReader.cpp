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

// The columns of the series statement by position: the value, its time
// text, then DateRead when days or midnight dates are asked for, and the
// stability code when it is.
constexpr int kValueColumn = 0;
constexpr int kTimeTextColumn = 1;
constexpr int kDateReadColumn = 2;
constexpr int kWindDirection = 11;

bool needsDateRead(SeriesFields fields) { return fields.days || fields.midnightDates; }

int stabilityColumn(SeriesFields fields) { return needsDateRead(fields) ? 3 : 2; }

// The hour and minute of a time text: the leading numbers of the text and
// of its characters 4 and 5. The usual "hh:mm" is read directly, since a
// series reads one per row.
Result<std::pair<double, double>> hourAndMinute(QByteArrayView utf8) {
  const auto digit = [&](qsizetype i) { return utf8[i] >= '0' && utf8[i] <= '9'; };
  if (utf8.size() == 5 && digit(0) && digit(1) && utf8[2] == ':' && digit(3) && digit(4)) {
    const auto value = [&](qsizetype i) { return (utf8[i] - '0') * 10 + (utf8[i + 1] - '0'); };
    return std::pair<double, double>(value(0), value(3));
  }
  const QString time = QString::fromUtf8(utf8);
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
Status readRows(const RecordSet& r, bool compass, SeriesFields fields, DateTime from, Series& series,
                const SeriesVisitor& take) {
  const int valueColumn = kValueColumn;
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
    // leading-number rule like any other. TimeText is a text column: its
    // stored bytes are its value, read in place, and a text is made of them
    // only where one is kept.
    auto stored = r.textBytes(kTimeTextColumn);
    if (!stored) return stored.failure();
    QByteArrayView timeUtf8 = stored.value();
    QByteArray converted;  // a time stored as no text, as text
    if (timeUtf8.isEmpty()) {
      auto noTime = r.isNull(kTimeTextColumn);
      if (!noTime) return noTime.failure();
      if (noTime.value()) return Error(ErrorKind::InvalidInput, errors::invalidUseOfNull());
      auto timeText = r.text(kTimeTextColumn);
      if (!timeText) return timeText.failure();
      converted = timeText.value().toUtf8();
      timeUtf8 = converted;
    }

    if (first || v > series.max) {
      series.max = v;
      series.maxTime = QString::fromUtf8(timeUtf8);
    }
    if (first || v < series.min) {
      series.min = v;
      series.minTime = QString::fromUtf8(timeUtf8);
    }
    first = false;
    auto hm = hourAndMinute(timeUtf8);
    if (!hm) return hm.failure();

    SeriesPoint point{v, timeUtf8, hm.value().first, hm.value().second, std::nullopt, std::nullopt};
    if (fields.days) {
      auto day = days.dayOf(r, kDateReadColumn);
      if (!day) return day.failure();
      point.day = day.value();
    }
    if (fields.midnightDates && point.hour == 0 && point.minute == 0 && point.timeUtf8 == QByteArrayView("00:00")) {
      auto when = r.dateTime(kDateReadColumn);
      if (!when) return when.failure();
      point.midnightDate = when.value();
    }
    // A row whose code cannot be read is taken without it, and ends the read.
    Status stability = success();
    if (fields.stability) {
      auto code = r.integer(stabilityColumn(fields));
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

QString seriesStatement(const QString& column, qint32 dataID, DateTime from, DateTime to, SeriesFields fields) {
  QString columns = column + QStringLiteral(", TimeText");
  if (needsDateRead(fields)) columns += QStringLiteral(", DateRead");
  if (fields.stability) columns += QStringLiteral(", Stability");
  return QStringLiteral("SELECT ") + columns + QStringLiteral(" From History Where") + QStringLiteral(" SourceID =") +
         QString::number(dataID) + QStringLiteral(" AND DateRead between #") + formatDateTime(from, u"mm-dd-yyyy") +
         QStringLiteral("# AND #") + formatDateTime(to, u"mm-dd-yyyy") + QStringLiteral(" 23:59") +
         QStringLiteral("# order by DateRead");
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
        auto rows = db.query(seriesStatement(type.value().historyColumn, source.dataID, from, to, fields));
        if (!rows) return rows.failure();
        return readRows(rows.value(), dataType == kWindDirection, fields, from, read.series, take);
      },
      Access::ReadOnly);
  return read;
}

}  // namespace nephelon
