#include "core/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace nephelon {

namespace {

bool isSkipped(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A finite double as its 15 significant decimal digits: value =
// 0.d1d2...d15 x 10^pointPos. Every text we write starts from this form, so
// the screen, the files and the statements agree digit for digit.
struct Decimal {
  bool negative = false;
  std::string digits;  // 15 digits, the first non-zero unless the value is 0
  int pointPos = 1;    // digits before the decimal point
};

Decimal toDecimal(double value) {
  Decimal d;
  if (value == 0.0) {
    d.digits = std::string(15, '0');
    return d;
  }
  d.negative = value < 0;
  char buffer[64];
  // to_chars is locale-independent, unlike printf and streams.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
  const std::string text(buffer, r.ptr);  // "d.dddddddddddddde+XX"
  const auto e = text.find('e');
  d.digits = text.substr(0, 1) + text.substr(2, e - 2);
  d.pointPos = std::stoi(text.substr(e + 1)) + 1;
  return d;
}

// Power of ten of the first non-zero digit of a digit text with an optional
// point; only called for texts that over- or underflow, so never all zeros.
long leadingPower(const std::string& mantissa) {
  const auto pointAt = mantissa.find('.');
  const long integerDigits = static_cast<long>(pointAt == std::string::npos ? mantissa.size() : pointAt);
  const auto first = mantissa.find_first_of("123456789");
  if (first == std::string::npos) return 0;
  const long index = static_cast<long>(first);
  return index < integerDigits ? integerDigits - index - 1 : integerDigits - index;
}

}  // namespace

Result<double> leadingNumber(QStringView text) {
  // Keep only what the rule reads: blanks go wherever they are.
  std::string s;
  s.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    if (isSkipped(c)) continue;
    if (c.unicode() > 0x7f) break;
    s.push_back(static_cast<char>(c.unicode()));
  }

  size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  const size_t mantissaStart = i;
  bool point = false;
  bool anyDigit = false;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) anyDigit = true;
    else if (s[i] == '.' && !point) point = true;
    else break;
  }
  if (!anyDigit) return 0.0;
  std::string number = s.substr(mantissaStart, i - mantissaStart);

  // An exponent counts only when digits follow its letter (and sign).
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
      expNegative = s[j] == '-';
      ++j;
    }
    if (j < s.size() && isDigit(s[j])) {
      for (; j < s.size() && isDigit(s[j]); ++j)
        if (exponent < 100000) exponent = exponent * 10 + (s[j] - '0');
      if (expNegative) exponent = -exponent;
      number += 'e' + std::to_string(exponent);
    }
  }

  double value = 0.0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: only the former is an error.
    if (leadingPower(number.substr(0, number.find('e'))) + exponent > 0)
      return Error(ErrorKind::InvalidInput, errors::overflow());
    value = 0.0;
  } else if (r.ec != std::errc() || !std::isfinite(value)) {
    return Error(ErrorKind::InvalidInput, errors::overflow());
  }
  return negative ? -value : value;
}

std::optional<double> finiteLeadingNumber(QStringView text) {
  // The word the text starts with, sign aside; "info" is no such word.
  QString word;
  bool sawSign = false;
  for (QChar c : text) {
    if (isSkipped(c)) continue;
    if (word.isEmpty() && !sawSign && (c == u'-' || c == u'+')) {
      sawSign = true;
      continue;
    }
    if (!c.isLetter() || word.size() > 8) break;
    word += c.toLower();
  }
  if (word == u"nan" || word == u"inf" || word == u"infinity") return std::nullopt;
  const auto v = leadingNumber(text);
  if (!v) return std::nullopt;
  return v.value();
}

std::optional<double> wholeNumber(QStringView text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && isSkipped(text[from])) ++from;
  while (to > from && isSkipped(text[to - 1])) --to;
  const QStringView s = text.sliced(from, to - from);
  const auto digitAt = [&](qsizetype i) { return i < s.size() && s[i] >= u'0' && s[i] <= u'9'; };
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
  bool anyDigit = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (digitAt(i)) {
      anyDigit = true;
    } else if (s[i] == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
    ++i;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
    if (!digitAt(i)) return std::nullopt;
    while (digitAt(i)) ++i;
  }
  if (i != s.size()) return std::nullopt;
  const auto v = leadingNumber(s);
  if (!v) return std::nullopt;
  return v.value();
}

namespace {

template <typename Int>
Result<Int> roundToInt(double value) {
  if (!std::isfinite(value)) return Error(ErrorKind::InvalidInput, errors::overflow());
  // Halves go to the even neighbour, independent of the FPU rounding mode.
  double r = std::floor(value);
  const double diff = value - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
      r > static_cast<double>(std::numeric_limits<Int>::max()))
    return Error(ErrorKind::InvalidInput, errors::overflow());
  return static_cast<Int>(r);
}

template <typename Int>
Result<Int> leadingInt(QStringView text) {
  const auto number = leadingNumber(text);
  if (!number) return number.failure();
  return roundToInt<Int>(number.value());
}

}  // namespace

Result<qint16> toInt16(double value) { return roundToInt<qint16>(value); }
Result<qint32> toInt32(double value) { return roundToInt<qint32>(value); }
Result<qint16> leadingInt16(QStringView text) { return leadingInt<qint16>(text); }
Result<qint32> leadingInt32(QStringView text) { return leadingInt<qint32>(text); }

QString generalNumber(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
  Decimal d = toDecimal(value);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits == "0") return QStringLiteral("0");  // also negative zero

  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.pointPos <= 0) {
    out += "0." + std::string(static_cast<size_t>(-d.pointPos), '0') + d.digits;
  } else if (d.pointPos >= n) {
    out += d.digits + std::string(static_cast<size_t>(d.pointPos - n), '0');
  } else {
    out += d.digits.substr(0, static_cast<size_t>(d.pointPos)) + '.' + d.digits.substr(static_cast<size_t>(d.pointPos));
  }
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString formatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return generalNumber(value);
  decimals = std::max(decimals, 0);
  const Decimal d = toDecimal(value);
  const int n = static_cast<int>(d.digits.size());

  // The digits of value x 10^decimals up to the rounding position...
  const int keep = d.pointPos + decimals;
  std::string scaled;
  if (keep > 0) {
    scaled = d.digits.substr(0, static_cast<size_t>(std::min(keep, n)));
    if (keep > n) scaled += std::string(static_cast<size_t>(keep - n), '0');
  }
  // ...rounded half away from zero on the first digit dropped.
  const bool roundUp = keep >= 0 && keep < n && d.digits[static_cast<size_t>(keep)] >= '5';
  if (roundUp) {
    int k = static_cast<int>(scaled.size()) - 1;
    while (k >= 0 && scaled[static_cast<size_t>(k)] == '9') scaled[static_cast<size_t>(k--)] = '0';
    if (k >= 0) ++scaled[static_cast<size_t>(k)];
    else scaled.insert(scaled.begin(), '1');
  }

  if (scaled.size() < static_cast<size_t>(decimals) + 1)
    scaled.insert(0, static_cast<size_t>(decimals) + 1 - scaled.size(), '0');
  size_t integerLength = scaled.size() - static_cast<size_t>(decimals);
  size_t firstSignificant = 0;  // drop leading zeros, keep one integer digit
  while (firstSignificant + 1 < integerLength && scaled[firstSignificant] == '0') ++firstSignificant;
  std::string out = scaled.substr(firstSignificant, integerLength - firstSignificant);
  if (decimals > 0) out += '.' + scaled.substr(integerLength);

  const bool zero = scaled.find_first_not_of('0') == std::string::npos;
  if (d.negative && !zero) out.insert(out.begin(), '-');
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace nephelon
