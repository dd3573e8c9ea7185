#pragma once
// Cleans a value cut out of a line of page source: every "<", ">" and "/"
// removed, all other characters kept in order, so a short value cut together
// with its closing tag (N</) becomes the value alone (N).

#include <QString>
#include <QStringView>

namespace nephelon {

[[nodiscard]] QString stripMarkup(QStringView text);

}  // namespace nephelon
