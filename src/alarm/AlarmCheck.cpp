/*
 * Works out how each alarm rule stands right now, without telling or saving anything. checkAlarms
 * loads the raised alarms from the state file first, then opens the database read-only, gathers
 * the enabled sources and pairs each rule with the sources it applies to. For each pair
 * latestStored fetches the newest value, and the rule settles on or off from that value and the
 * former state. A failure at any step ends the check, so the caller gets either every standing or
 * an error.
 */
#include "alarm/AlarmCheck.h"

#include "alarm/AlarmState.h"
#include "core/DataTypes.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "prefs/Settings.h"
#include "sources/SourceTable.h"

#include <algorithm>

namespace nephelon {

namespace {

// The latest row's value of column for the source; none when it has no row
// or the value is empty there.
Result<std::optional<double>> latestStored(const Database& db, qint32 sourceID, const QString& column) {
  // column goes into the SQL text as it is, so it must be a plain column name; the one caller
  // takes it from the data type table.
  auto rows = db.query(QStringLiteral("SELECT %1 FROM History WHERE SourceID = %2 ORDER BY DateRead DESC LIMIT 1")
                           .arg(column)
                           .arg(sourceID));
  if (!rows) return rows.failure();
  const RecordSet& r = rows.value();
  if (r.atEnd()) return std::optional<double>();
  // Only the newest row counts: when its column is NULL, older rows are not searched for a value.
  auto empty = r.isNull(0);
  if (!empty) return empty.failure();
  if (empty.value()) return std::optional<double>();
  auto value = r.number(0);
  if (!value) return value.failure();
  return std::optional<double>(value.value());
}

}  // namespace

Result<std::vector<AlarmStanding>> checkAlarms(const Settings& settings, const QString& statePath) {
  auto raised = readRaisedAlarms(statePath);
  if (!raised) return raised.failure();
  std::vector<AlarmStanding> standings;
  const QString database = settings.data().database;
  const Status read = onDatabase(
      database,
      [&](const Database& db) -> Status {
        auto keys = sourceKeys(db);
        if (!keys) return keys.failure();
        std::vector<Source> sources;
        for (qint32 key : keys.value()) {
          auto source = readSource(db, key);
          if (!source) return source.failure();
          if (source.value() && source.value()->enabled) sources.push_back(*source.value());
        }
        for (const AlarmRule& rule : settings.alarms().rules) {
          for (const Source& source : sources) {
            if (!rule.appliesTo(source.sourceName)) continue;
            auto stored = latestStored(db, source.sourceID, dataType(rule.dataType).value().historyColumn);
            if (!stored) return stored.failure();
            // Made only for the comparison: sameAlarm looks at number, source and text, so the
            // state, value and time here are fillers.
            const AlarmEvent alarm{rule.number, source.sourceName, rule.text(), false, std::nullopt, {}};
            const bool wasOn = std::any_of(raised.value().begin(), raised.value().end(),
                                           [&](const AlarmEvent& e) { return sameAlarm(e, alarm); });
            // Starts from the stored state, so an alarm that was on stays on, with no value, when
            // there is no reading to judge it by.
            AlarmStanding standing{rule.number, source.sourceName, wasOn, std::nullopt};
            if (stored.value()) {
              standing.value = rule.shownValue(*stored.value(), settings.units().shown);
              standing.on = rule.onAfter(wasOn, *standing.value);
            }
            standings.push_back(standing);
          }
        }
        return success();
      },
      Access::ReadOnly);
  if (!read) return read.failure();
  return standings;
}

}  // namespace nephelon
