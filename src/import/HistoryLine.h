#pragma once
// The lines of a station history file: how a line is cut into fields and
// how a record line becomes a History row.
//
// splitFields walks the line once. In TAB-separated mode every TAB starts a
// new field and blanks belong to the fields; otherwise fields are the runs
// of non-blank characters. Entry 0 of the result is always empty; a field
// that received no character is empty; separators after the last character
// add no field. So "\ta\tb" and "a\tb" both give ["", "a", "b"], and
// "\t\ta" gives ["", "", "a"].
//
// A line is a record when its highest field number is exactly 12 (the
// station's export: pressure ... total rain, time, day.month.year) or 13 (a
// copied observations table: day/month in field 2, time in field 3, the
// year being the current one). Anything else is not a record.
//
// Fields in the station's own forms (plain decimals, dd.mm.yyyy, HH:nn) are
// read directly; any other goes through the general rules (Numbers.h,
// DateParser.h), which read those forms alike.
//
// readHistoryLine never holds more of the line than the thirteen fields it
// needs: a line with more fields is refused as soon as the fourteenth
// starts, so a huge line costs one pass and no copies.

#include "core/DateTime.h"
#include "import/HistoryRow.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace nephelon {

[[nodiscard]] QStringList splitFields(QStringView line, bool tabSeparated);

struct HistoryLineRecord {
  HistoryRow row;
};

// The row of a record line, or nothing for a line that is no record: the
// wrong number of fields, or a date and time that cannot be read (an
// impossible date, 25:61, a header word). A time without any date is no
// record either; it would date the reading 30 December 1899. Nor is a line
// with a number field that is not finite ("nan", "inf", "1e400":
// finiteLeadingNumber, core/Numbers.h): no reading has such a value.
// currentYear completes the day/month dates of 13-field lines.
[[nodiscard]] std::optional<HistoryLineRecord> readHistoryLine(QStringView line, bool tabSeparated, int currentYear,
                                                               qint32 sourceId);

// The same for a line as the file holds it (TextFileReader's decoding):
// true when it is a record, whose row is then in `row`. The row's wind
// direction is written over in place, so a caller that keeps one row for
// every line makes no text for it once the row holds one; after false the
// row holds nothing of use.
[[nodiscard]] bool readHistoryLine(QByteArrayView line, bool tabSeparated, int currentYear, qint32 sourceId,
                                   HistoryRow& row);

}  // namespace nephelon
