// What a favourite of ten years costs the window to draw and to zoom.
//
// A weather database of one source with ten years of 5-minute readings
// (1,051,200 History rows) and a favourite of three of its data types over
// those ten years: 3,153,600 points.
//
//   read        HistoryGraph::loadFav + refreshGraph filling the chart model
//               (for the record: the drawing is what is compared);
//   first paint the model rendered into a plot of the window's chart size by
//               the renderer the window uses, and drawn; against QCustomPlot
//               given the thinned arrays of that range alone (the same
//               arrays, made beforehand) and drawing them;
//   zoom step   a wheel notch in (ChartZoom::zoom) and the drawing that
//               follows, for ten notches in and ten out about the middle;
//               against QCustomPlot given that step's thinned arrays alone.
//
// Each figure is the best of --runs turns, taken in turns with its
// reference so a moment of load weighs on both alike.
//
//   zoom_bench --dir FOLDER [--runs N] [--reuse]

#include "core/DateTime.h"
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
#include "views/ChartZoom.h"
#include "support/BenchFail.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <qcustomplot.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using namespace nephelon;
using Timer = std::chrono::steady_clock;

using nephelon::bench::check;
using nephelon::bench::fail;

constexpr int kDays = 3650;
constexpr int kRows = kDays * 288;  // 5-minute readings
constexpr int kWidth = 1000;        // the history graph in a window of 1024 x 640
constexpr int kHeight = 460;
const DateTime kStart = DateTime::fromCivil(2015, 1, 1).value();

// Ten years of one station's readings, written by hand in one transaction:
// a daily and a yearly swing with some noise, so columns differ.
void fill(const QString& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  const std::string source =
      "INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, SourceDatabase, DataID, LogMultiple)"
      " VALUES (0, 'Station', 0, 'x.lst', '" +
      path.toStdString() + "', 0, 1)";
  check(sqlite3_exec(db, source.c_str(), nullptr, nullptr, nullptr), db, "source");
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity,"
                           " Dewpoint, Windchill, WindSpeed, WindDir, RainTotal, TimeText, DateText, DateRead,"
                           " Rain1Hr, Rain24Hr, BarTrend, Stability, Storm, SourceID)"
                           " VALUES (1013, 21, 45, ?, 70, ?, ?, 8, 'NNE', 100, ?, ?, ?, 0.2, 3.4, 1, 2, 0, 0)",
                           -1, &insert, nullptr),
        db, "prepare");
  unsigned noise = 1;
  for (int i = 0; i < kRows; ++i) {
    const DateTime t = kStart.addMinutes(static_cast<double>(i) * 5);
    const auto c = t.civil();
    char time[8];
    char date[16];
    char stamp[24];
    std::snprintf(time, sizeof time, "%02d:%02d", c.hour, c.minute);
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", c.day, c.month, c.year);
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:00", c.year, c.month, c.day, c.hour, c.minute);
    noise = noise * 1103515245u + 12345u;
    const double jitter = static_cast<double>((noise >> 16) % 100) / 50.0 - 1.0;
    const double temperature =
        std::round((8 + 10 * std::sin(i / 105120.0 * 6.283 - 1.57) + 5 * std::sin(i / 288.0 * 6.283) + jitter) * 10) /
        10;
    sqlite3_bind_double(insert, 1, temperature);
    sqlite3_bind_double(insert, 2, std::round((temperature - 4 - jitter) * 10) / 10);
    sqlite3_bind_double(insert, 3, std::round((temperature - 2 * std::abs(jitter)) * 10) / 10);
    sqlite3_bind_text(insert, 4, time, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, date, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 6, stamp, -1, SQLITE_TRANSIENT);
    check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

double seconds(Timer::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F>
double timed(F&& f) {
  const auto t0 = Timer::now();
  f();
  return seconds(Timer::now() - t0);
}

// A plain plot of the window chart's size, drawn as the renderer draws.
void dress(QCustomPlot& plot) {
  plot.resize(kWidth, kHeight);
  plot.show();  // laid out at its size, as in the window
  plot.setNotAntialiasedElements(QCP::aePlottables | QCP::aeItems | QCP::aeLegendItems | QCP::aeGrid);
}

// What one drawing of a range shows, made before the clock starts: the
// thinned arrays of each series and the time labels the renderer chose.
struct Drawn {
  QCPRange range;
  std::vector<std::vector<ChartPoint>> series;
  std::vector<std::pair<double, QString>> ticks;
};

// ours as it shows range now.
Drawn drawnBy(QCustomPlot& ours, const ChartModel& chart) {
  Drawn d{ours.xAxis->range(), {}, {}};
  const int columns = ours.axisRect()->width();
  for (const ChartSeries& s : chart.series) d.series.push_back(s.points.thinned(d.range.lower, d.range.upper, columns));
  const QVector<double> at = ours.xAxis->tickVector();
  const QVector<QString> labels = ours.xAxis->tickVectorLabels();
  for (qsizetype i = 0; i < at.size(); ++i) d.ticks.emplace_back(at[i], labels[i]);
  return d;
}

// The chart with each series' points replaced by its thinned ones and the
// time labels fixed to those shown: what the renderer draws when given the
// thinned arrays, with the same frame, legend, notes and labels.
ChartModel givenThinned(const ChartModel& chart, const Drawn& d) {
  ChartModel thinned = chart;
  for (std::size_t s = 0; s < thinned.series.size(); ++s) {
    ChartPoints points;
    for (const ChartPoint& p : d.series[s]) points.add(p.x, p.value);
    thinned.series[s].points = points;
  }
  thinned.bottom.labels = d.ticks;
  return thinned;
}

// plot, dressed as the renderer dresses chart, with its graphs swapped for
// plain QCustomPlot graphs of the same pen and name: what is drawn then is
// only what they are given.
void dressPlain(QCustomPlot& plot, const ChartModel& chart) {
  ChartRenderer::render(chart, plot);
  std::vector<std::pair<QPen, QString>> looks;
  for (int g = 0; g < plot.graphCount(); ++g) looks.emplace_back(plot.graph(g)->pen(), plot.graph(g)->name());
  plot.clearGraphs();
  for (const auto& [pen, name] : looks) {
    QCPGraph* graph = plot.addGraph();
    graph->setPen(pen);
    graph->setName(name);
  }
}

// The plain plot given d's arrays and labels, drawn.
void drawPlain(QCustomPlot& plot, const Drawn& d) {
  for (std::size_t s = 0; s < d.series.size(); ++s) {
    QVector<QCPGraphData> data;
    data.reserve(static_cast<qsizetype>(d.series[s].size()));
    for (const ChartPoint& p : d.series[s]) data.push_back(QCPGraphData(p.x, p.value));
    plot.graph(static_cast<int>(s))->data()->set(data, true);
  }
  auto ticker = QSharedPointer<QCPAxisTickerText>::create();
  for (const auto& [x, label] : d.ticks) ticker->addTick(x, label);
  plot.xAxis->setTicker(ticker);
  plot.xAxis->setRange(d.range);
  plot.replot();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  QString dir;
  int runs = 5;
  const QStringList args = QCoreApplication::arguments();
  const bool reuse = args.contains(QStringLiteral("--reuse"));
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--dir")) dir = args[i + 1];
    if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
  }
  if (dir.isEmpty()) fail("usage: zoom_bench --dir FOLDER [--runs N] [--reuse]");
  QDir().mkpath(dir);
  const QString db = QDir(dir).filePath(QStringLiteral("ten-years.db"));
  if (!reuse || !QFile::exists(db)) {
    QFile::remove(db);
    if (Status made = createDatabase(db); !made) fail(made.error().toStdString());
    const double took = timed([&] { fill(db); });
    std::printf("database: %d rows in %.1f s\n", kRows, took);
  }

  bench::BenchEnv e;
  bench::BenchGraph bench(e.env, QDir(dir).filePath(QStringLiteral("ten-years.conf")), db, {0});
  if (!bench.loaded()) fail("source");
  HistoryGraph& graph = bench.graph;
  DetachedGraphHost& host = bench.host;
  host.setToDate(kStart.addDays(kDays - 1));
  host.setFromDate(kStart);
  graph.setSingleDayRange(false);
  const struct {
    qint16 type;
    const char* name;
    qint32 colour;
  } traces[] = {{1, "Temperature Out", 255}, {6, "Dewpoint", 255 << 16}, {7, "Windchill", 255 << 8}};
  for (const auto& trace : traces) {
    TraceChoice c;
    c.sourceID = 0;
    c.sourceName = QStringLiteral("Station");
    c.dataType = trace.type;
    c.dataTypeName = QString::fromLatin1(trace.name);
    c.colour = trace.colour;
    graph.appendTrace(c);
  }
  const qint32 fav = graph.saveFav(QStringLiteral("Ten years"));
  if (fav == 0) fail("favourite not saved");

  const double read = timed([&] {
    if (!graph.loadFav(fav) || !graph.refreshGraph()) fail("refreshGraph failed");
  });
  std::size_t points = 0;
  for (const ChartSeries& s : graph.chart().series) points += s.points.size();
  if (points != 3u * kRows || e.errors.count != 0) fail("the model holds " + std::to_string(points) + " points");
  std::printf("read: %zu points into the model in %.2f s (for the record)\n", points, read);

  ChartModel& chart = graph.chart();
  chart.width = kWidth;
  chart.height = kHeight;
  QCustomPlot ours;
  dress(ours);
  ChartZoom zoom(ours);
  QCustomPlot plain;
  dress(plain);

  // The states measured, as ours draws them: the whole range, then ten
  // wheel notches in about the middle and ten out.
  ChartRenderer::render(chart, ours);
  ours.replot();
  const int columns = ours.axisRect()->width();
  const double middle = ours.xAxis->coordToPixel(ours.xAxis->range().center());
  const Drawn whole = drawnBy(ours, chart);
  std::vector<std::pair<double, Drawn>> steps;
  for (int i = 0; i < 20; ++i) {
    const double factor = i < 10 ? 0.8 : 1.25;
    zoom.zoom(factor, middle, false);
    ours.replot();
    steps.emplace_back(factor, drawnBy(ours, chart));
  }
  zoom.reset();
  const ChartModel thinnedWhole = givenThinned(chart, whole);
  QCustomPlot given;
  dress(given);
  dressPlain(plain, chart);

  // Each turn times ours and its reference one after the other, step by
  // step, and the ratio is the median of the turns' ratios: the machine's
  // moments weigh on both alike.
  std::vector<double> paintRatios;
  std::vector<double> zoomRatios;
  double paintOurs = 1e99;
  double paintGiven = 1e99;
  double zoomOurs = 1e99;
  double zoomPlain = 1e99;
  for (int run = 0; run < runs; ++run) {
    const double ourPaint = timed([&] {
      ChartRenderer::render(chart, ours);
      ours.replot();
    });
    const double givenPaint = timed([&] {
      ChartRenderer::render(thinnedWhole, given);
      given.replot();
    });
    paintOurs = std::min(paintOurs, ourPaint);
    paintGiven = std::min(paintGiven, givenPaint);
    paintRatios.push_back(ourPaint / givenPaint);
    double ourSteps = 0;
    double plainSteps = 0;
    for (const auto& [factor, drawn] : steps) {
      ourSteps += timed([&] {
        zoom.zoom(factor, middle, false);
        ours.replot();
      });
      plainSteps += timed([&] { drawPlain(plain, drawn); });
    }
    zoomOurs = std::min(zoomOurs, ourSteps / static_cast<double>(steps.size()));
    zoomPlain = std::min(zoomPlain, plainSteps / static_cast<double>(steps.size()));
    zoomRatios.push_back(ourSteps / plainSteps);
    zoom.reset();
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf(
      "first paint: renderer %.1f ms, the same chart given the thinned arrays %.1f ms (best of %d), median ratio %.2f "
      "(goal: within 1.2)\n",
      paintOurs * 1e3, paintGiven * 1e3, runs, median(paintRatios));
  std::printf(
      "zoom step: wheel notch and drawing %.1f ms, QCustomPlot given that step's arrays and labels %.1f ms (best of "
      "%d), "
      "median ratio %.2f (goal: within 1.2)\n",
      zoomOurs * 1e3, zoomPlain * 1e3, runs, median(zoomRatios));
  std::size_t drawnPoints = 0;
  for (const auto& series : whole.series) drawnPoints += series.size();
  std::printf("  the plot is %d columns wide and draws %zu of the %zu points at the whole range\n", columns,
              drawnPoints, points);
  return 0;
}
