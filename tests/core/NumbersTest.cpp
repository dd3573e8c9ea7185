/*
 * Pins down how text becomes a number and how a number becomes text, using tables of inputs and
 * expected results. The reading tests start with the lenient prefix rule, go on to the stricter
 * whole and finite forms, and end with the 16-bit and 32-bit conversions and their combination
 * with the prefix rule. The writing tests cover the general and the fixed formats. Their two main
 * tables stand at namespace scope because the last test walks them again under a German locale and
 * expects the same texts.
 */
#include "core/Numbers.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace nephelon {
namespace {

struct LeadingCase {
  const char16_t* text;
  double expected;
};

// Blanks, tabs and line feeds are dropped wherever they stand, so " 1 2.5" reads as 12.5 and "1 e
// 5" as 100000. An exponent counts when digits follow it: "1e+" stays 1. Text with no number at
// its front gives 0 and is not a failure.
TEST(LeadingNumber, ReadsThePrefixThatFitsTheRule) {
  const LeadingCase cases[] = {
      {u"12.3", 12.3},
      {u"7.4 deg", 7.4},
      {u"5\"", 5},
      {u"abc", 0},
      {u"", 0},
      {u" 1 2.5", 12.5},
      {u"2 5.5", 25.5},
      {u"\t-3\n.5", -3.5},
      {u"+4", 4},
      {u"-", 0},
      {u".", 0},
      {u".5", 0.5},
      {u"5.", 5},
      {u"1.2.3", 1.2},
      {u"12,5", 12},
      {u"--1", 0},
      {u"0x10", 0},
      {u"n/a", 0},
      {u"1e3", 1000},
      {u"1E3", 1000},
      {u"1d2", 100},
      {u"1D-2", 0.01},
      {u"2.5e+1", 25},
      {u"1 e 5", 100000},
      {u"1e", 1},
      {u"1e+", 1},
      {u"1ex", 1},
      {u"1E-", 1},
      {u"3E-x", 3},
      {u"1e308", 1e308},
      {u"1e-400", 0},
      {u"0e999", 0},
      {u"-0.0001e-400", 0},
      {u"0.001e310", 1e307},
      {u"1013.2 hPa", 1013.2},
      {u"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& c : cases) {
    const auto r = leadingNumber(c.text);
    // ASSERT, not EXPECT: value() asked of a failure stops the whole program, so the test has to
    // end before the next line.
    ASSERT_TRUE(r.ok()) << QString::fromUtf16(c.text).toStdString();
    EXPECT_DOUBLE_EQ(r.value(), c.expected) << QString::fromUtf16(c.text).toStdString();
  }
}

// Numbers a value may be stored from: whole texts for a peer's fields,
// finite leading numbers for the imports. nullopt: refused.
TEST(StoredNumber, WholeAndFiniteNumbers) {
  // The columns differ where the text holds more than one plain number: "12abc" is refused as a
  // whole but gives 12 as a prefix. A blank between digits also spoils a whole number, while the
  // prefix rule joins "1 2" to 12.
  struct Case {
    const char16_t* text;
    std::optional<double> whole;
    std::optional<double> finite;
  };
  // Words for NaN and infinity are refused in both columns, even as " n a n" or "inf.", but "info"
  // and "n/a" count as text without a number and give 0 as a prefix.
  const Case cases[] = {
      {u"1013.5", 1013.5, 1013.5},
      {u" -0.25\t", -0.25, -0.25},
      {u"1e-3", 0.001, 0.001},
      {u"2.5E+1", 25, 25},
      {u"1D2", 100, 100},
      {u".5", 0.5, 0.5},
      {u"5.", 5, 5},
      {u"1e-400", 0, 0},
      {u"", std::nullopt, 0},
      {u"abc", std::nullopt, 0},
      {u"12abc", std::nullopt, 12},
      {u"1 2", std::nullopt, 12},
      {u"1e", std::nullopt, 1},
      {u"1.2.3", std::nullopt, 1.2},
      {u"-", std::nullopt, 0},
      {u"1e400", std::nullopt, std::nullopt},
      {u"nan", std::nullopt, std::nullopt},
      {u"-Inf", std::nullopt, std::nullopt},
      {u"+infinity", std::nullopt, std::nullopt},
      {u" n a n", std::nullopt, std::nullopt},
      {u"n/a", std::nullopt, 0},
      {u"info", std::nullopt, 0},
      {u"inf.", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(wholeNumber(c.text), c.whole);
    EXPECT_EQ(finiteLeadingNumber(c.text), c.finite);
  }
}

// The value decides, not the exponent alone: "1000000e303" is 1e309 and too large for a double,
// while "0.001e310" in the first table is 1e307 and fits.
TEST(LeadingNumber, ValuesBeyondADoubleAreAnOverflow) {
  for (const char16_t* text : {u"1e400", u"-1e400", u"1e99999999999999", u"1000000e303", u"1 e 4 0 0"}) {
    const auto r = leadingNumber(text);
    EXPECT_FALSE(r.ok()) << QString::fromUtf16(text).toStdString();
    EXPECT_EQ(r.error(), errors::overflow());
  }
}

// Here leadingNumber succeeds with 0 where finiteLeadingNumber refuses the same words, so a caller
// that must tell them from a real zero needs the latter.
TEST(LeadingNumber, NotANumberAndInfinityAreNotNumbers) {
  for (const char16_t* text : {u"nan", u"inf", u"-Infinity", u"NaN"}) {
    const auto r = leadingNumber(text);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), 0.0);
  }
}

struct IntCase {
  double value;
  std::optional<qint32> expected;  // nullopt: overflow
};

// A half goes to the even neighbour, and the range is judged after rounding: 32767.5 would become
// 32768 and is refused, while -32768.5 becomes -32768 and fits.
TEST(ToInt, RoundsHalvesToEvenAndRefusesOutOfRange) {
  const IntCase cases16[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {1.5, 2},
      {2.4999999, 2},
      {2.5000001, 3},
      {-0.5, 0},
      {-0.6, -1},
      {32767, 32767},
      {32767.4, 32767},
      {32767.5, {}},
      {-32768.5, -32768},
      {-32768.6, {}},
      {1e10, {}},
      {std::numeric_limits<double>::quiet_NaN(), {}},
      {std::numeric_limits<double>::infinity(), {}},
  };
  for (const auto& c : cases16) {
    const auto r = toInt16(c.value);
    EXPECT_EQ(r.ok(), c.expected.has_value()) << c.value;
    // A mismatch is already reported above; the guard keeps value() from being asked of a failure,
    // so the remaining cases still run.
    if (c.expected && r.ok()) {
      EXPECT_EQ(r.value(), *c.expected) << c.value;
    }
    if (!c.expected && !r.ok()) {
      EXPECT_EQ(r.error(), errors::overflow());
    }
  }
  // A double holds these halves exactly, so they are true ties: 2147483647.5 goes up to 2147483648
  // and overflows, -2147483648.5 goes to the even minimum and fits.
  const IntCase cases32[] = {
      {2.5, 2},
      {-2.5, -2},
      {1e9, 1000000000},
      {2147483647.4, 2147483647},
      {2147483647.5, {}},
      {-2147483648.5, std::numeric_limits<qint32>::min()},
      {-2147483648.6, {}},
      {1e10, {}},
  };
  for (const auto& c : cases32) {
    const auto r = toInt32(c.value);
    EXPECT_EQ(r.ok(), c.expected.has_value()) << c.value;
    if (c.expected && r.ok()) {
      EXPECT_EQ(r.value(), *c.expected) << c.value;
    }
  }
}

TEST(LeadingInt, CombinesTheRuleAndTheConversion) {
  EXPECT_EQ(leadingInt16(u"12.5 mm").value(), 12);
  EXPECT_EQ(leadingInt16(u" 3 2 7 6 7").value(), 32767);
  EXPECT_EQ(leadingInt16(u"abc").value(), 0);
  // Two ways to the same error: "40000" reads well but does not fit 16 bits, "1e400" on the next
  // line already fails as a double.
  EXPECT_EQ(leadingInt16(u"40000").error(), errors::overflow());
  EXPECT_EQ(leadingInt16(u"1e400").error(), errors::overflow());
  EXPECT_EQ(leadingInt32(u"40000").value(), 40000);
  EXPECT_EQ(leadingInt32(u"-7.5").value(), -8);
  EXPECT_EQ(leadingInt32(u"3e9").error(), errors::overflow());
}

struct TextCase {
  double value;
  const char* expected;
};

// Fifteen significant digits, no exponent and no minus on zero: 123456789012345678 keeps
// 123456789012346 and is filled up with zeros.
const TextCase kGeneralCases[] = {
    {1e20, "100000000000000000000"},
    {1e-7, "0.0000001"},
    {-1e-7, "-0.0000001"},
    {12.5, "12.5"},
    {-12.5, "-12.5"},
    {0.1 + 0.2, "0.3"},
    {-0.0, "0"},
    {0.0, "0"},
    {1.0 / 3.0, "0.333333333333333"},
    {2.0 / 3.0, "0.666666666666667"},
    {100, "100"},
    {1013.2, "1013.2"},
    {15 * 0.5399568, "8.099352"},
    {123456789012345678.0, "123456789012346000"},
    {999999999999999.9, "1000000000000000"},
    {0.000123, "0.000123"},
    {1234567.891, "1234567.891"},
    {1e-20, "0.00000000000000000001"},
};

TEST(GeneralNumber, PlainDecimalWithFifteenDigits) {
  for (const auto& c : kGeneralCases) EXPECT_EQ(generalNumber(c.value).toStdString(), c.expected) << c.value;
}

TEST(GeneralNumber, ReadsBackThroughTheLeadingNumberRule) {
  // Each value has at most fifteen significant digits; a third would be cut to 0.333333333333333
  // and miss the tolerance of EXPECT_DOUBLE_EQ.
  for (double v : {12.5, -0.0625, 1e-7, 1e20, 1013.25, 3.14159265358979}) {
    const auto back = leadingNumber(generalNumber(v));
    ASSERT_TRUE(back.ok());
    EXPECT_DOUBLE_EQ(back.value(), v);
  }
}

// A minus goes when the result is zero, so -0.04 gives "0.0" but -0.05 gives "-0.1". A carry may
// add a digit: 9.96 becomes "10.0".
const TextCase kFixedOneCases[] = {
    {15 * 0.5399568, "8.1"},
    {0, "0.0"},
    {0.25, "0.3"},
    {0.15, "0.2"},
    {0.05, "0.1"},
    {-0.04, "0.0"},
    {-0.05, "-0.1"},
    {-1.25, "-1.3"},
    {9.96, "10.0"},
    {0.96, "1.0"},
    {123456.789, "123456.8"},
    {-1e-9, "0.0"},
    {0.04999, "0.0"},
    {1e20, "100000000000000000000.0"},
};

TEST(FormatFixed, OneDecimalRoundsHalfAwayFromZero) {
  for (const auto& c : kFixedOneCases) EXPECT_EQ(formatFixed(c.value, 1).toStdString(), c.expected) << c.value;
}

TEST(FormatFixed, OtherDecimalCounts) {
  EXPECT_EQ(formatFixed(12.345, 2), u"12.35");  // 12.3449999... as a double
  // As a double 1.005 lies just below the half, yet it must round up as its decimal text would.
  EXPECT_EQ(formatFixed(1.005, 2), u"1.01");
  // Halves go away from zero here, unlike toInt16, which turns 2.5 into 2.
  EXPECT_EQ(formatFixed(2.5, 0), u"3");
  EXPECT_EQ(formatFixed(0.4, 0), u"0");
  EXPECT_EQ(formatFixed(-0.4, 0), u"0");
  EXPECT_EQ(formatFixed(0.0001, 3), u"0.000");
  EXPECT_EQ(formatFixed(0.0005, 3), u"0.001");
  EXPECT_EQ(formatFixed(7, 3), u"7.000");
}

// Under a locale whose decimal mark is a comma, nothing changes: files and
// statements always use the point.
class GermanLocale : public ::testing::Test {
 protected:
  // Qt's default locale and the C library's are separate settings, so both are switched here and
  // both put back in TearDown, or later tests in the same process would inherit them.
  void SetUp() override {
    saved_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A null locale only asks for the current name. The string belongs to the C library and a
    // later setlocale may overwrite it, hence the copy.
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    savedC_ = current ? current : "C";
    // Where neither name is installed the C locale stays as it was and the test runs with Qt's
    // locale alone.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE");
  }
  void TearDown() override {
    QLocale::setDefault(saved_);
    std::setlocale(LC_NUMERIC, savedC_.c_str());
  }
  QLocale saved_;
  std::string savedC_;
};

TEST_F(GermanLocale, PointStaysThePoint) {
  // Proves that the switch took effect; under a locale with a point the checks below would pass
  // without showing anything.
  ASSERT_EQ(QLocale().decimalPoint(), u",");
  EXPECT_DOUBLE_EQ(leadingNumber(u"12.5").value(), 12.5);
  EXPECT_DOUBLE_EQ(leadingNumber(u"12,5").value(), 12);
  for (const auto& c : kGeneralCases) EXPECT_EQ(generalNumber(c.value).toStdString(), c.expected);
  for (const auto& c : kFixedOneCases) EXPECT_EQ(formatFixed(c.value, 1).toStdString(), c.expected);
}

}  // namespace
}  // namespace nephelon
