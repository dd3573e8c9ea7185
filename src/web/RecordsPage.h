#pragma once
// The HTML of the web page's "/records": the station's records of one
// source over a period, in the units of the settings, under a plain GET
// form that chooses the source and the period (source, period=all|year|
// month, year=YYYY, month=YYYY-MM) and a link back to "/", then the
// period's climate report as preformatted text with a link to its plain
// text (/api/report/...); every reading has no report, and says so. The
// page needs no script. A request the page cannot answer shows its reason
// in place of the table and the report.
//
// Every text from a file or the database is escaped. The page carries no
// script, inline style or event attribute, so a Content-Security-Policy of
// 'self' alone serves it. Plain data in, UTF-8 out; safe from any thread.

#include "core/DateTime.h"
#include "core/Units.h"
#include "graph/RecordsPeriod.h"
#include "graph/StationRecords.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace nephelon {

struct RecordsPage {
  struct SourceChoice {
    qint32 id = 0;
    QString name;
  };

  std::vector<SourceChoice> sources;  // the form's list, in the sources' order
  std::optional<qint32> source;       // the one shown; none when none is
  RecordsPeriod period;
  std::vector<StationRecord> records;
  QString report;  // the period's climate report; none for every reading
  ShownUnits units;
  QString error;  // why there are no records to show; empty when there are
  DateTime now;   // the page's "made at"

  // A record's value in units, with its unit's label; "-" without readings.
  [[nodiscard]] static QString valueText(const StationRecord& record, const ShownUnits& units);

  [[nodiscard]] QByteArray html() const;

 private:
  [[nodiscard]] QString reportHtml() const;
};

}  // namespace nephelon
