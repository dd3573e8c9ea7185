#pragma once
// Where every trapped error goes. Lower layers see only this interface; the
// application installs the real reporter (box, error log, mail).

#include <QString>

namespace nephelon {

class ErrorSink {
 public:
  virtual ~ErrorSink() = default;
  // message is the caller's title (ending in ": "), CR LF, and the
  // description of the failure. Never fails.
  virtual void reportError(const QString& message) = 0;
};

// Builds the message every caller hands to reportError.
inline QString errorMessage(const QString& title, const QString& description) {
  return title + QStringLiteral("\r\n") + description;
}

}  // namespace nephelon
