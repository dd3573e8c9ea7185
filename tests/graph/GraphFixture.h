/*
 * Sets up the surroundings a graph is drawn in and gives tests plain lists to compare with what
 * was drawn. SetUp writes a settings file, loads it into the settings object, and hands that
 * object and the picture recorder to the graph before attaching the host. A test then inserts
 * sources and readings, builds trace choices from the sources the host has loaded, and asks the
 * graph to draw. The result is read back from the graph's chart model and from the errors recorded
 * in the environment.
 */
#pragma once
// A HistoryGraph over a real weather database, with the recording Env, the
// settings loaded from a file of the test, dates and sources of its own and
// a picture writer that keeps a copy of each model it is handed.

#include "db/DbFixture.h"
#include "core/DataTypes.h"
#include "db/SqlText.h"
#include "graph/DetachedGraphHost.h"
#include "graph/ChartPictureWriter.h"
#include "graph/HistoryGraph.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "sources/SourceTable.h"

#include <QVariant>
#include <memory>
#include <optional>
#include <ostream>

// GoogleTest finds a printer through the namespace of the argument's type, and QString lives in
// the global one, so this stays outside nephelon.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace nephelon::testing {

class RecordingPictures final : public ChartPictureWriter {
 public:
  Status writePicture(const ChartModel& chart, const QString& path) override {
    // The model is stored before the result is returned, so a test that sets a failing result can
    // still see what was handed over.
    pictures.push_back({chart, path});
    return result;
  }
  struct Picture {
    ChartModel chart;
    QString path;
  };
  std::vector<Picture> pictures;
  Status result = success();
};

// One History row; NULL where a QVariant is null.
struct Reading {
  QString dateRead;                                 // 'yyyy-mm-dd hh:mm'
  QVariant value = 10.0;                            // the column given to addReadings
  std::optional<QVariant> timeText = std::nullopt;  // none: hh:mm of dateRead; a null QVariant: NULL
  int stability = 2;
};

class GraphFixture : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    store = std::make_unique<SettingsStore>(t.path(QStringLiteral("Nephelon.conf")));
    store->write(QStringLiteral("Misc"), QStringLiteral("FirstRun"), QStringLiteral("False"));
    store->write(QStringLiteral("Data"), QStringLiteral("Database"), dbPath);
    // A failed assertion leaves SetUp early and the test body is not run. TearDown still is, and
    // resetting the pointers that were never filled does nothing.
    ASSERT_TRUE(store->sync());
    mapper = std::make_unique<SettingsMapper>(t.env, *store);
    preferences = std::make_unique<PreferencesPresenter>(t.env, settings, *mapper);
    ASSERT_TRUE(preferences->loadSettings());
    // The graph works on this settings object itself, so a test may change a setting after SetUp
    // and the next drawing follows it.
    graph = std::make_unique<HistoryGraph>(t.env, settings, pictures);
    graph->attach(host);
    // Both dates are 17 March 2004, the day drawn by tests that set no dates of their own.
    setDays(at(2004, 3, 17), at(2004, 3, 17));
  }

  void TearDown() override {
    // Released in the reverse order of creation, so each object goes before the ones it was built
    // on, and all of them before the base class clears up.
    graph.reset();
    preferences.reset();
    mapper.reset();
    store.reset();
    DbFixture::TearDown();
  }

  void setDays(DateTime from, DateTime to) {
    host.setFromDate(from);
    host.setToDate(to);
  }

  // A Sources row and its loaded object; database empty: the trace has none.
  void addSource(qint32 id, const QString& name, const QString& database, qint32 dataID) {
    // Both texts go into one arg call, so a place marker inside the name cannot be filled with the
    // database path.
    exec(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, SourceDatabase,"
                        " DataID, LogMultiple) VALUES (%1, %2, 0, 'x.lst', %3, %4, 1)")
             .arg(id)
             .arg(sqlTextOrNull(name), sqlTextOrNull(database))
             .arg(dataID));
    auto source = loadSource(t.env, dbPath, id);
    ASSERT_TRUE(source.has_value());
    host.loadedSources().add(QString::number(id), std::move(*source));
  }
  void addGarden() { addSource(0, QStringLiteral("Garden"), dbPath, 0); }

  // Rows of source dataID with the value in column (a History column name).
  void addReadings(qint32 dataID, const QString& column, const std::vector<Reading>& rows) {
    const auto sql = [](const QVariant& v) {
      // Null is tested first, since a null value has to become NULL whatever its type. A text
      // stays quoted even for a number column, which lets a test store a reading that is no
      // number.
      if (v.isNull()) return QStringLiteral("NULL");
      if (v.typeId() == QMetaType::QString) return sqlText(v.toString());
      return sqlNumber(v.toDouble());
    };
    for (const Reading& r : rows) {
      const QString time = r.timeText ? sql(*r.timeText) : sqlText(r.dateRead.mid(11, 5));
      // DateText has the day first: '2004-03-17 06:10' gives '17.03.2004' here and '06:10' as the
      // time above.
      const QString date = r.dateRead.mid(8, 2) + u'.' + r.dateRead.mid(5, 2) + u'.' + r.dateRead.left(4);
      exec(QStringLiteral("INSERT INTO History (%1, TimeText, DateText, DateRead, Stability, SourceID) VALUES"
                          " (%2, %3, '%4', '%5:00', %6, %7)")
               .arg(column, sql(r.value), time, date, r.dateRead)
               .arg(r.stability)
               .arg(dataID));
    }
  }

  TraceChoice choice(qint16 source, qint16 type, qint16 offset = 0, qint32 colour = 255) const {
    TraceChoice c;
    c.sourceID = source;
    // The source has to be added before its choice is made, or the trace is named "?".
    c.sourceName = host.sources().find(source) ? host.sources().find(source)->sourceName : QStringLiteral("?");
    c.dataType = type;
    c.dataTypeName = dataType(type).value().displayName;
    c.colour = colour;
    c.offset = offset;
    return c;
  }

  [[nodiscard]] const ChartModel& chart() const { return graph->chart(); }
  [[nodiscard]] std::vector<double> xs(int series) const {
    std::vector<double> out;
    // A series number that does not exist throws from at() and fails the test, where an index
    // would read past the end.
    for (const ChartPoint& p : chart().series.at(static_cast<std::size_t>(series)).points) out.push_back(p.x);
    return out;
  }
  [[nodiscard]] std::vector<double> values(int series) const {
    std::vector<double> out;
    for (const ChartPoint& p : chart().series.at(static_cast<std::size_t>(series)).points) out.push_back(p.value);
    return out;
  }
  [[nodiscard]] QStringList labels(int series) const {
    QStringList out;
    const ChartPoints& points = chart().series.at(static_cast<std::size_t>(series)).points;
    for (std::size_t i = 0; i < points.size(); ++i) out << points.label(i);
    return out;
  }
  [[nodiscard]] QStringList reports() const {
    QStringList out;
    for (const QString& r : t.errors.reports) out << r;
    return out;
  }

  std::unique_ptr<SettingsStore> store;
  Settings settings;
  std::unique_ptr<SettingsMapper> mapper;
  std::unique_ptr<PreferencesPresenter> preferences;
  RecordingPictures pictures;
  DetachedGraphHost host;
  std::unique_ptr<HistoryGraph> graph;
};

}  // namespace nephelon::testing
