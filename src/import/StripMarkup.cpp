/*
 * Copies text without its angle brackets and slashes, so a tag's letters stay.
 */
#include "import/StripMarkup.h"

namespace nephelon {

QString stripMarkup(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c != u'<' && c != u'>' && c != u'/') out += c;
  }
  return out;
}

}  // namespace nephelon
