#pragma once
// The rows of one query, read forward only, one row at a time, as the
// program's operations have always walked them: test atEnd, read fields of
// the current row, moveNext.
//
// A RecordSet is a handle: copies share the same cursor, and the connection
// it came from stays open until the Database and every RecordSet of it are
// gone. Reading is const so that a RecordSet can be used straight from the
// Result that Database::query returns.
//
// A RecordSet of a PreparedStatement reads only the rows of its own run:
// once the statement runs again it is at its end and reading a field fails.
//
// Fields are addressed by column name (without regard to case; the first
// column of that name wins) or by position counted from 0. Conversions, as
// the operations expect them:
//   text     NULL reads as the empty text; numbers in the general form;
//            date-time columns as their stored 'yyyy-mm-dd hh:mm:ss' text
//   integer  whole numbers; a fraction is rounded half to even; NULL is an
//            error ("Invalid use of Null"), as is a value beyond 32 bits
//   yesNo    any non-zero value is true; NULL is an error
//   number   the stored value; NULL is an error
//   dateTime the stored 'yyyy-mm-dd hh:mm:ss' text; NULL is an error
// A text that is no number where a number is wanted is "Type mismatch".

#include "core/DateTime.h"
#include "core/Result.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <memory>

namespace nephelon {

class Connection;

// A column by name or by position from 0.
class Field {
 public:
  Field(int position) : position_(position) {}                    // NOLINT
  Field(QString name) : position_(-1), name_(std::move(name)) {}  // NOLINT
  Field(const char* name) : Field(QString::fromUtf8(name)) {}     // NOLINT
  [[nodiscard]] bool byName() const { return position_ < 0; }
  [[nodiscard]] int position() const { return position_; }
  [[nodiscard]] const QString& name() const { return name_; }

 private:
  int position_;
  QString name_;
};

class RecordSet {
 public:
  // True when there is no current row (no rows at all, or past the last).
  [[nodiscard]] bool atEnd() const;
  // Steps to the next row; fails if the engine fails while stepping.
  [[nodiscard]] Status moveNext() const;

  [[nodiscard]] int fieldCount() const;
  [[nodiscard]] QString fieldName(int position) const;

  [[nodiscard]] Result<bool> isNull(const Field& field) const;
  [[nodiscard]] Result<QString> text(const Field& field) const;
  // The UTF-8 bytes of a TEXT value without a copy, valid until the next
  // moveNext; empty for NULL and for a value of any other kind. For a field
  // read on every row only to be compared.
  [[nodiscard]] Result<QByteArrayView> textBytes(const Field& field) const;
  [[nodiscard]] Result<qint32> integer(const Field& field) const;
  [[nodiscard]] Result<bool> yesNo(const Field& field) const;
  [[nodiscard]] Result<double> number(const Field& field) const;
  [[nodiscard]] Result<DateTime> dateTime(const Field& field) const;
  // The raw value; a null QVariant for NULL.
  [[nodiscard]] Result<QVariant> value(const Field& field) const;

  // The cursor handles share; internal to src/db (RecordSetState.h).
  struct State;

 private:
  friend class Database;
  friend class PreparedStatement;
  RecordSet(std::shared_ptr<State> state, quint64 run) : state_(std::move(state)), run_(run) {}
  // Whether the cursor still shows this RecordSet's run and is on a row.
  [[nodiscard]] bool onRow() const;
  // The position of field on the current row.
  [[nodiscard]] Result<int> column(const Field& field) const;
  std::shared_ptr<State> state_;
  quint64 run_;
};

}  // namespace nephelon
