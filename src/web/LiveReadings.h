#pragma once
// The current readings the web page shows: each enabled source of the
// primary database read from its current-data file now, stale as the
// refresh cycle judges it, and the JSON object of one reading (the page's
// /api/current, and what the server's "reading" event carries).
//
// Reads are quiet whatever Env is given: only its clock is used, a failure
// lands in LiveReading::error, and nothing reaches a message box, the error
// log or a mail. Nothing throws. Safe from any thread as long as the
// settings are not changed meanwhile (each call opens its own connections).

#include "core/Env.h"
#include "core/Result.h"
#include "core/Units.h"
#include "sources/SourceCollection.h"
#include "web/LiveReading.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace nephelon {

class Settings;

// The enabled sources of database, each loaded as start-up loads it, added
// to sources. A source whose row does not load is left out; a failure to
// list them is returned. Failures are reported through env alone.
[[nodiscard]] Status loadEnabledSources(const Env& env, const QString& database, SourceCollection& sources);

// source's reading from its file now.
[[nodiscard]] LiveReading readLiveReading(const Env& env, const Settings& settings, const Source& source);
// The same for every enabled source of the settings' primary database, in
// SourceID order; the failure to list them when it fails.
[[nodiscard]] Result<std::vector<LiveReading>> readLiveReadings(const Env& env, const Settings& settings);

// The /api/current object of live: values in the stored units, or in units
// rounded as the window rounds them. An unreadable file gives "values":
// null and "error" with its reason.
[[nodiscard]] QByteArray currentJson(const LiveReading& live, const ShownUnits* unitsOrNullForStored);

// The unit of data type (0..11) as the page names it: the stored unit ("C",
// "hPa", "%", "knots", "mm"), or that of units where it converts; empty for
// the wind direction and any other number.
[[nodiscard]] QString unitLabel(int dataType, const ShownUnits* unitsOrNullForStored);

}  // namespace nephelon
