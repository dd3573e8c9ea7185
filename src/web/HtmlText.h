#pragma once
// Text put into the web page's HTML: escaped for an element's content or a
// double-quoted attribute, so a name or a file's text is never markup.
// Plain functions; safe from any thread.

#include <QString>

namespace nephelon {

[[nodiscard]] QString htmlEscaped(const QString& text);

}  // namespace nephelon
