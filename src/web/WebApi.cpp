/*
 * Answers one GET or HEAD request at a time: WebApi::answer() finds the handler for the path,
 * builds a Call for that request alone and passes it on. The Call turns the query's text into
 * checked values and holds the loaded sources and the last error, so concurrent requests share
 * neither. A handler checks its other parameters before it looks up the source, so a bad one is
 * refused before a database is opened. It then reads, and builds its body with Qt's JSON classes,
 * except that a series is written byte by byte for its size. Failures travel back as Result or
 * Status and become an HTTP status in failed() or at the point of reading.
 */
#include "web/WebApi.h"

#include "alarm/AlarmState.h"
#include "core/DataTypes.h"
#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "diary/DayDiary.h"
#include "graph/FavouriteRows.h"
#include "graph/Palette.h"
#include "graph/MaxMinSummary.h"
#include "graph/NumberOrGap.h"
#include "graph/RainSummary.h"
#include "graph/RecordsSummary.h"
#include "graph/SeriesReader.h"
#include "graph/WindSummary.h"
#include "web/LiveReadings.h"
#include "web/QuietEnv.h"
#include "web/RecordsRequest.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace nephelon {

namespace {

const QString kReadError = QStringLiteral("Database Read Error: ");

// An answer that is no JSON body of 200: the status for its kind.
WebResponse failed(const Error& error) {
  // The kind alone picks the status, so code that builds an Error decides here whether the caller
  // is blamed (400, 404) or the server (500). A kind not listed falls to 500.
  switch (error.kind()) {
    case ErrorKind::InvalidInput:
      return WebResponse::error(400, error.description());
    case ErrorKind::NotFound:
      return WebResponse::error(404, error.description());
    default:
      return WebResponse::error(500, error.description());
  }
}

// InvalidInput is what makes failed() answer 400, and the name goes into the text so the caller
// sees which parameter to mend.
Error badParameter(const QString& name, const QString& why) {
  return Error(ErrorKind::InvalidInput, QStringLiteral("the parameter '%1' %2").arg(name, why));
}

// Meant for arrays and objects only: any other kind of value has no object to give and would come
// out as {}.
QByteArray compact(const QJsonValue& value) {
  return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// A number as the command prints it (its general form), so the page shows
// the digits `nephelon summary` does.
QJsonValue printedNumber(double value) { return generalNumber(value).toDouble(); }

// A JSON string of text: quotes, backslashes and control characters escaped.
void appendString(QByteArray& out, const QString& text) {
  // Writes the surrounding quotes too, so the caller adds none. The text goes out as UTF-8, with
  // characters beyond ASCII left unescaped, as JSON allows.
  out += '"';
  for (const char c : text.toUtf8()) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // The character follows its own backslash, so a"b becomes a\"b.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += QByteArrayLiteral("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
    } else {
      out += c;
    }
  }
  out += '"';
}

// One call's parameters and the sources it reads, with its quiet Env.
class Call {
 public:
  // Request and settings are held by reference, so a Call must not outlive either. It lives on the
  // stack of answer() for the length of one handler.
  Call(const WebRequest& request, Clock& clock, const Settings& settings)
      : request_(request), quiet_(clock), settings_(settings) {}

  [[nodiscard]] const Env& env() const { return quiet_.env(); }
  [[nodiscard]] const WebRequest& request() const { return request_; }
  [[nodiscard]] QString lastError() const { return quiet_.lastError(); }
  [[nodiscard]] const Settings& settings() const { return settings_; }
  [[nodiscard]] const SourceCollection& sources() const { return sources_; }

  // Must have succeeded before sources() is of use. source() calls it by itself, so only a handler
  // that takes no source parameter needs to call it.
  [[nodiscard]] Status loadSources() {
    if (settings_.data().database.isEmpty())
      return Error(ErrorKind::Other, QStringLiteral("no weather database is set"));
    // A database that cannot be read is the server's failure, whatever its kind.
    const Status loaded = loadEnabledSources(env(), settings_.data().database, sources_);
    // The kind is replaced on purpose: a NotFound passed on as it is would reach failed() and be
    // answered as 404, as if the caller had named a wrong source.
    if (!loaded) return Error(ErrorKind::Other, loaded.error());
    return loaded;
  }

  // The enabled source the parameter 'source' names or numbers.
  [[nodiscard]] Result<const Source*> source() {
    const auto text = request_.parameter(QStringLiteral("source"));
    // An empty text counts as missing, and is refused before any database is opened.
    if (!text || text->isEmpty()) return badParameter(QStringLiteral("source"), QStringLiteral("is missing"));
    if (Status loaded = loadSources(); !loaded) return loaded.failure();
    // The pointer comes from sources_, so use it only while this Call lives and do not load the
    // sources again meanwhile.
    const Source* found = sources_.findNamedOrNumbered(*text);
    if (found == nullptr)
      return Error(ErrorKind::NotFound, QStringLiteral("no source named or numbered \"%1\"").arg(*text));
    return found;
  }
  // The same, holding a weather database.
  [[nodiscard]] Result<const Source*> sourceWithDatabase() {
    auto found = source();
    // A failed lookup skips this test and is returned unchanged below, so a missing parameter
    // stays 400 and an unknown source keeps its own message.
    if (found && found.value()->sourceDatabase.isEmpty()) {
      return Error(ErrorKind::NotFound,
                   QStringLiteral("the source \"%1\" has no weather database").arg(found.value()->sourceName));
    }
    return found;
  }

  // YYYY-MM-DD as that day's midnight; fallback when absent (none: required).
  [[nodiscard]] Result<DateTime> day(const QString& name, std::optional<DateTime> fallback = std::nullopt) const {
    // One per call: the server calls from several threads.
    const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto text = request_.parameter(name);
    if (!text) {
      // The fallback serves only an absent parameter. One that is present but empty fails the
      // pattern and is a 400.
      if (fallback) return *fallback;
      return badParameter(name, QStringLiteral("is missing"));
    }
    const auto m = form.match(*text);
    // The pattern checks the digits and dashes only, so 2024-13-01 passes it. Whether such a date
    // exists is left to fromCivil, whose empty result leads to the same 400 as a text of the wrong
    // form.
    const auto value = m.hasMatch()
                           ? DateTime::fromCivil(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                           : std::nullopt;
    if (!value) return badParameter(name, QStringLiteral("is not a date (YYYY-MM-DD): ") + *text);
    return *value;
  }
  // YYYY-MM as its first day; this month when absent.
  [[nodiscard]] Result<DateTime> month(const QString& name) const {
    // One per call: the server calls from several threads.
    const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const auto text = request_.parameter(name);
    if (!text) {
      // The current month comes from the Call's clock and not from the system directly, so a clock
      // set by the caller decides it.
      const DateTime::Civil now = env().clock().now().civil();
      return DateTime::fromCivil(now.year, now.month, 1).value();
    }
    const auto m = form.match(*text);
    const auto value =
        m.hasMatch() ? DateTime::fromCivil(m.captured(1).toInt(), m.captured(2).toInt(), 1) : std::nullopt;
    if (!value) return badParameter(name, QStringLiteral("is not a month (YYYY-MM): ") + *text);
    return *value;
  }
  // A whole number from lowest to highest; fallback when absent.
  [[nodiscard]] Result<std::optional<int>> integer(const QString& name, int lowest, int highest,
                                                   std::optional<int> fallback = std::nullopt) const {
    const auto text = request_.parameter(name);
    // Without a fallback this is a success holding an empty optional, meaning "not asked for".
    // Callers have to test the Result first and the optional after it, as seriesAnswer does with
    // points.
    if (!text) return fallback;
    bool isNumber = false;
    const int n = text->toInt(&isNumber);
    // Both limits are allowed values. A text that is no number, or too large for an int, fails
    // through isNumber and gets the same message.
    if (!isNumber || n < lowest || n > highest) {
      return badParameter(
          name, QStringLiteral("is not a whole number from %1 to %2: %3").arg(lowest).arg(highest).arg(*text));
    }
    return std::optional<int>(n);
  }
  // The data type 'type' names (case aside) or numbers.
  [[nodiscard]] Result<int> type() const {
    const auto text = request_.parameter(QStringLiteral("type"));
    if (!text) return badParameter(QStringLiteral("type"), QStringLiteral("is missing"));
    const auto found = findDataType(*text);
    if (!found)
      return badParameter(
          QStringLiteral("type"),
          QStringLiteral("names no data type (0 to 11, or a name such as \"Temperature Out\"): ") + *text);
    return *found;
  }
  // units=settings: the settings' units; absent: the stored ones (null).
  [[nodiscard]] Result<const ShownUnits*> units() const {
    const auto text = request_.parameter(QStringLiteral("units"));
    // Null is a success here and stands for the stored units, so a handler must test the Result
    // for failure and the pointer for null separately.
    if (!text) return static_cast<const ShownUnits*>(nullptr);
    if (*text != QLatin1String("settings"))
      return badParameter(QStringLiteral("units"), QStringLiteral("takes only \"settings\""));
    // Points into the settings the Call refers to, so nothing is copied and the pointer stays good
    // for the whole request.
    return &settings_.units().shown;
  }
  // from and to (to defaults to from), to not before from and the range at
  // most mostDays days long.
  [[nodiscard]] Result<std::pair<DateTime, DateTime>> range(int mostDays) const {
    auto from = day(QStringLiteral("from"));
    if (!from) return from.failure();
    // The value of 'from' is the fallback, so leaving 'to' out asks for a single day.
    auto to = day(QStringLiteral("to"), from.value());
    if (!to) return to.failure();
    // Both end days count, hence the 1 added: 2024-03-01 to 2024-03-03 is a difference of 2 and a
    // range of 3 days. Day numbers are floating point, so they are rounded and not cut, lest a
    // tiny error lose a day.
    const long days = std::lround(to.value().dayNumber() - from.value().dayNumber()) + 1;
    // A 'to' one day before 'from' gives -1 + 1 = 0, so anything under 1 is a reversed range.
    if (days < 1) return badParameter(QStringLiteral("to"), QStringLiteral("is before 'from'"));
    if (days > mostDays)
      return badParameter(QStringLiteral("to"), QStringLiteral("makes a range longer than %1 days").arg(mostDays));
    return std::pair(from.value(), to.value());
  }

 private:
  const WebRequest& request_;
  QuietEnv quiet_;
  const Settings& settings_;
  SourceCollection sources_;
};

// --- /api/sources, /api/current -------------------------------------------

WebResponse sourcesAnswer(Call& call) {
  if (Status loaded = call.loadSources(); !loaded) return failed(loaded.failure());
  QJsonArray list;
  // Only sources that loadSources() put into the collection are listed. With none, the answer is
  // an empty array and not an error.
  call.sources().forEach([&](const LoadedSource& l) {
    list.append(QJsonObject{{QStringLiteral("id"), l.source.sourceID},
                            {QStringLiteral("name"), l.source.sourceName},
                            {QStringLiteral("type"), l.source.sourceType}});
  });
  return WebResponse::json(compact(list));
}

WebResponse currentAnswer(Call& call) {
  auto units = call.units();
  if (!units) return failed(units.failure());
  auto source = call.source();
  if (!source) return failed(source.failure());
  // The reading is taken in stored form and the units are handed to currentJson, with null for the
  // stored ones.
  return WebResponse::json(currentJson(readLiveReading(call.env(), call.settings(), *source.value()), units.value()));
}

// --- /api/series -----------------------------------------------------------

// A point of a series as the page gets it: its time text and its value,
// not-a-number for a gap.
struct TimedValue {
  // Exactly 19 bytes, as in 2024-03-10T12:35:00, with no terminating zero: copy it by length and
  // never treat it as a C string.
  char time[19];
  double value;
};

// The points to give out of all, at most most of them: all when they are
// few enough, else for each of most / 2 runs of points in turn its lowest
// and its highest in time order, so no peak is lost. A run without a value
// gives one gap; a gap within a run of values is drawn over, as a pixel
// column draws it.
std::vector<std::size_t> decimated(const std::vector<TimedValue>& all, std::size_t most) {
  std::vector<std::size_t> keep;
  // The whole list of positions is returned, gaps included, so a short series passes unthinned.
  if (all.size() <= most) {
    keep.resize(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) keep[i] = i;
    return keep;
  }
  // Each run may yield two points, so halving keeps the total within most; an odd most of 5 gives
  // 2 runs and at most 4 points. The most passed in must be at least 2, or there would be no run
  // at all, and seriesAnswer's lower limit for points sees to that.
  const std::size_t buckets = most / 2;
  keep.reserve(buckets * 2);
  for (std::size_t b = 0; b < buckets; ++b) {
    // Multiplying before dividing makes the runs meet without hole or overlap and end exactly at
    // the last point. For 10 points and 3 runs they are 0 to 2, 3 to 5 and 6 to 9.
    const std::size_t begin = b * all.size() / buckets;
    const std::size_t end = (b + 1) * all.size() / buckets;
    std::optional<std::size_t> low;
    std::optional<std::size_t> high;
    for (std::size_t i = begin; i < end; ++i) {
      const double v = all[i].value;
      // Not-a-number has to be skipped before the comparisons: it compares false with everything,
      // so as the first value of a run it would stay low and high for good.
      if (std::isnan(v)) continue;
      // The strict comparisons keep the earliest of equal values. In a flat run low and high are
      // then the same point, and it is given once.
      if (!low || v < all[*low].value) low = i;
      if (!high || v > all[*high].value) high = i;
    }
    if (!low) {
      if (begin < end) keep.push_back(begin);
      continue;
    }
    // Positions stand for time order, so the smaller goes first whether it is the low or the high.
    // For values 5, 9, 2 the high at 1 goes out before the low at 2.
    keep.push_back(std::min(*low, *high));
    if (*low != *high) keep.push_back(std::max(*low, *high));
  }
  return keep;
}

// The time text of a stored DateRead drawn offset days earlier, as a
// trace with that offset lies over the range asked for. A row's date is
// shifted once per day, since the rows come in time order.
class TimeShifter {
 public:
  // A positive offset moves the written date back, a negative one forward. Use one shifter per
  // series, since it remembers the last date it converted.
  explicit TimeShifter(int offset) : offset_(offset) {}
  void write(QByteArrayView stored, char* into) {
    // Fills exactly 19 bytes of into, whatever the length of the stored text. What goes beyond the
    // seconds is cut: 2024-03-10 12:35:00.000 becomes 2024-03-10T12:35:00.
    const qsizetype n = std::min<qsizetype>(stored.size(), 19);
    std::memcpy(into, stored.data(), static_cast<std::size_t>(n));
    std::memset(into + n, '0', static_cast<std::size_t>(19 - n));
    if (n > 10) into[10] = 'T';
    // The length test also guards first(10) below, which needs ten bytes to be there.
    if (offset_ == 0 || n < 10) return;
    // Parsing a date is dear beside copying ten bytes, so it is done only when the day changes.
    // Rows out of order would still come out right, only more slowly.
    if (QByteArrayView(stored.first(10)) != QByteArrayView(stored_)) {
      stored_ = stored.first(10).toByteArray();
      const QDate day = QDate::fromString(QString::fromLatin1(stored_), Qt::ISODate).addDays(-offset_);
      // A text that is no date is kept as stored, so one odd row does not spoil the answer.
      shifted_ = day.isValid() ? day.toString(Qt::ISODate).toLatin1() : stored_;
    }
    if (shifted_.size() == 10) std::memcpy(into, shifted_.constData(), 10);
  }

 private:
  int offset_;
  QByteArray stored_;
  QByteArray shifted_;
};

WebResponse seriesAnswer(Call& call) {
  auto type = call.type();
  if (!type) return failed(type.failure());
  auto units = call.units();
  if (!units) return failed(units.failure());
  // An empty optional means no thinning. The lower limit of 2 leaves decimated() at least one run
  // to work with.
  auto points = call.integer(QStringLiteral("points"), 2, WebApi::kMostPoints);
  if (!points) return failed(points.failure());
  auto offset = call.integer(QStringLiteral("offset"), -WebApi::kMostDays, WebApi::kMostDays, 0);
  if (!offset) return failed(offset.failure());
  // Thinned answers are bounded by points, so they may span up to kMostDays; with every row given
  // out, the range itself has to be held to kMostDaysWhole.
  auto range = call.range(points.value() ? WebApi::kMostDays : WebApi::kMostDaysWhole);
  if (!range) return failed(range.failure());
  auto source = call.sourceWithDatabase();
  if (!source) return failed(source.failure());

  const dataTypeInfo info = dataType(type.value()).value();
  const ShownUnits* shown = units.value();
  const Quantity quantity = info.quantity;
  const int days = *offset.value();
  TimeShifter shifter(days);

  QByteArray body;
  body += QByteArrayLiteral("{\"source\":") + QByteArray::number(source.value()->sourceID) +
          QByteArrayLiteral(",\"type\":");
  appendString(body, info.displayName);
  body += QByteArrayLiteral(",\"unit\":");
  appendString(body, unitLabel(type.value(), shown));
  body += QByteArrayLiteral(",\"points\":[");

  // Each point is written in place at the end of the body, which has room
  // made for what is asked: the points, or a 5-minute series of the range
  // (a year is some hundred thousand of them); the room doubles when full.
  const auto rangeDays = static_cast<qsizetype>(
      std::max(1.0, std::round(range.value().second.date().dayNumber() - range.value().first.date().dayNumber()) + 1));
  // A day has 288 steps of 5 minutes. One day without points thus reserves 288 * 36 = 10368 bytes
  // and the spare 64. The figure is only a guess at the size: too small a one costs a resize and
  // no data.
  const qsizetype expected = points.value() ? *points.value() : rangeDays * 288;
  // From here on used is the true length of the body and body.size() only the room, until both are
  // brought together after the reading. Nothing may be appended to body in between.
  qsizetype used = body.size();
  body.resize(used + std::min<qsizetype>(expected * 36, qsizetype{8} << 20) + 64);
  bool first = true;
  const auto appendPoint = [&](const char* time, double value) {
    // A point takes at most 49 bytes: 24 for comma, brackets, quotes and time, 24 for the number
    // and 1 for the closing bracket. With 64 free, the writes below need no checks of their own.
    if (used + 64 > body.size()) body.resize(body.size() * 2);
    // Fetched anew for each point and after the resize, which may move the buffer.
    char* const point = body.data() + used;
    char* end = point;
    if (!first) *end++ = ',';
    first = false;
    *end++ = '[';
    *end++ = '"';
    std::memcpy(end, time, 19);
    end += 19;
    *end++ = '"';
    *end++ = ',';
    // JSON has no not-a-number, so a gap goes out as null and keeps its time.
    if (std::isnan(value)) {
      std::memcpy(end, "null", 4);
      end += 4;
    } else {
      // The shortest text that reads back as the value; 24 characters hold any double.
      end = std::to_chars(end, point + 62, shown != nullptr ? shown->rounded(quantity, value) : value).ptr;
    }
    *end++ = ']';
    used += end - point;
  };

  // Without points every row goes straight into the body; with it the
  // rows are kept to be thinned.
  std::vector<TimedValue> kept;
  // Both ways of reading below deliver their rows here, so gaps, shifted times and thinning are
  // treated alike for every data type.
  const SeriesVisitor take = [&](SeriesPoint& p) -> Status {
    TimedValue t{};
    // The time text is copied into t, so nothing kept for thinning refers to the row after the
    // reader has moved on.
    shifter.write(p.dateReadUtf8, t.time);
    t.value = p.gap ? std::numeric_limits<double>::quiet_NaN() : p.value;
    if (points.value()) {
      kept.push_back(t);
    } else {
      appendPoint(t.time, t.value);
    }
    return success();
  };
  // The offset is added for reading and taken off again by the shifter. With from 2024-03-03 and
  // offset 7, rows of 2024-03-10 are read and written as 2024-03-03.
  const DateTime from = range.value().first.addDays(days);
  const DateTime to = range.value().second.addDays(days);
  Status read = success();
  if (type.value() == kWindDirectionType) {
    // A compass text, read to its number as the graph reads it.
    SeriesFields fields;
    fields.dateRead = true;
    fields.gaps = true;
    // One data type and one visitor go in, so the status wanted is the front one of the list that
    // comes back.
    read = readSeries({source.value()->sourceDatabase, source.value()->dataID}, {static_cast<qint16>(type.value())},
                      from, to, fields, {take})
               .front()
               .status;
  } else {
    // A number needs no clock time: the value and DateRead alone.
    read = onDatabase(
        source.value()->sourceDatabase,
        [&](const Database& db) -> Status {
          // The loop relies on the order of the columns: the value is column 0 and DateRead column
          // 1.
          auto rows = db.query(seriesValuesStatement(info.historyColumn, source.value()->dataID, from, to));
          if (!rows) return rows.failure();
          const RecordSet& r = rows.value();
          SeriesPoint p{};
          for (; !r.atEnd();) {
            auto value = numberOrGap(r, 0);
            if (!value) return value.failure();
            auto when = r.textBytes(1);
            if (!when) return when.failure();
            p.dateReadUtf8 = when.value();
            p.gap = !value.value();
            // The 0 is a mere filler for a gap: take looks at p.gap first and puts not-a-number in
            // its place.
            p.value = value.value().value_or(0);
            // Any failure ends the loop at once and makes the whole answer a 500; the points
            // already written to the body are dropped.
            if (Status taken = take(p); !taken) return taken;
            if (Status next = r.moveNext(); !next) return next;
          }
          return success();
        },
        Access::ReadOnly);
  }
  if (!read) return WebResponse::error(500, read.error());
  if (points.value()) {
    // Thinning has to wait until all rows are read, since the size of the runs depends on their
    // number.
    for (std::size_t i : decimated(kept, static_cast<std::size_t>(*points.value()))) {
      appendPoint(kept[i].time, kept[i].value);
    }
  }
  // Cuts off the unused room first; otherwise the closing brackets would land after it.
  body.resize(used);
  body += QByteArrayLiteral("]}");
  return WebResponse::json(std::move(body));
}

// --- /api/summary/... ------------------------------------------------------

WebResponse windAnswer(Call& call) {
  auto units = call.units();
  if (!units) return failed(units.failure());
  // Without a date the clock's current day is taken.
  auto day = call.day(QStringLiteral("date"), call.env().clock().now().date());
  if (!day) return failed(day.failure());
  auto source = call.sourceWithDatabase();
  if (!source) return failed(source.failure());
  const ShownUnits shown = units.value() != nullptr ? *units.value() : ShownUnits();

  WindSummary wind(call.env());
  wind.setUnits(shown);
  DirectionTable table = WindSummary::emptyDirectionTable();
  DayMaximum maximum;
  // The summary reports failure by its return value alone; the reason is found in the Call's quiet
  // Env, through lastError().
  if (!wind.readWindDay(call.sources(), source.value()->sourceID, day.value(), WindSummary::kSpeedPosition, maximum,
                        table)) {
    return WebResponse::error(500, call.lastError());
  }
  // QJsonObject sorts its keys, so the totals come out by name and not in the order of the table.
  // The page has to look each direction up.
  QJsonObject totals;
  for (const WindDirection& d : table)
    totals.insert(d.name, printedNumber(shown.roundedShown(Quantity::WindSpeed, d.total)));
  // An empty time marks a day without a maximum. Time and direction are then null, while max is
  // still a number, so test max_time to tell such a day.
  const bool any = !maximum.time.isEmpty();
  return WebResponse::json(compact(QJsonObject{
      {QStringLiteral("totals"), totals},
      {QStringLiteral("max"), printedNumber(shown.roundedShown(Quantity::WindSpeed, maximum.speed))},
      {QStringLiteral("max_time"), any ? QJsonValue(maximum.time) : QJsonValue()},
      {QStringLiteral("direction"), any ? QJsonValue(maximum.direction) : QJsonValue()},
      {QStringLiteral("unit"), unitLabel(5, units.value())},
  }));
}

WebResponse maxMinAnswer(Call& call) {
  auto type = call.type();
  if (!type) return failed(type.failure());
  auto units = call.units();
  if (!units) return failed(units.failure());
  auto range = call.range(WebApi::kMostDays);
  if (!range) return failed(range.failure());
  const auto [from, to] = range.value();
  // range() lets a single day pass, because 'to' defaults to 'from'. Here that is refused, so
  // leaving 'to' out is a 400 for this path.
  if (std::lround(to.dayNumber() - from.dayNumber()) < 1)
    return failed(badParameter(QStringLiteral("to"), QStringLiteral("must be at least one day after 'from'")));
  auto source = call.sourceWithDatabase();
  if (!source) return failed(source.failure());

  MaxMinSummary summary(call.env(), call.settings());
  // Set before drawing, because the figures below are taken from the finished chart without any
  // conversion.
  if (units.value() != nullptr) summary.setUnits(*units.value());
  summary.setClearPrevious(true);
  if (!summary.drawMaxMinChart(call.sources(), source.value()->sourceID, type.value(), from, to))
    return WebResponse::error(500, call.lastError());
  QJsonArray days;
  for (const MaxMinDay& d : MaxMinSummary::days(summary.chart())) {
    // The chart labels its days dd.mm.yyyy.
    const QDate date = QDate::fromString(d.label, QStringLiteral("dd.MM.yyyy"));
    // Each day is an array of date, lowest and highest, and either value may be null by itself. A
    // label that does not parse as a date is passed on as it stands.
    days.append(QJsonArray{date.isValid() ? date.toString(Qt::ISODate) : d.label,
                           d.min ? printedNumber(*d.min) : QJsonValue(), d.max ? printedNumber(*d.max) : QJsonValue()});
  }
  return WebResponse::json(compact(
      QJsonObject{{QStringLiteral("unit"), unitLabel(type.value(), units.value())}, {QStringLiteral("days"), days}}));
}

WebResponse rainAnswer(Call& call) {
  auto units = call.units();
  if (!units) return failed(units.failure());
  auto month = call.month(QStringLiteral("month"));
  if (!month) return failed(month.failure());
  auto source = call.sourceWithDatabase();
  if (!source) return failed(source.failure());

  RainSummary rain(call.env());
  if (units.value() != nullptr) rain.setUnits(*units.value());
  // The month's first day, as month() returns it, stands for the whole month.
  if (!rain.drawRainChart(call.sources(), source.value()->sourceID, month.value()))
    return WebResponse::error(500, call.lastError());
  const ChartModel& chart = rain.chart();
  QJsonArray days;
  // front() on an empty list is undefined, so a chart without a series gives an empty list of
  // days.
  if (!chart.series.empty()) {
    const ChartPoints& bars = chart.series.front().points;
    // Label and value are read by the same index. The label becomes the number of the day, and a
    // label that is no whole number would become 0.
    for (std::size_t i = 0; i < bars.size(); ++i)
      days.append(QJsonArray{bars.label(i).toInt(), printedNumber(bars[i].value)});
  }
  // The title is a list of lines, of which only the first is given, or an empty text if there is
  // none.
  return WebResponse::json(compact(QJsonObject{
      {QStringLiteral("title"), chart.title.isEmpty() ? QString() : chart.title.front()},
      {QStringLiteral("total"), printedNumber(rain.total())},
      {QStringLiteral("unit"), unitLabel(10, units.value())},
      {QStringLiteral("days"), days},
  }));
}

// --- /api/records -----------------------------------------------------------

WebResponse recordsAnswer(Call& call) {
  auto units = call.units();
  if (!units) return failed(units.failure());
  // Every reading unless a year or a month is asked, as `nephelon records`.
  auto period = recordsPeriod(call.request(), RecordsPeriod::all());
  if (!period) return failed(period.failure());
  auto source = call.sourceWithDatabase();
  if (!source) return failed(source.failure());

  RecordsSummary records(call.env(), call.settings());
  records.setPeriod(period.value());
  // The period has to be set before this call, and records() and report() read only after it has
  // succeeded.
  if (!records.readRecords(call.sources(), source.value()->sourceID)) return WebResponse::error(500, call.lastError());
  const ShownUnits shown = units.value() != nullptr ? *units.value() : ShownUnits();
  QJsonArray list;
  for (const StationRecord& r : records.records()) {
    const auto value = r.shownValue(shown);
    // Value and time are null together, so a record without a value never shows a time. It stays
    // in the list under its name.
    list.append(QJsonObject{{QStringLiteral("name"), r.name},
                            {QStringLiteral("value"), value ? printedNumber(*value) : QJsonValue()},
                            {QStringLiteral("when"), value ? QJsonValue(r.when) : QJsonValue()}});
  }
  return WebResponse::json(compact(list));
}

// --- /api/report/month, /api/report/year -----------------------------------

// The report as the Records tab reads it, as plain text.
WebResponse reportAnswer(Call& call, RecordsPeriod::Kind kind) {
  // The kind tells reportPeriod whether a month or a year is asked for; a period it refuses is
  // answered before any source is loaded.
  auto period = reportPeriod(call.request(), kind);
  if (!period) return failed(period.failure());
  auto source = call.sourceWithDatabase();
  if (!source) return failed(source.failure());
  RecordsSummary records(call.env(), call.settings());
  records.setPeriod(period.value());
  if (!records.readRecords(call.sources(), source.value()->sourceID)) return WebResponse::error(500, call.lastError());
  // Built directly, since WebResponse::json would label the text as JSON. Failures on these paths
  // are still JSON.
  return WebResponse{200, QByteArrayLiteral("text/plain; charset=utf-8"), records.report().toUtf8()};
}

// These two give reportAnswer the plain Call& signature that the path table needs.
WebResponse monthReportAnswer(Call& call) { return reportAnswer(call, RecordsPeriod::Kind::Month); }
WebResponse yearReportAnswer(Call& call) { return reportAnswer(call, RecordsPeriod::Kind::Year); }

// --- /api/favourites, /api/diary -------------------------------------------

// body run on the primary database, read-only; the 500 answer when it fails.
std::optional<WebResponse> readPrimary(Call& call, const std::function<Status(const Database&)>& body) {
  // An empty result means success, the reverse of Status. The body hands its rows out through
  // variables captured by the caller, which are to be used only when nothing is returned here.
  const Status read = withDatabase(call.env(), call.settings().data().database, kReadError, body, Access::ReadOnly);
  if (read) return std::nullopt;
  // A failure without a text is answered as a database that is not set, so the page never gets an
  // empty message.
  return WebResponse::error(500, read.error().isEmpty() ? QStringLiteral("no weather database is set") : read.error());
}

WebResponse favouritesAnswer(Call& call) {
  std::vector<FavouriteRow> favourites;
  // Inside this if, failed is the ready answer and hides the function of the same name.
  if (auto failed = readPrimary(call, [&](const Database& db) -> Status {
        auto rows = readFavouriteRows(db);
        if (!rows) return rows.failure();
        favourites = rows.value();
        return success();
      })) {
    return *failed;
  }
  QJsonArray list;
  for (const FavouriteRow& f : favourites) {
    QJsonArray traces;
    for (const FavouriteTraceRow& t : f.traces) {
      // A trace with an unknown data type is kept with a null type, so one such row does not cost
      // the page the whole list.
      const auto info = dataType(t.dataType);
      traces.append(QJsonObject{
          {QStringLiteral("source"), t.sourceID},
          {QStringLiteral("source_name"), t.sourceName ? QJsonValue(*t.sourceName) : QJsonValue()},
          {QStringLiteral("type"), info ? QJsonValue(info.value().displayName) : QJsonValue()},
          {QStringLiteral("colour"), colourText(t.colour)},
          {QStringLiteral("offset"), t.offset},
      });
    }
    list.append(QJsonObject{
        {QStringLiteral("id"), f.favID}, {QStringLiteral("name"), f.name}, {QStringLiteral("traces"), traces}});
  }
  return WebResponse::json(compact(list));
}

WebResponse diaryAnswer(Call& call) {
  auto range = call.range(WebApi::kMostDays);
  if (!range) return failed(range.failure());
  std::vector<DiaryEntry> entries;
  if (auto failed = readPrimary(call, [&](const Database& db) -> Status {
        // Both ends of the range are handed over as they were asked for, without a day added to
        // the last.
        auto rows = DayDiary::readDays(db, range.value().first, range.value().second);
        if (!rows) return rows.failure();
        entries = rows.value();
        return success();
      })) {
    return *failed;
  }
  QJsonArray list;
  for (const DiaryEntry& e : entries) {
    // The first 10 characters of the ISO text are the date: 2024-03-10T00:00:00 gives 2024-03-10.
    list.append(QJsonObject{
        {QStringLiteral("date"), isoDateTime(e.day).left(10)},
        {QStringLiteral("remark"), e.remark},
        {QStringLiteral("rain"), e.ticks[DayDiary::Rain]},
        {QStringLiteral("storm"), e.ticks[DayDiary::Storm]},
        {QStringLiteral("hail"), e.ticks[DayDiary::Hail]},
        {QStringLiteral("frost"), e.ticks[DayDiary::Frost]},
    });
  }
  return WebResponse::json(compact(list));
}

// --- /api/alarms -----------------------------------------------------------

WebResponse alarmsAnswer(const QString& statePath) {
  // No state file is a normal setup and gives an empty list, whereas one that is given but cannot
  // be read is a 500.
  if (statePath.isEmpty()) return WebResponse::json(QByteArrayLiteral("[]"));
  const Result<std::vector<AlarmEvent>> raised = readRaisedAlarms(statePath);
  if (!raised) return WebResponse::error(500, raised.error());
  QJsonArray list;
  for (const AlarmEvent& event : raised.value()) list.append(alarmJson(event));
  return WebResponse::json(compact(list));
}

}  // namespace

WebResponse WebApi::answer(const WebRequest& request) {
  // HEAD runs the same handler as GET and gets the same response from here, body included.
  if (request.method != "GET" && request.method != "HEAD")
    return WebResponse::error(405, QStringLiteral("only GET and HEAD are answered"));
  using Handler = WebResponse (*)(Call&);
  // A new path needs a handler taking a Call& and a line here. The table is constant and set up
  // once, so threads can share it.
  static const std::pair<const char*, Handler> kPaths[] = {
      {"/api/sources", sourcesAnswer},        {"/api/current", currentAnswer},
      {"/api/series", seriesAnswer},          {"/api/summary/wind", windAnswer},
      {"/api/summary/maxmin", maxMinAnswer},  {"/api/summary/rain", rainAnswer},
      {"/api/favourites", favouritesAnswer},  {"/api/diary", diaryAnswer},
      {"/api/records", recordsAnswer},        {"/api/report/month", monthReportAnswer},
      {"/api/report/year", yearReportAnswer},
  };
  // Kept out of the table because it needs the state file's path, which a Call does not carry.
  if (request.path == u"/api/alarms") return alarmsAnswer(alarmStatePath_);
  for (const auto& [path, handler] : kPaths) {
    // The whole path must match, case included, so /api/sources/ with a slash at its end is a 404.
    if (request.path == QLatin1String(path)) {
      Call call(request, clock_, settings_);
      return handler(call);
    }
  }
  return WebResponse::error(404, QStringLiteral("no such path: ") + request.path);
}

}  // namespace nephelon
