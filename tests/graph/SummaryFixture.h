#pragma once
// A weather database made by createDatabase, one loaded source whose own
// database it is, and History rows written by the test: only the columns a
// case needs, the rest NULL.

#include "sources/SourceCollection.h"
#include "db/DbFixture.h"
#include "db/Schema.h"
#include "db/SqlText.h"

#include <QVariant>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace nephelon::testing {

// One History row. A null QVariant is NULL; a QString is stored as text.
struct Row {
  DateTime when;
  QVariant speed;
  QVariant direction;
  QVariant rain;
  QVariant outTemperature;
  qint32 sourceID = kDataID;
  static constexpr qint32 kDataID = 7;
};

inline Row windRow(DateTime when, QVariant speed, QVariant direction) {
  Row r;
  r.when = when;
  r.speed = std::move(speed);
  r.direction = std::move(direction);
  return r;
}

inline Row temperatureRow(DateTime when, QVariant value) {
  Row r;
  r.when = when;
  r.outTemperature = std::move(value);
  return r;
}

inline Row counterRow(DateTime when, QVariant value) {
  Row r;
  r.when = when;
  r.rain = std::move(value);
  return r;
}

class SummaryFixture : public DbFixture {
 protected:
  static constexpr qint32 kSourceKey = 3;

  void SetUp() override {
    DbFixture::SetUp();
    Source source;
    source.sourceID = kSourceKey;
    source.sourceName = QStringLiteral("Garden");
    source.sourceDatabase = dbPath;
    source.dataID = Row::kDataID;
    sources.add(QString::number(kSourceKey), std::move(source));
  }

  static QString sqlValue(const QVariant& v) {
    if (v.isNull()) return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QString) return sqlText(v.toString());
    return sqlNumber(v.toDouble());
  }

  void insert(const std::vector<Row>& rows) const {
    Database db = open();
    Transaction tx = db.transaction();
    ASSERT_TRUE(tx.ok());
    for (const Row& r : rows) {
      const QString sql = QStringLiteral(
                              "INSERT INTO History (WindSpeed, WindDir, RainTotal, OutTemperature, TimeText, DateText,"
                              " DateRead, SourceID) VALUES (%1, %2, %3, %4, %5, %6, %7, %8)")
                              .arg(sqlValue(r.speed), sqlValue(r.direction), sqlValue(r.rain),
                                   sqlValue(r.outTemperature), sqlTimeText(r.when), sqlDateText(r.when),
                                   sqlText(storedDateTime(r.when)), QString::number(r.sourceID));
      auto n = db.execute(sql);
      ASSERT_TRUE(n.ok()) << n.error().toStdString();
    }
    ASSERT_TRUE(tx.commit().ok());
  }

  // A source without a database, under key 4.
  void addSourceWithoutDatabase() {
    Source source;
    source.sourceID = 4;
    sources.add(QStringLiteral("4"), std::move(source));
  }

  [[nodiscard]] const std::vector<QString>& reports() const { return t.errors.reports; }

  SourceCollection sources;
};

}  // namespace nephelon::testing
