#pragma once
// One alarm rule of [Alarms] AlarmN, as a person writes it:
//
//   TYPE above|below VALUE [clear at VALUE] [for SOURCE]
//
// TYPE is a data type's display name in any case ("Temperature Out",
// "Rain 1hr"; core/DataTypes findDataType), VALUE a number in the units the
// settings' [Units] show (the stored units where none is set), SOURCE a
// source's name (none: every source the cycle logs). The words above,
// below, clear at and for are taken in any case.
//
// The comparisons, so that a value near the threshold cannot make the alarm
// flap: "above T clear at C" is raised when the value is greater than T and,
// once on, cleared when it is at or below C (C may not be above T); "below
// T clear at C" is raised when the value is less than T and cleared when it
// is at or above C (C may not be below T). Without "clear at", C is T.
//
// Here rather than beside the alarms' evaluation: the settings' load refuses
// a rule that does not parse, and it lies below the alarm folder. Plain data.

#include "core/Reading.h"
#include "core/Result.h"
#include "core/Units.h"

#include <QString>
#include <optional>

namespace nephelon {

struct AlarmRule {
  int number = 0;    // N of AlarmN
  QString written;   // the rule as written (trimmed): what is listed and saved
  int dataType = 0;  // index into core/DataTypes
  bool above = true;
  double threshold = 0;
  double clearAt = 0;  // the threshold itself unless "clear at" says otherwise
  QString source;      // empty: every source

  // The condition the channels tell: the type's display name, the word and
  // the threshold as a plain decimal ("Temperature Out above 30").
  [[nodiscard]] QString text() const;
  // Whether the rule is for the source of this name (names match without
  // regard to case, as the command line matches them).
  [[nodiscard]] bool appliesTo(const QString& sourceName) const;
  // The reading's value of the rule's type in the rule's units, rounded as
  // the window shows it: what is compared and told.
  [[nodiscard]] double valueOf(const Reading& reading, const ShownUnits& units) const;
  // The same for a value of the type in the stored units.
  [[nodiscard]] double shownValue(double stored, const ShownUnits& units) const;
  // An alarm that is off is raised at value; one that is on is cleared.
  [[nodiscard]] bool raisesAt(double value) const { return above ? value > threshold : value < threshold; }
  [[nodiscard]] bool clearsAt(double value) const { return above ? value <= clearAt : value >= clearAt; }
  // Whether the alarm is on after value, from on or off.
  [[nodiscard]] bool onAfter(bool wasOn, double value) const { return wasOn ? !clearsAt(value) : raisesAt(value); }

  friend bool operator==(const AlarmRule&, const AlarmRule&) = default;
};

// The rule of text; the error says what is wrong with it ("no such data
// type: Temprature", ...). number is set by the caller.
[[nodiscard]] Result<AlarmRule> parseAlarmRule(const QString& text);

}  // namespace nephelon
