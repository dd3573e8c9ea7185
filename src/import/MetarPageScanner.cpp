#include "import/MetarPageScanner.h"

#include "core/DateFormat.h"
#include "core/DateParser.h"
#include "core/Numbers.h"
#include "import/StripMarkup.h"

namespace nephelon {

namespace {

// Where a value sits: the first occurrence of the marker on its line, then
// `offset` characters on from the marker's first character, `length` long.
struct Cell {
  int line;
  const char16_t* marker;
  qsizetype offset;
  qsizetype length;
};

bool hasTimeZone(const QString& line) {
  static const char16_t* const zones[] = {u" WST<", u" WDT<", u" CST<", u" CDT<", u" EDT<", u" EST<"};
  for (const char16_t* z : zones) {
    if (line.contains(QStringView(z))) return true;
  }
  return false;
}

// Nothing when the text is a number that is not finite.
std::optional<double> numberOf(const std::optional<QString>& text) {
  if (!text) return 0.0;
  return finiteLeadingNumber(*text);
}

QString noValue(const char* column) {
  return QStringLiteral("Syntax error in INSERT INTO statement: no ") + QLatin1String(column) +
         QStringLiteral(" value has been read");
}

}  // namespace

MetarPageScanner::MetarPageScanner(DateTime today, qint32 sourceId) : today_(today.date()), sourceId_(sourceId) {}

MetarPageScanner::Outcome MetarPageScanner::fail(const QString& why) {
  done_ = true;
  error_ = why;
  return Outcome::Failed;
}

std::optional<DateTime> MetarPageScanner::headingDate(const QString& text) {
  if (headings_.isEmpty()) {
    for (int back = kDaysSearched - 1; back >= 0; --back) {
      headings_.insert(formatDateTime(today_.addDays(-back), u"dddd mmmm d, yyyy"), back);
    }
  }
  const auto found = headings_.constFind(text);
  if (found == headings_.constEnd()) return std::nullopt;
  return today_.addDays(-found.value());
}

bool MetarPageScanner::heading(QString& line) {
  const qsizetype start = line.indexOf(u"3px;");
  if (start < 0) return true;
  const qsizetype end = line.indexOf(u"</span>");
  if (end > start + 6) {
    QString text = line.mid(start + 6, end - start - 6);
    dayAbbreviation_ = text.left(3);
    const auto d = headingDate(text);
    if (!d) return false;
    date_ = *d;
    line = std::move(text);
  } else {
    date_ = today_;
  }
  haveDate_ = true;
  return true;
}

MetarPageScanner::Outcome MetarPageScanner::addLine(QStringView raw) {
  if (done_) return Outcome::None;
  QString line = raw.toString();
  line.replace(u'&', u' ');
  if (rowLine_ >= 0) return rowLine(line);
  if (!heading(line)) {
    done_ = true;
    return Outcome::DateUnreadable;
  }
  if (!line.contains(u"<td align")) {
    firstRow_ = false;
    return Outcome::None;
  }
  return rowStart(line);
}

MetarPageScanner::Outcome MetarPageScanner::rowStart(const QString& line) {
  if (hasTimeZone(line)) {
    const QString abbreviation = line.mid(25, 3);
    if (abbreviation != dayAbbreviation_) {
      date_ = date_.addDays(-1);
      dayAbbreviation_ = dayAbbreviation(date_.civil().dayOfWeek);
    }
    const auto time = parseDateTime(line.mid(29, 5));
    // Only a time of day will do: a date here would shift the row by days.
    if (!time || time->dayNumber() < 0.0 || time->dayNumber() >= 1.0) {
      return fail(errors::typeMismatch());
    }
    rowTime_ = DateTime::fromDayNumber(date_.date().dayNumber() + time->dayNumber());
    // A time read before any heading belongs to no known day.
    haveTime_ = haveDate_;
  }
  rowLine_ = 1;
  return Outcome::None;
}

void MetarPageScanner::take(const QString& line, QStringView marker, qsizetype offset, qsizetype length, Value value) {
  const qsizetype at = line.indexOf(marker);
  if (at < 0) return;
  values_[value] = stripMarkup(QStringView(line).mid(std::min(at + offset, line.size())).left(length));
}

MetarPageScanner::Outcome MetarPageScanner::rowLine(const QString& line) {
  switch (rowLine_) {
    case 1:
      take(line, u"text_wind", 11, 3, Direction);
      break;
    case 2:
      take(line, u"text_wind", 11, 2, Speed);
      break;
    case 4:
      take(line, u"text_tempdb", 13, 4, Temperature);
      break;
    case 5:
      take(line, u"text_tempdp", 13, 4, Dewpoint);
      break;
    case 6:
      take(line, u"right", 7, 4, Windchill);
      break;
    case 7:
      take(line, u"right", 7, 4, Humidity);
      break;
    case 9:
      take(line, u"right", 7, 4, Rain);
      break;
    case 11:
      take(line, u"right", 7, 6, Pressure);
      break;
    default:
      break;  // lines 3, 8 and 10 hold nothing the table keeps
  }
  if (rowLine_ < 11) {
    ++rowLine_;
    return Outcome::None;
  }
  rowLine_ = -1;
  return endOfRow();
}

MetarPageScanner::Outcome MetarPageScanner::endOfRow() {
  // Rain: a 0 after rain keeps the earlier value.
  // A rain that is not finite is kept by no row: its own row is skipped
  // below, and the row after it keeps its own rain.
  const auto rain = numberOf(values_[Rain]);
  const auto remembered = numberOf(rememberedRain_);
  if (firstRow_) {
    rememberedRain_ = values_[Rain];
  } else if (rain && remembered && *rain == 0.0 && *remembered > 0.0) {
    values_[Rain] = rememberedRain_;
  } else {
    rememberedRain_ = values_[Rain];
  }
  firstRow_ = false;

  if (!values_[Temperature] || !haveTime_) return Outcome::None;

  static constexpr struct {
    Value value;
    const char* column;
  } needed[] = {{Pressure, "Pressure"}, {Temperature, "OutTemperature"}, {Humidity, "OutHumidity"},
                {Dewpoint, "Dewpoint"}, {Windchill, "Windchill"},        {Speed, "WindSpeed"},
                {Rain, "Rain24Hr"}};
  std::array<double, kValues> number{};
  bool finite = true;
  for (const auto& n : needed) {
    if (!values_[n.value]) return fail(noValue(n.column));
    const auto v = numberOf(values_[n.value]);
    finite = finite && v.has_value();
    number[n.value] = v.value_or(0.0);
  }
  // No reading has such a value: the row is skipped, as one already there.
  if (!finite) return Outcome::None;

  row_ = HistoryRow{};
  row_.pressure = number[Pressure];
  row_.outTemperature = number[Temperature];
  row_.outHumidity = number[Humidity];
  row_.dewpoint = number[Dewpoint];
  row_.windchill = number[Windchill];
  row_.windSpeed = number[Speed] * kKnotsPerKmh;
  const QString direction = values_[Direction].value_or(QString());
  if (!direction.isEmpty()) row_.windDir = direction;
  row_.rain24Hr = number[Rain];
  row_.when = rowTime_;
  row_.sourceId = sourceId_;
  return Outcome::Row;
}

MetarPageScanner::Outcome MetarPageScanner::finish() {
  if (done_) return Outcome::None;
  done_ = true;
  if (rowLine_ >= 0) return fail(errors::inputPastEndOfFile());
  return Outcome::None;
}

}  // namespace nephelon
