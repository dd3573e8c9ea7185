#pragma once
// The HTML of the web page's "/": every enabled source's current reading in
// the units of the settings, with its pictures, time, stale mark or error,
// a banner of the alarms that are on (hidden while none is), the places
// page.js fills (favourites' graphs, summaries, diary) and a link to the
// records page (web/RecordsPage.h). The
// page reads without scripts; with them, /assets/page.js takes it from the
// JSON API and the event stream.
//
// Every text from a file or the database is escaped. The page carries no
// inline script or style and no event attributes, so a Content-Security-
// Policy of 'self' alone serves it. Plain data in, UTF-8 out; safe from any
// thread.

#include "alarm/AlarmEvent.h"
#include "core/DateTime.h"
#include "core/Units.h"
#include "web/LiveReading.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace nephelon {

struct DashboardPage {
  struct Favourite {
    qint32 id = 0;
    QString name;
  };

  std::vector<LiveReading> sources;
  ShownUnits units;
  std::vector<Favourite> favourites;
  std::vector<AlarmEvent> alarms;  // the alarms on
  DateTime now;                    // the page's "made at", and the dates its inputs start at

  [[nodiscard]] QByteArray html() const;
};

}  // namespace nephelon
