/*
 * Checks which texts parse as a date, a time or both, and that other texts give an empty result
 * instead of a guess. One table pairs accepted texts with their civil fields, another lists
 * refused ones, and a loop runs each through parseDateTime. Expected moments come from
 * DateTime::fromCivil and are compared as day numbers. The last test parses under a German default
 * locale.
 */
#include "core/DateParser.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace nephelon {
namespace {

struct Accepted {
  const char16_t* text;
  int year, month, day, hour, minute, second;
};

// Two-digit years split at 30: 29 becomes 2029 and 30 becomes 1930. Numeric dates are day first,
// so 12/03/04 is 12 March 2004. A time without a date falls on 30 December 1899, day zero. In
// 12-hour form 12 am is hour 0 and 12:15 PM stays 12:15.
const Accepted kAccepted[] = {
    // what the readers build or cut
    {u"12:34:56 16 Jan 2005", 2005, 1, 16, 12, 34, 56},
    {u"16 Jan 2005", 2005, 1, 16, 0, 0, 0},
    {u"10:30AM", 1899, 12, 30, 10, 30, 0},
    {u" 9:30PM", 1899, 12, 30, 21, 30, 0},
    // numeric dates, day first
    {u"16/01/2005", 2005, 1, 16, 0, 0, 0},
    {u"16.01.05", 2005, 1, 16, 0, 0, 0},
    {u"16-1-2005", 2005, 1, 16, 0, 0, 0},
    {u"12/03/04 14:30", 2004, 3, 12, 14, 30, 0},
    {u"1.1.29", 2029, 1, 1, 0, 0, 0},
    {u"1.1.30", 1930, 1, 1, 0, 0, 0},
    {u"31/12/99", 1999, 12, 31, 0, 0, 0},
    {u"29.02.2004", 2004, 2, 29, 0, 0, 0},
    {u"29.02.2000", 2000, 2, 29, 0, 0, 0},
    // year first
    {u"2005-01-16 10:30", 2005, 1, 16, 10, 30, 0},
    {u"2005/1/16", 2005, 1, 16, 0, 0, 0},
    // month names
    {u"January 16, 2005", 2005, 1, 16, 0, 0, 0},
    {u"Jan 16 2005", 2005, 1, 16, 0, 0, 0},
    {u"jan 16, 2005", 2005, 1, 16, 0, 0, 0},
    {u"16 DECEMBER 2005", 2005, 12, 16, 0, 0, 0},
    {u"16-Jan-2005", 2005, 1, 16, 0, 0, 0},
    {u"5 Sep 05", 2005, 9, 5, 0, 0, 0},
    {u"16 jan 99", 1999, 1, 16, 0, 0, 0},
    // times
    {u"10:30", 1899, 12, 30, 10, 30, 0},
    {u"10:30 pm", 1899, 12, 30, 22, 30, 0},
    {u"9 AM", 1899, 12, 30, 9, 0, 0},
    {u"7p", 1899, 12, 30, 19, 0, 0},
    {u"12:00 am", 1899, 12, 30, 0, 0, 0},
    {u"12:15 PM", 1899, 12, 30, 12, 15, 0},
    {u"11:59:59 p", 1899, 12, 30, 23, 59, 59},
    {u"0:00", 1899, 12, 30, 0, 0, 0},
    {u"23:59:59", 1899, 12, 30, 23, 59, 59},
    {u"5:7", 1899, 12, 30, 5, 7, 0},
    // both, in either order, blanks around the parts
    {u"16/01/2005 10:30:00", 2005, 1, 16, 10, 30, 0},
    {u"10:30 16/01/2005", 2005, 1, 16, 10, 30, 0},
    {u"16 Jan 2005 9 PM", 2005, 1, 16, 21, 0, 0},
    {u"Jan 16 2005 10:30", 2005, 1, 16, 10, 30, 0},
    {u"  16 / 01 / 2005  ", 2005, 1, 16, 0, 0, 0},
    {u"\t16/01/2005\t10 : 30 ", 2005, 1, 16, 10, 30, 0},
};

TEST(DateParser, AcceptsTheDocumentedForms) {
  for (const auto& c : kAccepted) {
    const auto parsed = parseDateTime(c.text);
    const auto expected = DateTime::fromCivil(c.year, c.month, c.day, c.hour, c.minute, c.second);
    // Must stop here on failure, because the next line dereferences the result. The expected value
    // is dereferenced unchecked, so each row has to name a possible date.
    ASSERT_TRUE(parsed.has_value()) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(parsed->dayNumber(), expected->dayNumber()) << QString::fromUtf16(c.text).toStdString();
  }
}

TEST(DateParser, ATimeAloneIsAFractionOfDayZero) {
  EXPECT_DOUBLE_EQ(parseDateTime(u"10:30")->dayNumber(), 10.5 / 24);
  EXPECT_DOUBLE_EQ(parseDateTime(u"6 pm")->dayNumber(), 0.75);
  EXPECT_EQ(parseDateTime(u"16 Jan 2005")->dayNumber(), 38368.0);
}

const char16_t* const kRefused[] = {
    // impossible values
    u"31.02.2004",
    u"29.02.2005",
    u"29.02.1900",
    u"16/13/2005",
    u"0/01/2005",
    u"25:61",
    u"24:00",
    u"10:60",
    u"10:30:60",
    u"13:00 pm",
    u"0:30 am",
    u"12/03/0099",
    // not a date or time at all
    u"",
    u"   ",
    u"abc",
    u"16 Foo 2005",
    u"1e5",
    u"-5",
    u"12.5",
    u"16",
    u"10",
    u"pm",
    // trailing or extra parts
    u"16/01/2005 xyz",
    u"16/01/2005 10:30 x",
    u"16/01/2005/1",
    u"16 Jan 2005 16 Jan 2005",
    u"10:30 11:30",
    u"10:30 am pm",
    u"10:30:",
    u":30",
    u"16/01/2005,",
    // incomplete or mixed forms
    u"16/01",
    u"16 Jan",
    u"Jan 16",
    u"16/01.2005",
    u"16-Jan 2005",
    u"16/01/205",
    u"16/01/1",
    u"2005.01.16",
    u"160/01/2005",
    u"16/001/2005",
    u"99999999999/01/2005",
    u"2005-01-016",
    u"Jan 16 05",
    u"16 Jan, 2005",
    u"2005-01-16T10:30",
    u"10h30",
    u"16\u00a0Jan\u00a02005x",
    u"\u0661\u0666/01/2005",
};

TEST(DateParser, RefusesEverythingElse) {
  for (const char16_t* text : kRefused)
    EXPECT_FALSE(parseDateTime(text).has_value()) << QString::fromUtf16(text).toStdString();
}

TEST(DateParser, IndependentOfTheLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(parseDateTime(u"16 Jan 2005 10:30")->dayNumber(), DateTime::fromCivil(2005, 1, 16, 10, 30)->dayNumber());
  // The German month name stays unknown even with German as the default locale.
  EXPECT_FALSE(parseDateTime(u"16 Januar 2005").has_value());
  QLocale::setDefault(saved);
}

}  // namespace
}  // namespace nephelon
