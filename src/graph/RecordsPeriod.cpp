/*
 * Turns a period into the ISO texts of its first and last day, both worked out from the one date
 * it starts on.
 */
#include "graph/RecordsPeriod.h"

#include <QDate>

namespace nephelon {

namespace {

QDate firstDate(const RecordsPeriod& p) { return QDate(p.year, p.kind == RecordsPeriod::Kind::Month ? p.month : 1, 1); }

}  // namespace

QString RecordsPeriod::firstDay() const {
  if (kind == Kind::All) return {};
  return firstDate(*this).toString(Qt::ISODate);
}

QString RecordsPeriod::lastDay() const {
  if (kind == Kind::All) return {};
  const QDate first = firstDate(*this);
  // February 2004 starts on 2004-02-01; a month on is 2004-03-01, a day back 2004-02-29.
  return (kind == Kind::Year ? first.addYears(1) : first.addMonths(1)).addDays(-1).toString(Qt::ISODate);
}

}  // namespace nephelon
