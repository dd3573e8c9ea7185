#pragma once
// The image list `Images` of the current panel: one picture per image key
// ("up", "down", "rain", "cloud", "sun", "storm"), drawn from the program's
// own SVGs at the size asked for. The empty key, or any other, is no picture.

#include <QPixmap>
#include <QString>

namespace nephelon {

[[nodiscard]] QPixmap weatherPicture(const QString& key, int size);

}  // namespace nephelon
