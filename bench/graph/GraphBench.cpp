// What drawing a favourite costs, against the same work done by hand.
//
// A weather database of 1,000,000 History rows: three sources with a year of
// 5-minute readings each (105,120 rows), the rest spread over other sources.
// A favourite of the three sources' outdoor temperature over that year, in
// range mode.
//
//   model    HistoryGraph::loadFav + refreshGraph filling the chart model,
//            against the same three queries read through the sqlite3 C API
//            into plain arrays (value, time text and the day of its date
//            per row: the graph places each reading on its calendar day, so
//            both read the date); beside it the
//            database layer alone, the same queries read through
//            Database::query and RecordSet into the same arrays;
//   drawing  the model rendered to a 613 x 467 picture by the renderer the
//            program uses, against QCustomPlot drawing the same three arrays
//            handed to it directly (same antialiasing), both to a pixmap;
//            the GIF file written from the model is timed beside them.
//
//   graph_bench --dir FOLDER [--rows N] [--runs N] [--reuse]

#include "core/Numbers.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "graph/DetachedGraphHost.h"
#include "graph/HistoryGraph.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "render/ChartPictureFile.h"
#include "render/ChartRenderer.h"
#include "sources/SourceTable.h"
#include "support/BenchEnv.h"
#include "support/BenchGraph.h"
#include "support/BenchFail.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <qcustomplot.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using namespace nephelon;
using Timer = std::chrono::steady_clock;

using nephelon::bench::check;
using nephelon::bench::fail;

constexpr int kTraceRows = 105120;  // a year of 5-minute readings
constexpr int kYearDays = 365;

// The rows, written by hand in one transaction.
void fill(const QString& path, int rows) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (int s = 0; s < 10; ++s) {
    const std::string sql =
        "INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, SourceDatabase,"
        " DataID, LogMultiple) VALUES (" +
        std::to_string(s) + ", 'Station " + std::to_string(s) + "', 0, 'x.lst', '" + path.toStdString() + "', " +
        std::to_string(s) + ", 1)";
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "source");
  }
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity,"
                           " Dewpoint, Windchill, WindSpeed, WindDir, RainTotal, TimeText, DateText, DateRead,"
                           " Rain1Hr, Rain24Hr, BarTrend, Stability, Storm, SourceID)"
                           " VALUES (1013, 21, 45, ?, 70, 7, ?, 8, 'NNE', 100, ?, ?, ?, 0.2, 3.4, 1, 2, 0, ?)",
                           -1, &insert, nullptr),
        db, "prepare");
  const DateTime start = DateTime::fromCivil(2025, 1, 1).value();
  int written = 0;
  for (int s = 0; written < rows; ++s) {
    // Sources 0..2 a year of 5-minute rows; the others 10-minute rows.
    const int step = s < 3 ? 5 : 10;
    const int count = s < 3 ? kTraceRows : std::min(rows - written, kYearDays * 144);
    for (int i = 0; i < count && written < rows; ++i, ++written) {
      const DateTime t = start.addMinutes(static_cast<double>(i) * step);
      const auto c = t.civil();
      char time[8];
      char date[16];
      char stamp[24];
      std::snprintf(time, sizeof time, "%02d:%02d", c.hour, c.minute);
      std::snprintf(date, sizeof date, "%02d.%02d.%04d", c.day, c.month, c.year);
      std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:00", c.year, c.month, c.day, c.hour, c.minute);
      const double temperature = 10 + 8 * std::sin(i / 288.0 * 6.283) + s;
      sqlite3_bind_double(insert, 1, temperature);
      sqlite3_bind_double(insert, 2, temperature - 2);
      sqlite3_bind_text(insert, 3, time, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, date, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, stamp, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 6, s);
      check(sqlite3_step(insert), db, "insert");
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

struct Arrays {
  std::vector<double> values;
  std::vector<std::string> times;
  std::vector<int> days;  // calendar days from the first row's date
};

// The reference reading: the same three statements the graph sends (after
// translation), straight through the C API.
std::vector<Arrays> readByHand(const QString& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
  std::vector<Arrays> out(3);
  for (int s = 0; s < 3; ++s) {
    const std::string sql =
        "SELECT OutTemperature, TimeText, DateRead From History Where SourceID =" + std::to_string(s) +
        " AND DateRead between '2025-01-01 00:00:00' AND '2025-12-31 23:59:00' order by DateRead";
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), db, "prepare");
    // A new date is counted only when its bytes differ from the last row's,
    // as the graph does; the rows come in date order.
    char previous[10] = {};
    qint64 first = -1;
    int day = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      Arrays& a = out[static_cast<std::size_t>(s)];
      a.values.push_back(sqlite3_column_double(q, 0));
      a.times.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
      const auto* date = reinterpret_cast<const char*>(sqlite3_column_text(q, 2));
      if (sqlite3_column_bytes(q, 2) >= 10 && std::memcmp(date, previous, 10) != 0) {
        std::memcpy(previous, date, 10);
        const qint64 julian = QDate(std::atoi(date), std::atoi(date + 5), std::atoi(date + 8)).toJulianDay();
        if (first < 0) first = julian;
        day = static_cast<int>(julian - first);
      }
      a.days.push_back(day);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return out;
}

// The same reading through the program's database layer: Database::query
// and the RecordSet's number and text by position, as the graph reads them.
std::vector<Arrays> readByRecordSet(const QString& path) {
  auto db = Database::open(path, Access::ReadOnly);
  if (!db) fail(db.error().toStdString());
  std::vector<Arrays> out(3);
  for (int s = 0; s < 3; ++s) {
    auto rows = db.value().query(QStringLiteral("SELECT OutTemperature, TimeText, DateRead From History Where "
                                                "SourceID =%1 AND DateRead between #01-01-2025# AND #12-31-2025 "
                                                "23:59# order by DateRead")
                                     .arg(s));
    if (!rows) fail(rows.error().toStdString());
    const RecordSet& r = rows.value();
    QByteArray previous;
    qint64 first = -1;
    int day = 0;
    for (; !r.atEnd(); (void)r.moveNext()) {
      auto v = r.number(0);
      auto t = r.text(1);
      auto date = r.textBytes(2);
      if (!v || !t || !date) fail("field");
      Arrays& a = out[static_cast<std::size_t>(s)];
      a.values.push_back(v.value());
      a.times.push_back(t.value().toStdString());
      const QByteArrayView ymd = date.value().first(std::min<qsizetype>(date.value().size(), 10));
      if (ymd != QByteArrayView(previous)) {
        previous = ymd.toByteArray();
        const qint64 julian = QDate::fromString(QString::fromLatin1(previous), Qt::ISODate).toJulianDay();
        if (first < 0) first = julian;
        day = static_cast<int>(julian - first);
      }
      a.days.push_back(day);
    }
  }
  return out;
}

double seconds(Timer::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F>
double best(int runs, F&& f) {
  double b = 1e99;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Timer::now();
    f();
    b = std::min(b, seconds(Timer::now() - t0));
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  QString dir;
  int rows = 1000000;
  int runs = 3;
  const QStringList args = QCoreApplication::arguments();
  // --reuse: keep the database of an earlier run with the same rows.
  const bool reuse = args.contains(QStringLiteral("--reuse"));
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--dir")) dir = args[i + 1];
    if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toInt();
    if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
  }
  if (dir.isEmpty()) fail("usage: graph_bench --dir FOLDER [--rows N] [--runs N]");
  QDir().mkpath(dir);
  const QString db = QDir(dir).filePath(QStringLiteral("graph.db"));
  if (!reuse || !QFile::exists(db)) {
    QFile::remove(db);
    if (Status made = createDatabase(db); !made) fail(made.error().toStdString());
    const auto t0 = Timer::now();
    fill(db, std::max(rows, 3 * kTraceRows));
    std::printf("database: %d rows in %.1f s\n", std::max(rows, 3 * kTraceRows), seconds(Timer::now() - t0));
  }

  bench::BenchEnv e;
  bench::BenchGraph bench(e.env, QDir(dir).filePath(QStringLiteral("graph.conf")), db, {0, 1, 2});
  if (!bench.loaded()) fail("source");
  HistoryGraph& graph = bench.graph;
  DetachedGraphHost& host = bench.host;
  host.setToDate(DateTime::fromCivil(2025, 12, 31).value());
  host.setFromDate(DateTime::fromCivil(2025, 1, 1).value());
  graph.setSingleDayRange(false);
  for (qint16 s = 0; s < 3; ++s) {
    TraceChoice c;
    c.sourceID = s;
    c.sourceName = host.sources().find(s)->sourceName;
    c.dataType = 1;
    c.dataTypeName = QStringLiteral("Temperature Out");
    c.colour = 255 << (8 * s);
    graph.appendTrace(c);
  }
  const qint32 fav = graph.saveFav(QStringLiteral("A year of three"));
  if (fav == 0) fail("favourite not saved");

  // --- model
  std::vector<Arrays> arrays;
  double byHand = 1e99;
  double model = 1e99;
  double byRecordSet = 1e99;
  // Taken in turns, so that a moment of load on the machine weighs on all
  // three alike.
  for (int run = 0; run < runs; ++run) {
    byHand = std::min(byHand, best(1, [&] { arrays = readByHand(db); }));
    model = std::min(model, best(1, [&] {
                       if (!graph.loadFav(fav) || !graph.refreshGraph()) fail("refreshGraph failed");
                     }));
    byRecordSet = std::min(byRecordSet, best(1, [&] {
                             if (readByRecordSet(db)[0].values.size() != kTraceRows) fail("the record set missed rows");
                           }));
  }
  std::size_t points = 0;
  for (const ChartSeries& s : graph.chart().series) points += s.points.size();
  if (points != 3u * kTraceRows || e.errors.count != 0) {
    fail("the model holds " + std::to_string(points) + " points, not three years");
  }
  std::printf("model: refreshGraph %.3f s, sqlite3 C API into arrays %.3f s, ratio %.2f (goal: within 1.5)\n", model,
              byHand, model / byHand);
  std::printf("  the database layer alone: Database::query and RecordSet into arrays %.3f s, ratio %.2f\n", byRecordSet,
              byRecordSet / byHand);

  // --- drawing
  graph.chart().width = ChartModel::kPictureWidth;
  graph.chart().height = ChartModel::kPictureHeight;
  QCustomPlot ours;
  ours.resize(ChartModel::kPictureWidth, ChartModel::kPictureHeight);
  const double rendered = best(runs, [&] {
    ChartRenderer::render(graph.chart(), ours);
    (void)ours.toPixmap(ChartModel::kPictureWidth, ChartModel::kPictureHeight, 1.0);
  });
  QCustomPlot direct;
  direct.resize(ChartModel::kPictureWidth, ChartModel::kPictureHeight);
  direct.setNotAntialiasedElements(QCP::aePlottables | QCP::aeItems | QCP::aeLegendItems | QCP::aeGrid);
  const double plain = best(runs, [&] {
    direct.clearGraphs();
    for (std::size_t s = 0; s < 3; ++s) {
      QVector<double> x(static_cast<qsizetype>(arrays[s].values.size()));
      QVector<double> y(x.size());
      for (qsizetype i = 0; i < x.size(); ++i) {
        x[i] = i / 12.0;  // the same hours the model counts
        y[i] = arrays[s].values[static_cast<std::size_t>(i)];
      }
      QCPGraph* g = direct.addGraph();
      g->setData(x, y, true);
    }
    direct.xAxis->setRange(0, kYearDays * 24);
    direct.yAxis->setRange(0, 45);
    (void)direct.toPixmap(ChartModel::kPictureWidth, ChartModel::kPictureHeight, 1.0);
  });
  std::printf("drawing: renderer %.3f s, QCustomPlot with the arrays %.3f s, ratio %.2f (goal: within 1.2)\n", rendered,
              plain, rendered / plain);
  const QString gif = QDir(dir).filePath(QStringLiteral("wgraph0.gif"));
  const double written = best(runs, [&] {
    if (!graph.writePicture(gif)) fail("picture not written");
  });
  std::printf("picture: the whole GIF export %.3f s\n", written);
  return 0;
}
