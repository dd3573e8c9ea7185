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

// The columns of the series statement by position: the values, one per
// data type read, then the time text, DateRead when days or midnight dates
// are asked for, and the stability code when it is.

bool needsDateRead(SeriesFields fields) { return fields.days || fields.midnightDates || fields.dateRead; }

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

// One data type's column as the rows are read: where it is, where its
// points go, and its failure, which ends its series alone.
struct ColumnRead {
  int position = 0;
  bool compass = false;
  const SeriesVisitor* take = nullptr;
  SeriesRead* read = nullptr;
  bool first = true;
  bool failed = false;
};

// The rows of r, each to the columns with a value on it and as far as each
// column could be read: a column's failure (a time that cannot be read on a
// row where it has a value, its visitor's refusal) ends that column's
// series as its own read would have ended; a failure of the rows ends all.
Status readRows(const RecordSet& r, std::vector<ColumnRead>& columns, SeriesFields fields, DateTime from) {
  const int timeColumn = static_cast<int>(columns.size());
  const int dateReadColumn = timeColumn + 1;
  const int stabilityColumn = needsDateRead(fields) ? timeColumn + 2 : timeColumn + 1;
  const auto fail = [](ColumnRead& c, Status why) {
    c.read->status = std::move(why);
    c.failed = true;
  };
  DayCounter days(from);
  std::vector<std::optional<double>> values(columns.size());
  std::size_t open = columns.size();
  for (; !r.atEnd() && open > 0;) {
    bool any = false;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      values[k].reset();
      if (columns[k].failed) continue;
      if (columns[k].compass) {
        auto text = r.text(columns[k].position);
        if (!text) return text.failure();
        values[k] = compassToNumber(text.value());
      } else {
        auto n = numberOrGap(r, columns[k].position);
        if (!n) return n.failure();
        values[k] = n.value();
      }
      any = any || values[k].has_value();
    }
    if (!any && !fields.gaps) {
      if (Status next = r.moveNext(); !next) return next;
      continue;
    }
    // What fails from here fails each column with a value on this row.
    const auto failValued = [&](const Status& why) {
      for (std::size_t k = 0; k < columns.size(); ++k) {
        if (values[k] && !columns[k].failed) {
          fail(columns[k], why);
          --open;
          values[k].reset();
        }
      }
    };
    // A NULL time is an error; an empty or odd one reads by the
    // leading-number rule like any other. TimeText is a text column: its
    // stored bytes are its value, read in place, and a text is made of them
    // only where one is kept.
    auto stored = r.textBytes(timeColumn);
    if (!stored) return stored.failure();
    QByteArrayView timeUtf8 = stored.value();
    QByteArray converted;  // a time stored as no text, as text
    Status timeRead = success();
    if (timeUtf8.isEmpty()) {
      auto noTime = r.isNull(timeColumn);
      if (!noTime) return noTime.failure();
      if (noTime.value()) {
        timeRead = Error(ErrorKind::InvalidInput, errors::invalidUseOfNull());
      } else {
        auto timeText = r.text(timeColumn);
        if (!timeText) return timeText.failure();
        converted = timeText.value().toUtf8();
        timeUtf8 = converted;
      }
    }
    // The highest and lowest count the rows with a time, as before a NULL
    // one ends the read.
    if (timeRead) {
      for (std::size_t k = 0; k < columns.size(); ++k) {
        if (!values[k]) continue;
        Series& series = columns[k].read->series;
        const double v = *values[k];
        if (columns[k].first || v > series.max) {
          series.max = v;
          series.maxTime = QString::fromUtf8(timeUtf8);
        }
        if (columns[k].first || v < series.min) {
          series.min = v;
          series.minTime = QString::fromUtf8(timeUtf8);
        }
        columns[k].first = false;
      }
    }
    SeriesPoint point{0, timeUtf8, 0, 0, std::nullopt, std::nullopt, 0, {}};
    const auto rowPart = [&]() -> Status {
      if (!timeRead) return timeRead;
      if (fields.dateRead) {
        auto when = r.textBytes(dateReadColumn);
        if (!when) return when.failure();
        point.dateReadUtf8 = when.value();
      }
      auto hm = hourAndMinute(timeUtf8);
      if (!hm) return hm.failure();
      point.hour = hm.value().first;
      point.minute = hm.value().second;
      if (fields.days) {
        auto day = days.dayOf(r, dateReadColumn);
        if (!day) return day.failure();
        point.day = day.value();
      }
      if (fields.midnightDates && point.hour == 0 && point.minute == 0 && point.timeUtf8 == QByteArrayView("00:00")) {
        auto when = r.dateTime(dateReadColumn);
        if (!when) return when.failure();
        point.midnightDate = when.value();
      }
      return success();
    }();
    if (!rowPart) failValued(rowPart);
    // A row whose code cannot be read is taken without it, and ends the read.
    Status stability = success();
    if (fields.stability) {
      auto code = r.integer(stabilityColumn);
      if (code) {
        point.stability = code.value();
      } else {
        stability = code.failure();
      }
    }
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (!values[k]) continue;
      point.value = *values[k];
      if (Status taken = (*columns[k].take)(point); !taken) {
        fail(columns[k], taken);
        --open;
        values[k].reset();
      }
    }
    // A gap is only a break in its line: one whose time cannot be read is
    // left out, and fails nothing.
    if (fields.gaps && rowPart) {
      point.gap = true;
      point.value = 0;
      for (std::size_t k = 0; k < columns.size(); ++k) {
        if (values[k] || columns[k].failed) continue;
        if (Status taken = (*columns[k].take)(point); !taken) {
          fail(columns[k], taken);
          --open;
        }
      }
      point.gap = false;
    }
    if (!stability) failValued(stability);
    if (Status next = r.moveNext(); !next) return next;
  }
  return success();
}

QString statementOf(const QString& list, qint32 dataID, DateTime from, DateTime to) {
  return QStringLiteral("SELECT ") + list + QStringLiteral(" From History Where") + QStringLiteral(" SourceID =") +
         QString::number(dataID) + QStringLiteral(" AND DateRead between #") + formatDateTime(from, u"mm-dd-yyyy") +
         QStringLiteral("# AND #") + formatDateTime(to, u"mm-dd-yyyy") + QStringLiteral(" 23:59") +
         QStringLiteral("# order by DateRead");
}

}  // namespace

QString seriesStatement(const QStringList& columns, qint32 dataID, DateTime from, DateTime to, SeriesFields fields) {
  QString list = columns.join(QStringLiteral(", ")) + QStringLiteral(", TimeText");
  if (needsDateRead(fields)) list += QStringLiteral(", DateRead");
  if (fields.stability) list += QStringLiteral(", Stability");
  return statementOf(list, dataID, from, to);
}

QString seriesValuesStatement(const QString& column, qint32 dataID, DateTime from, DateTime to) {
  return statementOf(column + QStringLiteral(", DateRead"), dataID, from, to);
}

std::vector<SeriesRead> readSeries(const SeriesSource& source, const std::vector<qint16>& dataTypes, DateTime from,
                                   DateTime to, SeriesFields fields, const std::vector<SeriesVisitor>& takes) {
  std::vector<SeriesRead> reads(dataTypes.size());
  std::vector<ColumnRead> columns;
  QStringList names;
  for (std::size_t k = 0; k < dataTypes.size(); ++k) {
    const auto type = nephelon::dataType(dataTypes[k]);
    if (!type) {
      for (SeriesRead& read : reads) read.status = type.failure();
      return reads;
    }
    names << type.value().historyColumn;
    columns.push_back({static_cast<int>(k), dataTypes[k] == kWindDirectionType, &takes[k], &reads[k]});
  }
  const Status status = onDatabase(
      source.database,
      [&](const Database& db) -> Status {
        auto rows = db.query(seriesStatement(names, source.dataID, from, to, fields));
        if (!rows) return rows.failure();
        return readRows(rows.value(), columns, fields, from);
      },
      Access::ReadOnly);
  // A failure of the rows themselves is every column's that had not failed;
  // a column's own is worded as that of the rows is.
  for (ColumnRead& c : columns) {
    if (c.failed) {
      const Status& own = c.read->status;
      c.read->status = Error(own.errorKind(), databaseFailure(own.error(), source.database));
    } else if (!status) {
      c.read->status = status;
    }
  }
  return reads;
}

}  // namespace nephelon
