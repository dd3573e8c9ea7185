/*
 * Turns the enabled sources' current-data files into readings, and a reading into JSON.
 * readLiveReadings lists the sources over one read-only connection, finished with before any file
 * is read, then hands them one by one to readLiveReading. A failure to list ends the whole call,
 * while a file that cannot be read marks just its own reading. currentJson asks unitLabel for the
 * labels with the same units it rounds the values by, so the two agree. No state is kept between
 * calls.
 */
#include "web/LiveReadings.h"

#include "core/DataTypes.h"
#include "core/DateFormat.h"
#include "db/Database.h"
#include "prefs/Settings.h"
#include "sources/SourceRefresh.h"
#include "sources/SourceTable.h"
#include "web/QuietEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace nephelon {

Status loadEnabledSources(const Env& env, const QString& database, SourceCollection& sources) {
  // One connection for the list and the rows: a page asks at every load.
  std::vector<QString> unread;
  const Status listed = withDatabase(
      env, database, QStringLiteral("Get INI Error: "),
      [&](const Database& db) -> Status { return readSources(db, database, true, sources, unread); }, Access::ReadOnly);
  // Runs whether or not the listing succeeded, so rows that did not load are reported even when
  // the call then returns a failure.
  for (const QString& why : unread) env.reportError(sourceReadErrorTitle(), why);
  return listed;
}

LiveReading readLiveReading(const Env& env, const Settings& settings, const Source& source) {
  QuietEnv quiet(env.clock());
  LiveReading live;
  live.sourceID = source.sourceID;
  live.name = source.sourceName;
  live.type = source.sourceType;
  live.read = refreshSource(quiet.env(), source, live.reading);
  if (!live.read) {
    // Taken before the freshness check below, which is given the same quiet sink and could replace
    // the last report.
    live.error = quiet.lastError();
    if (live.error.isEmpty()) {
      live.error = source.sourceFileName.isEmpty() ? QStringLiteral("the source has no current-data file")
                                                   : QStringLiteral("the current-data file holds no reading");
    }
    // Drops whatever a failed refresh had filled in, so the reading is empty whenever read is
    // false.
    live.reading = Reading();
  }
  // The cycle's judgement, without its reports: a LoadedSource of this
  // read alone.
  LoadedSource loaded{source, {}, 0, false};
  // Judged from the source and not from live.reading, so a source whose file failed to read still
  // gets a stale flag.
  live.stale = !isFreshEnoughToLog(quiet.env(), loaded, settings.data().staleMinutes);
  return live;
}

Result<std::vector<LiveReading>> readLiveReadings(const Env& env, const Settings& settings) {
  QuietEnv quiet(env.clock());
  SourceCollection sources;
  if (Status loaded = loadEnabledSources(quiet.env(), settings.data().database, sources); !loaded)
    return loaded.failure();
  std::vector<LiveReading> readings;
  sources.forEach([&](const LoadedSource& l) { readings.push_back(readLiveReading(env, settings, l.source)); });
  return readings;
}

QString unitLabel(int dataType, const ShownUnits* units) {
  // Qualified because the parameter dataType hides the function of that name.
  const auto info = nephelon::dataType(dataType);
  if (!info || dataType == kWindDirectionType) return {};
  const Quantity q = info.value().quantity;
  // Units that keep the stored unit for q fall through to the switch, just as no units do: a
  // temperature then gives "C".
  if (units != nullptr && !units->isStored(q)) return units->label(q);
  switch (q) {
    case Quantity::Temperature:
      return QStringLiteral("C");
    case Quantity::Pressure:
      return QStringLiteral("hPa");
    case Quantity::WindSpeed:
      return QStringLiteral("knots");
    case Quantity::Rain:
      return QStringLiteral("mm");
    case Quantity::Other:
      return QStringLiteral("%");  // the two humidities
  }
  return {};
}

QByteArray currentJson(const LiveReading& live, const ShownUnits* units) {
  QJsonObject o{{QStringLiteral("source"), live.sourceID},
                {QStringLiteral("name"), live.name},
                {QStringLiteral("stale"), live.stale}};
  const Reading& r = live.reading;
  // Both branches fill the same keys, so a client can rely on them; "error" is added for a failed
  // read alone.
  if (!live.read) {
    o.insert(QStringLiteral("time"), QJsonValue::Null);
    o.insert(QStringLiteral("values"), QJsonValue::Null);
    o.insert(QStringLiteral("error"), live.error);
    o.insert(QStringLiteral("stability"), QJsonValue::Null);
    o.insert(QStringLiteral("trend"), QJsonValue::Null);
    o.insert(QStringLiteral("storm"), QJsonValue::Null);
  } else {
    o.insert(QStringLiteral("time"), isoDateTime(r.readDate));
    QJsonObject values;
    for (int type = 0; type < kDataTypeCount; ++type) {
      const dataTypeInfo info = dataType(type).value();
      if (type == kWindDirectionType) {
        // A direction has no unit to convert, so it goes in as it stands, past readingValue and
        // the rounding.
        values.insert(info.displayName, r.windDirection);
        continue;
      }
      const double v = readingValue(r, type);
      values.insert(info.displayName, units != nullptr ? units->rounded(info.quantity, v) : v);
    }
    o.insert(QStringLiteral("values"), values);
    o.insert(QStringLiteral("stability"), r.stability.text);
    o.insert(QStringLiteral("trend"), r.trend.text);
    o.insert(QStringLiteral("storm"), r.stormWarning.text);
  }
  // Given for a failed read too, since the labels depend on the units and not on the reading. A
  // type with an empty label gets no key.
  QJsonObject unitsOf;
  for (int type = 0; type < kDataTypeCount; ++type) {
    const QString label = unitLabel(type, units);
    if (!label.isEmpty()) unitsOf.insert(dataType(type).value().displayName, label);
  }
  o.insert(QStringLiteral("units"), unitsOf);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace nephelon
