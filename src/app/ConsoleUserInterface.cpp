/*
 * Prints each message as a single line and answers questions at once with their defaults, so a run
 * without a window does not wait for input.
 */
#include "app/ConsoleUserInterface.h"

namespace nephelon {

MessageAnswer ConsoleUserInterface::messageBox(const QString& text, const QString& title, MessageIcon icon,
                                               MessageButtons buttons) {
  std::FILE* out = icon == MessageIcon::Critical ? errors_ : messages_;
  // One line per message: the CR LF inside error texts becomes a blank.
  QString line = text;
  // The pair has to go first: replaced one by one, CR and LF would leave two blanks.
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  line.replace(QLatin1Char('\r'), QLatin1Char(' '));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QByteArray bytes = (title.isEmpty() ? line : title + QStringLiteral(": ") + line).toUtf8();
  std::fprintf(out, "%s\n", bytes.constData());
  // Shows the message at once even when the stream is a buffered file or pipe.
  std::fflush(out);
  return firstButton(buttons);
}

QString ConsoleUserInterface::inputBox(const QString&, const QString&, const QString& defaultText) {
  return defaultText;
}

}  // namespace nephelon
