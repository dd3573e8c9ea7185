#pragma once
// A value or the description of why there is none. Operations that can fail
// return one of these instead of throwing; the caller decides whether the
// description goes to reportError.
//
// An error carries a kind beside its text, so code that must tell failures
// apart asks the kind and never compares texts (which are for people and
// may change).

#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace nephelon {

enum class ErrorKind {
  NotFound,      // what was asked for is not there: a file, a row, a host
  InvalidInput,  // the data read or given cannot be used: a bad number, a malformed line
  EndOfInput,    // the input ended before what was asked for
  Database,      // the database refused or failed a statement or a connection
  Io,            // reading or writing a file, a socket or a device failed
  Peer,          // the other end of a connection broke the protocol or went away
  Other,         // none of the above
};

class Error {
 public:
  Error(ErrorKind kind, QString description) : kind_(kind), description_(std::move(description)) {}
  [[nodiscard]] ErrorKind kind() const { return kind_; }
  [[nodiscard]] const QString& description() const { return description_; }

 private:
  ErrorKind kind_;
  QString description_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)), error_(ErrorKind::Other, QString()) {}  // NOLINT: implicit on purpose
  Result(Error error) : error_(std::move(error)) {}                                   // NOLINT

  [[nodiscard]] bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Asking an error for its value is a fault of the caller's, in every
  // build: it stops the program rather than read what is not there.
  [[nodiscard]] const T& value() const {
    if (!value_.has_value()) [[unlikely]] {
      qFatal("Result::value() asked of an error: %s", qUtf8Printable(error_.description()));
    }
    return *value_;
  }
  [[nodiscard]] T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
  [[nodiscard]] const QString& error() const { return error_.description(); }
  [[nodiscard]] ErrorKind errorKind() const { return error_.kind(); }
  // The error itself, to hand on unchanged: kind and text.
  [[nodiscard]] const Error& failure() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

// The result of an operation that yields nothing but success or failure.
struct Done {};
using Status = Result<Done>;
inline Status success() { return Done{}; }

// The first of results that failed, handed on as it is; success when none
// did. For the fields of one row, read together and judged together.
template <typename... Results>
[[nodiscard]] Status firstFailure(const Results&... results) {
  Status status = success();
  (void)((results.ok() || (status = results.failure(), false)) && ...);
  return status;
}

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
