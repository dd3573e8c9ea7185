#include "web/QuietEnv.h"

namespace nephelon {

MessageAnswer QuietEnv::Silent::messageBox(const QString&, const QString&, MessageIcon, MessageButtons buttons) {
  return firstButton(buttons);
}

void QuietEnv::Keeper::reportError(const QString& message) {
  // The message is the title, CR LF, then the description (core/ErrorSink.h).
  const qsizetype split = message.indexOf(QStringLiteral("\r\n"));
  last = split < 0 ? message : message.mid(split + 2);
}

}  // namespace nephelon
