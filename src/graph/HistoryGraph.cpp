/*
 * Turns a list of traces, each a data type of one source at a day offset, into a chart model of
 * points, markers, notes and axis limits, and keeps such lists as named favourites in the
 * database. A whole drawing resets the chart, plans which traces can share a read, then draws them
 * in order, since the first one sets the axis. Finished reads wait in readsAhead_ until their
 * trace's turn comes. Trace numbers start at 1, while chart series count from 0. Signals are
 * gathered in pending_ under nested Changes guards and go out when the outermost guard ends.
 */
#include "graph/HistoryGraph.h"

#include "graph/PointsCsv.h"

#include "core/DataTypes.h"
#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "db/Database.h"
#include "db/SqlText.h"
#include "graph/ChartPictureWriter.h"
#include "graph/GraphHost.h"
#include "graph/Palette.h"
#include "graph/PointsCsv.h"
#include "graph/SeriesReader.h"
#include "prefs/Settings.h"

#include <QSet>
#include <cmath>
#include <tuple>
#include <utility>

namespace nephelon {

namespace {

const QString kGraphError = QStringLiteral("Graph Error: ");
const QString kReadError = QStringLiteral("Database Read Error: ");
const QString kLoadFavError = QStringLiteral("Load Fav Error: ");
const QString kSaveFavError = QStringLiteral("Save Fav Error: ");
const QString kMenuError = QStringLiteral("Get INI Error: ");
const QString kUpdateFavsError = QStringLiteral("Update Favs Error: ");
const QString kPictureError = QStringLiteral("Graph Picture Export Error: ");

// Titles remembered around a picture: series 0 to 20.
constexpr std::size_t kRememberedTitles = 21;

// Whole days from a to b (b - a), by their dates.
int daysBetween(DateTime a, DateTime b) {
  // Times of day are cut off before subtracting, so 23:50 to 00:10 on the next day counts as 1.
  // Rounding keeps a difference that falls just short of a whole number from losing a day.
  return static_cast<int>(std::lround(b.date().dayNumber() - a.date().dayNumber()));
}

// Only negative numbers get a sign from QString::number, so the plus is written here: 3 gives
// "+3", -3 gives "-3" and 0 gives "0".
QString signedNumber(int n) { return n > 0 ? QStringLiteral("+%1").arg(n) : QString::number(n); }

// Field conversions of a favourite's row into the 16-bit fields of a trace.
Result<qint16> int16Field(const RecordSet& r, const char* name) {
  // A failed read and a failed narrowing both reach the caller as a failure, so loadFav can treat
  // them alike.
  auto v = r.integer(name);
  if (!v) return v.failure();
  return toInt16(v.value());
}

}  // namespace

// Counts the operations under way through running_. chooseFavourite, for one, holds a guard while
// loadFav and refreshGraph open their own; the inner ones only lower the count, and the last to go
// calls announce. Declare it before an operation changes anything: being a local, it then ends on
// each return path, after the locals declared below it.
class HistoryGraph::Changes {
 public:
  explicit Changes(HistoryGraph& graph) : graph_(graph) { ++graph_.running_; }
  ~Changes() {
    if (--graph_.running_ == 0) graph_.announce();
  }
  // A copy would lower running_ a second time without having raised it, and the signals would go
  // out too early.
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;

 private:
  HistoryGraph& graph_;
};

HistoryGraph::HistoryGraph(const Env& env, const Settings& settings, ChartPictureWriter& pictures, QObject* parent)
    : QObject(parent), env_(env), settings_(settings), pictures_(pictures) {
  // Brings fromControlsEnabled_ into line with the initial singleDay_. The signal this emits
  // reaches nobody, as nothing can be connected yet.
  applySingleDayMode();
}

void HistoryGraph::announce() {
  // The bits are taken and cleared before the first emit. A slot that starts another operation
  // therefore collects bits of its own and has them announced by its own guard, without repeating
  // these.
  const unsigned what = std::exchange(pending_, 0u);
  if ((what & Controls) != 0) emit controlsChanged();
  if ((what & Favourites) != 0) emit favouritesChanged();
  if ((what & Chart) != 0) emit chartChanged();
}

// Points carry only hours, so the day they count from goes along. The namespace must be spelled
// out, because the member of the same name hides the free function.
QString HistoryGraph::pointsAsCsv() const { return nephelon::pointsAsCsv(chart_, firstDayDrawn()); }

QString HistoryGraph::pointTip(const ChartSeries& series, const ChartPoint& point) const {
  // The time is worked out from the axis, not from the trace's own days: a trace with offset -7
  // shows the date it is drawn under, not the one a week earlier when it was read.
  const DateTime when = timeDrawnAt(firstDayDrawn(), point.x);
  return series.title + QStringLiteral(", ") + formatDateTime(when, u"dd-mmm HH:nn") + QStringLiteral(", ") +
         generalNumber(point.value) + (series.unit.isEmpty() ? QString() : QStringLiteral(" ") + series.unit);
}

// In single-day mode this is the same day drawTrace reads up to, so exactly one day is drawn and
// From plays no part.
DateTime HistoryGraph::firstDayDrawn() const { return singleDay_ ? host().toDate() : host().fromDate(); }

int HistoryGraph::calendarDaysFromTo() const { return daysBetween(host().fromDate(), host().toDate()); }

// --- Drawing --------------------------------------------------------------

void HistoryGraph::applyScreenColours(qint32 fontColour, qint32 backColour) {
  const Changes changes(*this);
  setChartColours(chart_, fontColour, backColour);
  changed(Chart);
}

void HistoryGraph::prepareGraph() {
  const Changes changes(*this);
  changed(Chart);
  chart_.clearSeriesAndTools();
  // Starts out true for each drawing; the date check below and plotTrace are what turn it false.
  drawnWhole_ = true;
  chart_.hoverTip = true;
  // Starting range for drawTrace to adjust. The maximum is only ever raised from 1, so a first
  // band of -5 to 0.5 still leaves the axis ending at 1.
  chart_.left.minimum = 0;
  chart_.left.maximum = 1;
  chart_.bottom.minimum = 0;
  chart_.bottom.increment = 1;
  if (!singleDay_) {
    if (calendarDaysFromTo() < 0) {
      env_.ui().messageBox(QStringLiteral("Date Range Invalid"), QStringLiteral("Nephelon"), MessageIcon::Exclamation,
                           MessageButtons::Ok);
      // Leaves a span of 0 days, so the axis below gets 24 hours and the traces read From's day
      // alone.
      host().setToDate(host().fromDate());
      drawnWhole_ = false;
    }
    // Both end days are drawn in full, hence the 1: From the 1st to the 3rd is 2 days apart and
    // gives 3 * 24 = 72 hours.
    chart_.bottom.maximum = (calendarDaysFromTo() + 1) * 24.0;
  } else {
    chart_.bottom.maximum = 24;
  }
}

bool HistoryGraph::refreshGraph() {
  const Changes changes(*this);
  // Must come before the traces, since it empties the chart and resets the axes they adjust. It
  // may also move To, which the reads depend on.
  prepareGraph();
  planSharedReads();
  bool drawn = true;
  // Stops at the first trace whose type or band limits cannot be used; those drawn before it stay
  // on the chart. A failed database read does not stop the loop, because drawTrace still returns
  // true for it.
  for (int i = 1; i <= traceCount() && drawn; ++i) drawn = drawTrace(i);
  // A read done ahead for a trace not drawn is dropped with the plan.
  readTogether_.clear();
  // Leftovers would otherwise be taken by plotTrace in a later drawing as if they were fresh, even
  // with other dates. With the plan empty too, a trace added afterwards is read on its own.
  readsAhead_.clear();
  if (!drawn) return false;
  gridBound_ = true;
  return true;
}

bool HistoryGraph::drawTrace(int i) {
  const Changes changes(*this);
  // Declared after the guard, so it is gone again before any signal goes out.
  BusyPointer busy(env_.ui());
  const TraceRecord& t = trace(i);
  const auto type = dataType(t.dataType);
  if (!type) {
    env_.reportError(kGraphError, type.error());
    return false;
  }
  const int g = type.value().bandwidthGroup;
  const TraceBand& band = settings_.trace().ofGroup(g);
  const Quantity quantity = type.value().quantity;
  // Both limits are checked before a series is added, so a trace refused here leaves the chart and
  // its axis untouched.
  const auto lower = shownLimit(quantity, band.min);
  const auto upper = shownLimit(quantity, band.max);
  if (!lower || !upper) {
    env_.reportError(kGraphError, lower ? upper.error() : lower.error());
    return false;
  }
  // The upper end only rises; the first trace sets the lower end to its own
  // band, later ones only lower it.
  if (chart_.left.maximum < upper.value()) chart_.left.maximum = upper.value();
  // Example: a first band of 10 to 30 lifts the minimum from 0 to 10 and the maximum from 1 to 30.
  // A second band of -5 to 20 then lowers the minimum to -5 and leaves the maximum at 30.
  if ((i == 1 && chart_.left.minimum < lower.value()) || chart_.left.minimum > lower.value()) {
    chart_.left.minimum = lower.value();
  }

  QString title = t.sourceName + QStringLiteral(": ") + t.dataTypeName;
  if (t.offset != 0) title += u' ' + signedNumber(t.offset);
  const int series = chart_.addSeries(title, t.colour);
  // The series carries a unit only when its values are converted; pointTip then adds it after the
  // value and otherwise shows the number alone.
  if (!units_.isStored(quantity)) chart_.series[static_cast<std::size_t>(series)].unit = units_.label(quantity);
  changed(Chart);

  const QString unit = units_.isStored(quantity) ? type.value().unit : units_.label(quantity);
  if (i == 1) {
    chart_.left.title = unit;
  } else if (!chart_.left.title.contains(unit, Qt::CaseSensitive)) {
    chart_.left.title += u'/' + unit;
  }

  if (t.sourceDatabase.isEmpty()) return true;  // drawn without points
  // The offset moves the days that are read, not the axis. With To on the 18th in single-day mode
  // and an offset of -7, the readings of the 11th are drawn over the same 24 hours.
  const DateTime first = firstDayDrawn().addDays(t.offset);
  const DateTime last = host().toDate().addDays(t.offset);
  // A failed read is reported and ends that trace; the other traces are drawn.
  (void)plotTrace(i, series, first, last);
  // Has to follow plotTrace, which fills these points. After a failed read they are whatever
  // arrived before the failure.
  widenToHold(chart_.left, chart_.series.at(static_cast<std::size_t>(series)).points);
  return true;
}

// The fallback to the trace alone serves traces without a partner as well as a trace added after
// the plan was dropped. The result is never empty, which readTraces relies on.
std::vector<int> HistoryGraph::readWith(int i) const {
  const auto planned = readTogether_.find(i);
  return planned != readTogether_.end() ? planned->second : std::vector<int>{i};
}

void HistoryGraph::planSharedReads() {
  readTogether_.clear();
  // Traces of one source at one offset read the same rows: one pass over
  // them fills them all (a favourite of a station's temperatures, say).
  std::map<std::tuple<QString, qint32, int>, std::vector<int>> bySource;
  for (int i = 1; i <= traceCount(); ++i) {
    const TraceRecord& t = trace(i);
    // Traces without a database are never read, and readTraces takes the type's value without
    // checking it, so neither kind may enter a group.
    if (t.sourceDatabase.isEmpty() || !dataType(t.dataType)) continue;
    bySource[{t.sourceDatabase, t.dataID, t.offset}].push_back(i);
  }
  // Each member maps to the whole group, so whichever is drawn first starts the read for all. With
  // traces 1, 2 and 4 on one source and offset and trace 3 at another offset, the entries for 1, 2
  // and 4 all hold {1, 2, 4}, and 3 has none.
  for (const auto& [source, traces] : bySource) {
    if (traces.size() < 2) continue;
    for (const int i : traces) readTogether_[i] = traces;
  }
}

// Builds one visitor per trace and hands them all to a single readSeries call. The traces must
// share source and offset, as the first one's source and one pair of dates stand for all of them.
// The visitors refer to locals of this method and must not be used after it returns.
void HistoryGraph::readTraces(const std::vector<int>& traces, DateTime first, DateTime last) {
  std::vector<qint16> types;
  std::vector<SeriesVisitor> takes;
  // A trace labels every hour: the few texts of the hours are kept once.
  QSet<QString> hourLabels;
  // One last code per trace, so that traces read together each get their own markers. The vector
  // has its full size from the start because the visitors keep references to its elements; growing
  // it later would leave them dangling.
  std::vector<qint32> previousCodes(traces.size(), -2);
  for (std::size_t k = 0; k < traces.size(); ++k) {
    const int i = traces[k];
    const TraceRecord& t = trace(i);
    const Quantity quantity = dataType(t.dataType).value().quantity;  // the caller checked the type
    types.push_back(t.dataType);
    // The visitor writes straight into this entry. A std::map does not move its elements when
    // others are added, so the reference holds while the remaining traces get theirs.
    TraceRead& target = readsAhead_[i];
    takes.push_back([this, &target, &hourLabels, &previousCode = previousCodes[k], quantity](SeriesPoint& p) -> Status {
      // Hours from midnight of the trace's first day, by the calendar:
      // days without readings keep their place.
      const double x = p.day * 24.0 + p.hour + p.minute / 60.0;
      const double value = units_.rounded(quantity, p.value);
      // Midnight dates are asked for only outside single-day mode, where the axis spans several
      // days. Of the other readings, those whose time ends in "00" get a label, such as 14:00,
      // while 14:30 gets none.
      if (p.midnightDate) {
        target.points.add(x, value, formatDateTime(*p.midnightDate, u"dd-mmm-yy hh:nn"));
      } else if (p.timeUtf8.endsWith("00")) {
        const QString time = p.time();
        // Copies of a QString share their text, so handing out the stored one avoids a new
        // allocation for the same hour of every day.
        auto known = hourLabels.constFind(time);
        if (known == hourLabels.constEnd()) known = hourLabels.insert(time);
        target.points.add(x, value, *known);
      } else {
        target.points.add(x, value);
      }

      if (showStability_ && p.stability) {
        const qint32 code = *p.stability;
        // The value -2 means no code seen yet. The first code is only remembered; a marker is set
        // where the code changes. Codes 3, 3, 5 give one marker, at the reading with 5, in palette
        // colour 12 + 5 = 17. Readings without a code leave the remembered one as it is.
        if (previousCode == -2) {
          previousCode = code;
        } else if (code != previousCode) {
          // A code without a colour ends the trace as a failed read would.
          auto colour = paletteColour(12 + code);
          if (!colour) return colour.failure();  // worded with the database by the read
          target.markers.push_back({x, colour.value()});
          previousCode = code;
        }
      }
      return success();
    });
  }
  const TraceRecord& t = trace(traces.front());
  std::vector<SeriesRead> reads =
      readSeries({t.sourceDatabase, t.dataID}, types, first, last,
                 {.midnightDates = !singleDay_, .stability = showStability_, .days = !singleDay_}, takes);
  // Results are matched by position: reads[k] belongs to types[k], and so to traces[k].
  for (std::size_t k = 0; k < traces.size(); ++k) readsAhead_[traces[k]].read = std::move(reads[k]);
}

bool HistoryGraph::plotTrace(int i, int series, DateTime first, DateTime last) {
  const TraceRecord& t = trace(i);
  const Quantity quantity = dataType(t.dataType).value().quantity;  // drawTrace checked the type
  // The first trace of a group fills the entries of all its members, and the later ones find
  // theirs here. That works because equal offsets give them the same first and last day.
  if (readsAhead_.find(i) == readsAhead_.end()) readTraces(readWith(i), first, last);
  TraceRead done = std::move(readsAhead_.at(i));
  // Each read serves one drawing of its trace; the moved-from entry must go, or the next drawing
  // would find it and skip its own read.
  readsAhead_.erase(i);
  // Trimmed while the read alone holds them, then handed over whole.
  done.points.shrinkToFit();
  // Points and markers are handed over before the status is looked at, so a read that broke off
  // still shows what it had delivered. Only the note is withheld, since it needs the finished
  // maximum and minimum.
  chart_.series.at(static_cast<std::size_t>(series)).points = done.points;
  chart_.markerLines.insert(chart_.markerLines.end(), done.markers.begin(), done.markers.end());
  const SeriesRead& read = done.read;
  if (!read.status) {
    env_.reportError(kReadError, read.status.error());
    drawnWhole_ = false;
    return false;
  }

  const Series& s = read.series;
  const QString note = QStringLiteral("Max: ") + units_.text(quantity, s.max) + QStringLiteral(" @ ") + s.maxTime +
                       QStringLiteral("  Min: ") + units_.text(quantity, s.min) + QStringLiteral(" @ ") + s.minTime;
  // Placed where notes have always stood: from the chart's size in twips,
  // taken as pixels, 20 pixels higher for each further trace.
  const double widthTwips = chart_.width * 15.0;
  const double heightTwips = chart_.height * 15.0;
  chart_.notes.push_back({note, t.colour, static_cast<int>(std::nearbyint(widthTwips / 19.0)),
                          static_cast<int>(std::nearbyint(heightTwips / 15.5 - 20.0 * i)), series});
  return true;
}

Result<double> HistoryGraph::shownLimit(Quantity quantity, const QString& limit) const {
  const Result<double> stored = leadingNumber(limit);
  // A limit that does not parse is passed on as the failure it is. In stored units the typed
  // number stands unrounded; otherwise it is converted the same way as the readings, so that band
  // and points agree.
  if (!stored || units_.isStored(quantity)) return stored;
  return units_.rounded(quantity, stored.value());
}

void HistoryGraph::applySingleDayMode() {
  const Changes changes(*this);
  // Derived from singleDay_, so call this after that flag has changed. From may be edited only
  // when it takes part in the drawing.
  fromControlsEnabled_ = !singleDay_;
  changed(Controls);
}

Status HistoryGraph::writePicture(const QString& path) {
  // The chart itself is dressed up for the picture and then put back, so size and titles are saved
  // first. No change is marked, because the chart should look the same to the window afterwards.
  const int width = chart_.width;
  const int height = chart_.height;
  chart_.width = ChartModel::kPictureWidth;
  chart_.height = ChartModel::kPictureHeight;
  chart_.legend.place = LegendPlace::Bottom;
  setChartColours(chart_, settings_.colour().pictureText, settings_.colour().pictureBack);

  std::vector<QString> titles;
  for (std::size_t s = 0; s < chart_.series.size(); ++s) {
    if (s < kRememberedTitles) titles.push_back(chart_.series[s].title);
    // Series 0 pairs with trace 1, series 1 with trace 2, and so on.
    const int i = static_cast<int>(s) + 1;
    // A series without a matching trace keeps its title.
    if (singleDay_ && i <= traceCount()) {
      const TraceRecord& t = trace(i);
      // The axis shows hours only in this mode, so the title names the day that was read for each
      // trace: with To on the 18th, an offset of -7 gives the 11th.
      chart_.series[s].title = formatDateTime(host().toDate().addDays(t.offset), u"dd.mm.yyyy ") + u' ' + t.sourceName +
                               u':' + t.dataTypeName;
    }
  }

  // The result is held until the screen look has been restored, so a failed write does not leave
  // the picture's size and colours behind.
  Status written = pictures_.writePicture(chart_, path);

  for (std::size_t s = 0; s < titles.size(); ++s) chart_.series[s].title = titles[s];
  setChartColours(chart_, settings_.colour().screenText, settings_.colour().screenBack);
  chart_.width = width;
  chart_.height = height;
  chart_.legend.place = LegendPlace::Right;
  return written;
}

bool HistoryGraph::exportGraphPicture(int pictureNumber) {
  const QString& folder = settings_.data().graphic;
  if (folder.isEmpty()) return false;
  const Status written =
      writePicture(folder + QStringLiteral("/wgraph") + QString::number(pictureNumber) + QStringLiteral(".gif"));
  // Only the report is left out for NotFound; the caller still gets false.
  if (!written && written.errorKind() != ErrorKind::NotFound) env_.reportError(kPictureError, written.error());
  return written.ok();
}

// --- Favourites -----------------------------------------------------------

void HistoryGraph::loadFavouritesMenu() {
  if (separatorVisible_) return;  // built once a run
  const Changes changes(*this);
  changed(Favourites);
  (void)withDatabase(env_, settings_.data().database, kMenuError, [&](const Database& db) -> Status {
    auto rows = db.query(QStringLiteral("SELECT * FROM Favorites order by FavID"));
    if (!rows) return rows.failure();
    const RecordSet& r = rows.value();
    while (!r.atEnd()) {
      auto id = r.text("FavID");
      if (!id) return id.failure();
      auto name = r.text("FavName");
      if (!name) return name.failure();
      // Set along with the first row. An empty table therefore leaves the menu unbuilt and the
      // next call asks the database again, while an error after some rows keeps those already
      // added.
      separatorVisible_ = true;
      favourites_.push_back({name.value(), id.value()});
      if (Status next = r.moveNext(); !next) return next;
    }
    return success();
  });
}

std::optional<qint32> HistoryGraph::firstFavourite() const {
  if (favourites_.empty()) return std::nullopt;
  // Tags hold the key as text. An empty menu and a tag that is no number both give no favourite.
  const auto id = leadingInt32(favourites_.front().tag);
  if (!id) return std::nullopt;
  return id.value();
}

bool HistoryGraph::loadFav(qint32 favID) {
  const QString path = settings_.data().database;
  if (path.isEmpty()) return false;
  const QString sql = QStringLiteral("SELECT T.*,S.SourceName, F.DayOnly, F.DateRange FROM") +
                      QStringLiteral(" Traces T, Sources S, Favorites F") +
                      QStringLiteral(" where F.FavID = T.FavID AND T.SourceID = S.SourceID") +
                      QStringLiteral(" AND T.FavID =") + QString::number(favID) + QStringLiteral(" order by TraceID");
  const Changes changes(*this);
  changed(Controls);
  const Status loaded = withDatabase(env_, path, kLoadFavError, [&](const Database& db) -> Status {
    auto rows = db.query(sql);
    if (!rows) return rows.failure();
    const RecordSet& r = rows.value();
    // The present traces are dropped only once a row has arrived. A favourite for which the joined
    // query finds nothing leaves list and options as they are and still counts as loaded.
    if (!r.atEnd()) {
      auto dayOnly = r.yesNo("DayOnly");
      if (!dayOnly) return dayOnly.failure();
      // The favourite's own fields repeat on each joined row, so they are read once, from the
      // first.
      singleDay_ = dayOnly.value();
      applySingleDayMode();
      if (!singleDay_) {
        auto range = r.integer("DateRange");
        if (!range) return range.failure();
        // A favourite stores the length of its range, not its dates, and is laid back from the
        // current To: with To on the 18th, a range of 6 puts From on the 12th.
        host().setFromDate(host().toDate().addDays(-range.value()));
      }
      emptyTraceList();
    }
    while (!r.atEnd()) {
      // Filled field by field into the list: what was set before an error
      // stays, and the redraw shows it.
      traces_.emplace_back();
      TraceRecord& t = traces_.back();
      auto source = int16Field(r, "SourceID");
      if (!source) return source.failure();
      t.sourceID = source.value();
      auto colour = r.integer("TraceColor");
      if (!colour) return colour.failure();
      t.colour = colour.value();
      auto type = int16Field(r, "DataType");
      if (!type) return type.failure();
      t.dataType = type.value();
      auto offset = int16Field(r, "Offset");
      if (!offset) return offset.failure();
      t.offset = offset.value();
      auto notes = r.yesNo("ShowNotes");
      if (!notes) return notes.failure();
      t.showNotes = notes.value();
      auto name = r.text("SourceName");
      if (!name) return name.failure();
      t.sourceName = name.value();
      auto info = dataType(t.dataType);
      if (!info) return info.failure();
      t.dataTypeName = info.value().displayName;
      // The source's database and dataID are not stored with the favourite but looked up among the
      // loaded sources. When the database stays empty, drawTrace draws the trace without points.
      if (const Source* s = host().sources().find(t.sourceID)) {
        t.dataID = s->dataID;
        t.sourceDatabase = s->sourceDatabase;
      }
      if (Status next = r.moveNext(); !next) return next;
    }
    return success();
  });
  return loaded.ok();
}

qint32 HistoryGraph::saveFav(const QString& name) {
  const QString path = settings_.data().database;
  if (path.isEmpty()) return 0;
  qint32 f = 0;
  // The doubled form is for the SQL text only; the comparison with stored names further down needs
  // the name as given.
  const QString quoted = doubleApostrophes(name);
  (void)withDatabase(env_, path, kSaveFavError, [&](const Database& db) -> Status {
    auto inserted =
        db.execute(QStringLiteral("INSERT INTO Favorites") + QStringLiteral(" (FavName, DayOnly, DateRange) VALUES") +
                   QStringLiteral(" ('") + quoted + QStringLiteral("', ") + sqlYesNo(singleDay_) +
                   QStringLiteral(", ") + QString::number(calendarDaysFromTo()) + u')');
    if (!inserted) return inserted.failure();
    // Names are compared without regard to case by the engine, and two
    // favourites may differ only in case: the key is that of the newest row
    // whose name is exactly this one.
    auto rows = db.query(QStringLiteral("SELECT FavID, FavName FROM Favorites WHERE FavName = '") + quoted +
                         QStringLiteral("' order by FavID"));
    if (!rows) return rows.failure();
    const RecordSet& r = rows.value();
    std::optional<qint32> found;
    while (!r.atEnd()) {
      auto stored = r.text("FavName");
      if (!stored) return stored.failure();
      // The loop runs on after a match, so the highest key wins. With rows 4 "Garden", 7 "garden"
      // and 9 "Garden", saving "Garden" yields 9.
      if (stored.value() == name) {
        auto id = r.integer("FavID");
        if (!id) return id.failure();
        auto small = toInt16(id.value());
        if (!small) return small.failure();
        found = small.value();
      }
      if (Status next = r.moveNext(); !next) return next;
    }
    // Without a key no traces can be attached; f stays 0, which addFavouriteNamed takes as not
    // saved.
    if (!found) return success();
    f = *found;
    // The trace's number becomes its TraceID, and loadFav sorts by it. The order survives that
    // way, and with it the trace that sets the axis.
    for (int t = 1; t <= traceCount(); ++t) {
      const TraceRecord& x = trace(t);
      auto n = db.execute(QStringLiteral("INSERT INTO Traces ") +
                          QStringLiteral(" (TraceID, FavID, SourceID, TraceColor, DataType, Offset, ShowNotes)") +
                          QStringLiteral(" VALUES ") + u'(' + QString::number(t) + QStringLiteral(", ") +
                          QString::number(f) + QStringLiteral(", ") + QString::number(x.sourceID) +
                          QStringLiteral(", ") + QString::number(x.colour) + QStringLiteral(", ") +
                          QString::number(x.dataType) + QStringLiteral(", ") + QString::number(x.offset) +
                          QStringLiteral(", ") + sqlYesNo(x.showNotes) + u')');
      if (!n) return n.failure();
    }
    return success();
  });
  return f;
}

void HistoryGraph::addToFavourites() {
  // The proposed name is built from trace 1, which must exist. An empty answer to the question is
  // dropped by addFavouriteNamed.
  if (traceCount() < 1) return;
  const QString name = env_.ui().inputBox(QStringLiteral("Name this Favourite"), QStringLiteral("Favourite"),
                                          trace(1).sourceName + u' ' + trace(1).dataTypeName);
  (void)addFavouriteNamed(name);
}

qint32 HistoryGraph::addFavouriteNamed(const QString& name) {
  if (name.isEmpty()) return 0;
  if (favouriteNamed(name)) {
    env_.ui().messageBox(QStringLiteral("Already have a Favorite named ") + name, QStringLiteral("Favourite Exists"),
                         MessageIcon::Exclamation, MessageButtons::Ok);
    return 0;
  }
  // The database comes first and the menu follows only with a key in hand, so a failed insert adds
  // no entry.
  const qint32 f = saveFav(name);
  if (f == 0) return 0;
  const Changes changes(*this);
  changed(Favourites);
  separatorVisible_ = true;
  favourites_.push_back({name, QString::number(f)});
  return f;
}

std::optional<qint32> HistoryGraph::favouriteNamed(const QString& name) const {
  for (const FavouriteEntry& e : favourites_) {
    if (e.caption == name) {
      // An entry whose tag is not a number is passed over and the search goes on.
      if (auto id = leadingInt32(e.tag)) return id.value();
    }
  }
  return std::nullopt;
}

void HistoryGraph::chooseFavourite(int menuIndex) {
  // Favourites start at menu index 2, so index 2 is entry 0. Smaller indexes and those past the
  // end are ignored.
  const int at = menuIndex - 2;
  if (at < 0 || at >= static_cast<int>(favourites_.size())) return;
  // Held across load and redraw, so listeners hear of the new options and the new chart together,
  // after both are done.
  const Changes changes(*this);
  const auto f = leadingInt16(favourites_[static_cast<std::size_t>(at)].tag);
  // Both report their own failures; what loaded is drawn.
  if (f) (void)loadFav(f.value());
  (void)refreshGraph();
}

bool HistoryGraph::renameFavourite(qint32 favID, const QString& name) {
  const QString wanted = name.trimmed();
  if (wanted.isEmpty()) {
    env_.ui().messageBox(QStringLiteral("A favourite's name must not be empty or blank"),
                         QStringLiteral("Favourite Name"), MessageIcon::Exclamation, MessageButtons::Ok);
    return false;
  }
  // The favourite's own entry does not count as a clash, so its present name, also with blanks
  // around it, is accepted.
  if (const auto other = favouriteNamed(wanted); other && *other != favID) {
    env_.ui().messageBox(QStringLiteral("Already have a Favorite named ") + wanted, QStringLiteral("Favourite Exists"),
                         MessageIcon::Exclamation, MessageButtons::Ok);
    return false;
  }
  const QString update = QStringLiteral("UPDATE Favorites SET FavName = ") + sqlText(wanted) +
                         QStringLiteral(" WHERE FavID = ") + QString::number(favID);
  const Status s = withDatabase(env_, settings_.data().database, kUpdateFavsError, [&](const Database& db) -> Status {
    auto n = db.execute(update);
    if (!n) return n.failure();
    // An update that touches no row is treated as a failure, so the menu caption changes only when
    // the database did.
    if (n.value() == 0) return Error(ErrorKind::NotFound, QStringLiteral("No favourite has the key %1").arg(favID));
    return success();
  });
  if (!s) return false;
  const Changes changes(*this);
  changed(Favourites);
  for (FavouriteEntry& e : favourites_) {
    // The -1 stands in for a tag that is not a number, which keeps such entries from matching an
    // ordinary key.
    if (leadingInt32(e.tag).valueOr(-1) == favID) e.caption = wanted;
  }
  return true;
}

bool HistoryGraph::deleteFavourite(qint32 favID) {
  const QString key = QString::number(favID);
  const Status s = withDatabase(env_, settings_.data().database, kUpdateFavsError, [&](const Database& db) -> Status {
    Transaction tx = db.transaction();
    if (!tx.ok()) return tx.failure();
    // The traces go before the favourite they refer to. Every return before the last line leaves
    // the transaction uncommitted, including the one for a key that has no favourite.
    auto traces = db.execute(QStringLiteral("DELETE FROM Traces WHERE FavID = ") + key);
    if (!traces) return traces.failure();
    auto favourite = db.execute(QStringLiteral("DELETE FROM Favorites WHERE FavID = ") + key);
    if (!favourite) return favourite.failure();
    if (favourite.value() == 0)
      return Error(ErrorKind::NotFound, QStringLiteral("No favourite has the key %1").arg(favID));
    return tx.commit();
  });
  if (!s) return false;
  const Changes changes(*this);
  changed(Favourites);
  std::erase_if(favourites_, [favID](const FavouriteEntry& e) { return leadingInt32(e.tag).valueOr(-1) == favID; });
  return true;
}

bool HistoryGraph::setFavouriteExport(qint32 favID, bool exported) {
  const QString update = QStringLiteral("UPDATE Favorites SET Export = ") + sqlYesNo(exported) +
                         QStringLiteral(" WHERE FavID = ") + QString::number(favID);
  return withDatabase(env_, settings_.data().database, kUpdateFavsError,
                      [&](const Database& db) -> Status {
                        auto n = db.execute(update);
                        if (!n) return n.failure();
                        // The number of rows is not looked at, so an unknown key also gives true.
                        // The menu does not show this mark, so nothing is announced.
                        return success();
                      })
      .ok();
}

// --- Traces menu ----------------------------------------------------------

void HistoryGraph::appendTrace(const TraceChoice& edited) {
  TraceRecord t;
  t.sourceID = edited.sourceID;
  t.sourceName = edited.sourceName;
  // Database and dataID are taken over now, and drawing uses the trace's own values without asking
  // the host again.
  if (const Source* s = host().sources().find(edited.sourceID)) {
    t.dataID = s->dataID;
    t.sourceDatabase = s->sourceDatabase;
  }
  t.dataType = edited.dataType;
  t.dataTypeName = edited.dataTypeName;
  t.colour = edited.colour;
  t.showNotes = edited.showNotes;
  t.offset = edited.offset;
  traces_.push_back(std::move(t));
}

void HistoryGraph::addNewTrace(const std::optional<TraceChoice>& edited) {
  if (!edited) return;
  // prepareGraph is not called, so the series drawn so far stay and the axis only widens, unless
  // this is the first trace.
  appendTrace(*edited);
  (void)drawTrace(traceCount());  // reports its own failure
}

void HistoryGraph::clearTraces() {
  // Shrinks the list to its unused entry 0, so that trace 1 is again the next to be added;
  // prepareGraph then empties the chart and marks the change.
  emptyTraceList();
  prepareGraph();
}

// --- Dates and options ----------------------------------------------------

void HistoryGraph::datePicked(int index, DateTime day) {
  // Unlike the step methods, picking a date does not move the other one. When From ends up after
  // To, prepareGraph deals with it in the redraw, outside single-day mode.
  if (index == 0) {
    host().setFromDate(day.date());
  } else if (index == 1) {
    host().setToDate(day.date());
  } else {
    return;
  }
  refresh();
}

void HistoryGraph::stepFrom(int days) {
  host().setFromDate(host().fromDate().addDays(days));
  // With From on the 17th and To on the 18th, a step of 3 puts From on the 20th and pulls To there
  // as well.
  if (daysBetween(host().toDate(), host().fromDate()) > 0) host().setToDate(host().fromDate());
  refresh();
}

void HistoryGraph::stepTo(int days) {
  host().setToDate(host().toDate().addDays(days));
  // With From on the 17th and To on the 18th, a step of -3 puts To on the 15th and takes From back
  // to it.
  if (daysBetween(host().toDate(), host().fromDate()) > 0) host().setFromDate(host().toDate());
  refresh();
}

void HistoryGraph::stepBoth(int days) {
  // Both ends move alike, so the length of the range is kept and neither has to follow the other.
  host().setFromDate(host().fromDate().addDays(days));
  host().setToDate(host().toDate().addDays(days));
  refresh();
}

// Every failure of a drawing is reported where it happens.
void HistoryGraph::refresh() { (void)refreshGraph(); }

void HistoryGraph::toggleShowLegend() {
  const Changes changes(*this);
  showLegend_ = !showLegend_;
  chart_.legend.visible = showLegend_;
  // The chart model carries its own visible flag, so the chart is marked as well as the option.
  changed(Chart | Controls);
}

void HistoryGraph::toggleShowStability() {
  const Changes changes(*this);
  // Markers are collected while reading, so the chart on show keeps its present ones until the
  // next drawing.
  showStability_ = !showStability_;
  changed(Controls);
}

void HistoryGraph::setShowStability(bool on) {
  const Changes changes(*this);
  showStability_ = on;
  changed(Controls);
}

void HistoryGraph::setSingleDayRange(bool on) {
  const Changes changes(*this);
  // Leaves fromControlsEnabled_ and the chart as they are; toggleSingleDayRange is the one that
  // updates both.
  singleDay_ = on;
  changed(Controls);
}

void HistoryGraph::toggleSingleDayRange() {
  const Changes changes(*this);
  singleDay_ = !singleDay_;
  // The flag has to be flipped first, as both this call and the redraw read it. The guard joins
  // their signals into one announcement.
  applySingleDayMode();
  refresh();
}

}  // namespace nephelon
