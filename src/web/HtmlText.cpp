/*
 * Builds the escaped copy in one pass over the input, so the ampersands it adds are never escaped
 * again.
 */
#include "web/HtmlText.h"

namespace nephelon {

QString htmlEscaped(const QString& text) {
  QString out;
  // An eighth to spare: 80 characters reserve 90, and more escapes only make it grow.
  out.reserve(text.size() + text.size() / 8);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        out += QLatin1String("&amp;");
        break;
      case u'<':
        out += QLatin1String("&lt;");
        break;
      case u'>':
        out += QLatin1String("&gt;");
        break;
      case u'"':
        out += QLatin1String("&quot;");
        break;
      case u'\'':
        out += QLatin1String("&#39;");
        break;
      // Surrogate halves also pass here unchanged, in order, so pairs stay whole.
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace nephelon
