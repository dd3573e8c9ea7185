#pragma once
// One value bound to a ? of a PreparedStatement: a number, a whole number,
// a text, a date-time or NULL. Bound values travel beside the statement,
// never inside its text, so no value can change what the statement does and
// none needs quoting.
//
//   number     SqlValue(12.5)          stored as SQLite REAL (the column's
//                                      affinity may still make it INTEGER)
//   integer    SqlValue(qint32{3})     ids and yes/no (true binds 1)
//   text       SqlValue(QString)       unchanged; an empty text is '', never
//                                      NULL, even a null QString
//   date-time  SqlValue(DateTime)      the stored text 'yyyy-mm-dd hh:mm:ss'
//                                      (storedDateTime, Schema.h)
//   NULL       SqlValue::null()
//
// A number that is not finite is refused when the statement runs
// ("Overflow"): SQLite would store a NaN as NULL without a word.

#include "core/DateTime.h"

#include <QString>
#include <QVariant>

namespace nephelon {

class SqlValue {
 public:
  SqlValue(double number) : value_(number) {}  // NOLINT
  SqlValue(qint32 number) : value_(number) {}  // NOLINT
  SqlValue(const QString& text);               // NOLINT
  SqlValue(DateTime value);                    // NOLINT
  [[nodiscard]] static SqlValue null() { return SqlValue(); }

  // What is handed to the driver; a null QVariant for NULL.
  [[nodiscard]] const QVariant& variant() const { return value_; }
  // False only for a number that is NaN or infinite.
  [[nodiscard]] bool bindable() const;

 private:
  SqlValue() = default;
  QVariant value_;
};

}  // namespace nephelon
