#pragma once
// A picture as a GIF file's bytes, through giflib: the colours reduced to a
// palette of at most 256 by giflib's quantizer, one image, no animation.

#include "core/Result.h"

#include <QByteArray>

class QImage;

namespace nephelon {

class GifEncoder {
 public:
  [[nodiscard]] static Result<QByteArray> encode(const QImage& image);
};

}  // namespace nephelon
