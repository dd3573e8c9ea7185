#pragma once
// A value or the description of why there is none. Operations that can fail
// return one of these instead of throwing; the caller decides whether the
// description goes to reportError.

#include <QString>
#include <optional>
#include <utility>

namespace nephelon {

class Error {
 public:
  explicit Error(QString description) : description_(std::move(description)) {}
  [[nodiscard]] const QString& description() const { return description_; }

 private:
  QString description_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : error_(std::move(error.description())) {}  // NOLINT

  [[nodiscard]] bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const T& value() const { return *value_; }
  [[nodiscard]] T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
  [[nodiscard]] const QString& error() const { return error_; }

 private:
  std::optional<T> value_;
  QString error_;
};

// The result of an operation that yields nothing but success or failure.
struct Done {};
using Status = Result<Done>;
inline Status success() { return Done{}; }

// The descriptions the runtime gives for the failures every layer shares.
namespace errors {
inline QString overflow() { return QStringLiteral("Overflow"); }
inline QString typeMismatch() { return QStringLiteral("Type mismatch"); }
inline QString invalidProcedureCall() { return QStringLiteral("Invalid procedure call or argument"); }
inline QString inputPastEndOfFile() { return QStringLiteral("Input past end of file"); }
inline QString invalidPropertyValue() { return QStringLiteral("Invalid property value"); }
inline QString invalidUseOfNull() { return QStringLiteral("Invalid use of Null"); }
}  // namespace errors

}  // namespace nephelon
