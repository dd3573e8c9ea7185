/*
 * Checks that date patterns turn into fixed English text, whatever the default locale. Four sample
 * moments feed a table of patterns and expected strings that one loop runs through. The other
 * tests cover the general form, the month and day names and a changed locale. The names are
 * compared with Qt's C locale directly and again through the formatter, so both routes have to
 * agree.
 */
#include "core/DateFormat.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace nephelon {
namespace {

// Throws on an impossible date, because value() has nothing to return. The constants below call it
// during static initialization, so a bad sample ends the program before a test runs.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return DateTime::fromCivil(y, mo, d, h, mi, s).value();
}

struct FormatCase {
  DateTime value;
  const char16_t* pattern;
  const char* expected;
};

const DateTime kSundayAfternoon = at(2005, 1, 16, 14, 5, 9);
const DateTime kSaturdayMorning = at(2005, 3, 5, 9, 7, 3);
const DateTime kMidnight = at(2005, 1, 7);
const DateTime kAfterNoon = at(2005, 1, 7, 12, 30);

// Here nn is minutes, while mm is the month unless it follows an hour: "mm" gives 03 but "hh:mm"
// gives 09:07. A marker after the hour switches that hour to 12-hour form, so 14:05 becomes 02:05
// pm. The last row lies 0.4 seconds before midnight and rounds into 17 January. The rows copy the
// constants above, which must stay defined first.
const FormatCase kCases[] = {
    // the patterns the files, statements, log and importers use
    {kSundayAfternoon, u"dd.mm.yyyy", "16.01.2005"},
    {kSaturdayMorning, u"dd.mm.yyyy", "05.03.2005"},
    {kSaturdayMorning, u"HH:nn", "09:07"},
    {kSaturdayMorning, u"hh:nn", "09:07"},
    {kSundayAfternoon, u"hh:nn", "14:05"},
    {kSaturdayMorning, u"mm/dd/yyyy HH:nn", "03/05/2005 09:07"},
    {kSaturdayMorning, u"mm/dd/yyyy", "03/05/2005"},
    {kSaturdayMorning, u"mm-dd-yyyy", "03-05-2005"},
    {kSaturdayMorning, u"dd-mmm-yyyy HH:nn:ss", "05-Mar-2005 09:07:03"},
    {kSundayAfternoon, u"HH:nn dd-mmm-yyyy", "14:05 16-Jan-2005"},
    {kSundayAfternoon, u"ddd, dd mmm yyyy HH:nn:ss", "Sun, 16 Jan 2005 14:05:09"},
    {kSundayAfternoon, u"h:nnam/pm", "2:05pm"},
    {kSaturdayMorning, u"h:nnam/pm", "9:07am"},
    {kMidnight, u"h:nnam/pm", "12:00am"},
    {kAfterNoon, u"h:nnam/pm", "12:30pm"},
    {kSundayAfternoon, u"dd-mmm-yy hh:nn", "16-Jan-05 14:05"},
    {kSundayAfternoon, u"mmmm yyyy", "January 2005"},
    {kSaturdayMorning, u"dddd mmmm d, yyyy", "Saturday March 5, 2005"},
    {kSaturdayMorning, u"dd/mm/yyyy", "05/03/2005"},
    {kSaturdayMorning, u"yyyy-mm-dd hh:nn:ss", "2005-03-05 09:07:03"},
    // the rest of the notation
    {kSundayAfternoon, u"h:nnAM/PM", "2:05PM"},
    {kSundayAfternoon, u"hh:nn a/p", "02:05 p"},
    {kSaturdayMorning, u"h:nn A/P", "9:07 A"},
    {kSaturdayMorning, u"h:nnAm/Pm", "9:07Am"},
    {kSundayAfternoon, u"HH:nn am/pm", "02:05 pm"},
    {kSundayAfternoon, u"am/pm HH:nn", "pm 14:05"},  // a marker before the hour leaves it 24-hour
    {kSaturdayMorning, u"hh:mm", "09:07"},
    {kSaturdayMorning, u"h:m:s", "9:7:3"},
    {kSaturdayMorning, u"mm", "03"},
    {kSaturdayMorning, u"d/m/yy", "5/3/05"},
    {kSaturdayMorning, u"DD.MM.YYYY", "05.03.2005"},
    {kSaturdayMorning, u"DDDD", "Saturday"},
    {kSaturdayMorning, u"Q: dd!", "Q: 05!"},
    {kSaturdayMorning, u"", ""},
    {at(1999, 12, 31), u"yy", "99"},
    {at(2000, 1, 1), u"yy", "00"},
    {at(1899, 12, 29, 6), u"dd.mm.yyyy HH:nn", "29.12.1899 06:00"},
    {DateTime::fromDayNumber(38368 + 86399.6 / 86400), u"dd.mm.yyyy HH:nn:ss", "17.01.2005 00:00:00"},
};

TEST(DateFormat, Patterns) {
  for (const auto& c : kCases) {
    EXPECT_EQ(formatDateTime(c.value, c.pattern).toStdString(), c.expected)
        << QString::fromUtf16(c.pattern).toStdString();
  }
}

TEST(DateFormat, GeneralForm) {
  EXPECT_EQ(generalDateTime(kSaturdayMorning), u"2005-03-05 09:07:03");
  EXPECT_EQ(generalDateTime(kAfterNoon), u"2005-01-07 12:30:00");
}

TEST(DateFormat, NamesAgreeWithTheCLocale) {
  const QLocale c = QLocale::c();
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(monthName(m), c.monthName(m));
    EXPECT_EQ(monthAbbreviation(m), c.monthName(m, QLocale::ShortFormat));
    EXPECT_EQ(formatDateTime(at(2005, m, 1), u"mmmm mmm"), c.monthName(m) + u' ' + monthAbbreviation(m));
  }
  // 2 January 2005 was a Sunday.
  for (int d = 1; d <= 7; ++d) {
    // Qt numbers the days from Monday as 1 to Sunday as 7, dayName from Sunday as 1. So 1 maps to
    // 7 and 2 to 1.
    const int qtDay = d == 1 ? 7 : d - 1;
    EXPECT_EQ(dayName(d), c.dayName(qtDay));
    EXPECT_EQ(dayAbbreviation(d), c.dayName(qtDay, QLocale::ShortFormat));
    EXPECT_EQ(formatDateTime(at(2005, 1, 1 + d), u"dddd ddd"), dayName(d) + u' ' + dayAbbreviation(d));
  }
  EXPECT_TRUE(monthName(0).isEmpty());
  EXPECT_TRUE(monthName(13).isEmpty());
  EXPECT_TRUE(dayName(8).isEmpty());
}

TEST(DateFormat, EnglishWhateverTheLocale) {
  // A default-constructed QLocale takes the current default, which is put back at the end so that
  // later tests don't run in German. The checks between are EXPECT, since a failed ASSERT would
  // return before that.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(formatDateTime(kSaturdayMorning, u"dddd, d. mmmm yyyy HH:nn"), u"Saturday, 5. March 2005 09:07");
  EXPECT_EQ(formatDateTime(kSaturdayMorning, u"mm/dd/yyyy"), u"03/05/2005");
  QLocale::setDefault(saved);
}

}  // namespace
}  // namespace nephelon
