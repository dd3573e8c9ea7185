// Values written into statement text: quoting, numbers and dates under any
// locale, and each form accepted by a real database as the value it stands
// for.

#include "db/SqlText.h"

#include "DbFixture.h"

#include <QLocale>
#include <clocale>
#include <string>

namespace nephelon::testing {
namespace {

TEST(SqlText, QuotingCases) {
  struct Case {
    QString in;
    QString doubled;
    QString textOrNull;
  } const cases[] = {
      {QString(), QString(), QStringLiteral("NULL")},
      {QStringLiteral("Garden"), QStringLiteral("Garden"), QStringLiteral("'Garden'")},
      {QStringLiteral("O'Brien"), QStringLiteral("O''Brien"), QStringLiteral("'O''Brien'")},
      {QStringLiteral("''"), QStringLiteral("''''"), QStringLiteral("''''''")},
      {QStringLiteral("'"), QStringLiteral("''"), QStringLiteral("''''")},
      {QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("' '")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(doubleApostrophes(c.in), c.doubled);
    EXPECT_EQ(sqlTextOrNull(c.in), c.textOrNull);
  }
  EXPECT_EQ(sqlText(QString()), QStringLiteral("''"));
}

// Sets the process and Qt locales for the life of the object; std::setlocale
// needs the locale to be installed, Qt's default does not.
class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : previousQt_(QLocale()) {
    previousC_ = std::setlocale(LC_ALL, nullptr);
    applied = std::setlocale(LC_ALL, name) != nullptr;
    QLocale::setDefault(QLocale(QString::fromLatin1(name).section(u'.', 0, 0)));
  }
  ~LocaleScope() {
    std::setlocale(LC_ALL, previousC_.c_str());
    QLocale::setDefault(previousQt_);
  }
  bool applied = false;

 private:
  std::string previousC_;
  QLocale previousQt_;
};

TEST(SqlText, FormsAreTheSameUnderEveryLocale) {
  const DateTime reading = at(2005, 3, 5, 14, 7, 41);
  for (const char* name : {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "fi_FI.UTF-8", "ar_EG.UTF-8"}) {
    LocaleScope scope(name);
    SCOPED_TRACE(std::string(name) + (scope.applied ? "" : " (Qt locale only)"));
    EXPECT_EQ(sqlDateTimeLiteral(reading), QStringLiteral("#03/05/2005 14:07#"));
    EXPECT_EQ(sqlDateLiteral(reading), QStringLiteral("#03/05/2005#"));
    EXPECT_EQ(sqlDateText(reading), QStringLiteral("'05.03.2005'"));
    EXPECT_EQ(sqlTimeText(reading), QStringLiteral("'14:07'"));
    EXPECT_EQ(sqlNumber(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(sqlNumber(0.3), QStringLiteral("0.3"));
    EXPECT_EQ(sqlNumber(1234567.0), QStringLiteral("1234567"));
    EXPECT_EQ(sqlNumber(-0.0), QStringLiteral("0"));
    EXPECT_EQ(sqlFixed(12.46, 1), QStringLiteral("12.5"));
    EXPECT_EQ(sqlFixed(0.04, 1), QStringLiteral("0.0"));
    EXPECT_EQ(sqlYesNo(true), QStringLiteral("True"));
    EXPECT_EQ(sqlYesNo(false), QStringLiteral("False"));
  }
}

TEST(SqlText, DateTimeLiteralDropsSecondsAndPadsEverything) {
  EXPECT_EQ(sqlDateTimeLiteral(at(2004, 1, 2, 3, 4, 59)), QStringLiteral("#01/02/2004 03:04#"));
  EXPECT_EQ(sqlTimeText(at(2004, 1, 2, 0, 0, 0)), QStringLiteral("'00:00'"));
  EXPECT_EQ(sqlDateText(at(2004, 12, 31, 23, 59)), QStringLiteral("'31.12.2004'"));
}

using SqlTextDb = DbFixture;

// The forms are only right if the engine reads them as the values meant:
// the literal compares equal to the stored reading time, the number is a
// number and the texts are what the summaries group by.
TEST_F(SqlTextDb, FormsStoreTheValuesTheyStandFor) {
  const DateTime reading = at(2005, 3, 5, 14, 7, 0);
  LocaleScope german("de_DE.UTF-8");
  exec(QStringLiteral("INSERT INTO History (Pressure, WindSpeed, WindDir, TimeText, DateText, "
                      "DateRead, SourceID) VALUES (") +
       sqlNumber(1012.5) + QStringLiteral(", ") + sqlFixed(12.54, 1) + QStringLiteral(", ") + sqlTextOrNull(QString()) +
       QStringLiteral(", ") + sqlTimeText(reading) + QStringLiteral(", ") + sqlDateText(reading) +
       QStringLiteral(", ") + sqlDateTimeLiteral(reading) + QStringLiteral(", 3)"));
  auto rows = open().query(QStringLiteral("SELECT * FROM History WHERE DateRead = ") + sqlDateTimeLiteral(reading) +
                           QStringLiteral(" AND DateText = ") + sqlDateText(reading) +
                           QStringLiteral(" AND TimeText = ") + sqlTimeText(reading));
  ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
  const RecordSet& r = rows.value();
  ASSERT_FALSE(r.atEnd());
  EXPECT_DOUBLE_EQ(r.number("Pressure").value(), 1012.5);
  EXPECT_DOUBLE_EQ(r.number("WindSpeed").value(), 12.5);
  EXPECT_TRUE(r.isNull("WindDir").value());
  EXPECT_EQ(r.text("DateRead").value(), QStringLiteral("2005-03-05 14:07:00"));
  EXPECT_EQ(r.dateTime("DateRead").value(), reading);
}

}  // namespace
}  // namespace nephelon::testing
