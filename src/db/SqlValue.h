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
//   UTF-8 text SqlValue::utf8(bytes)   the bytes as they are, not copied: a
//                                      writer of many rows binds the texts
//                                      it formats itself without making a
//                                      QString of each. The bytes must
//                                      outlive every run the value is bound
//                                      to (a BulkInsert copies them).
//
// A number that is not finite is refused when the statement runs
// ("Overflow"): SQLite would store a NaN as NULL without a word.

#include "core/DateTime.h"

#include <QByteArrayView>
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
  [[nodiscard]] static SqlValue utf8(QByteArrayView bytes) {
    SqlValue v;
    v.utf8_ = bytes.isNull() ? QByteArrayView("") : bytes;
    return v;
  }

  // What is handed to the driver; a null QVariant for NULL and for a UTF-8
  // text, which isUtf8() tells apart.
  [[nodiscard]] const QVariant& variant() const { return value_; }
  [[nodiscard]] bool isUtf8() const { return !utf8_.isNull(); }
  [[nodiscard]] QByteArrayView utf8Bytes() const { return utf8_; }
  // False only for a number that is NaN or infinite.
  [[nodiscard]] bool bindable() const;

 private:
  SqlValue() = default;
  QVariant value_;
  QByteArrayView utf8_;  // null unless a UTF-8 text
};

}  // namespace nephelon
