#pragma once
// A station history file of many readings, one a minute, for the tests of
// progress and Cancel; and how to count what the database holds of it.

#include "db/Database.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace nephelon::testing {

// lines readings from 1 March 2004 00:00, a minute apart, TAB-separated
// with CR LF, after a header line.
inline QByteArray historyOfMinutes(int lines) {
  QByteArray out = "Pressure\tIn Temp\tIn Hum\tOut Temp\tOut Hum\tDew\tChill\tWind\tDir\tRain\tTime\tDate\r\n";
  for (int i = 0; i < lines; ++i) {
    const int day = 1 + i / 1440;
    const int minute = i % 1440;
    out += QByteArray::number(1000 + i % 30) + "\t21.5\t45\t12.5\t80\t9.1\t11.8\t5.4\tNNE\t123.4\t" +
           QByteArray::number(minute / 60).rightJustified(2, '0') + ':' +
           QByteArray::number(minute % 60).rightJustified(2, '0') + '\t' +
           QByteArray::number(day).rightJustified(2, '0') + ".03.2004\r\n";
  }
  return out;
}

inline qint64 scalar(const Database& db, const QString& sql) {
  auto rs = db.query(sql);
  EXPECT_TRUE(rs.ok()) << rs.error().toStdString();
  if (!rs || rs.value().atEnd()) return -1;
  auto n = rs.value().integer(0);
  return n ? n.value() : -1;
}

inline qint64 historyRows(const Database& db) { return scalar(db, QStringLiteral("SELECT Count(*) FROM History")); }

// Minutes held more than once for a source.
inline qint64 repeatedMinutes(const Database& db) {
  return scalar(db, QStringLiteral("SELECT Count(*) FROM (SELECT SourceID, DateText, TimeText FROM History "
                                   "GROUP BY SourceID, DateText, TimeText HAVING Count(*) > 1) AS Repeated"));
}

}  // namespace nephelon::testing
