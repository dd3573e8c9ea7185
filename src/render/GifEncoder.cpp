/*
 * Converts an image to GIF bytes in memory. The pixels are split into three colour planes, giflib
 * reduces them to palette indexes, the palette is recomputed from those indexes, and the rows are
 * then written through a callback that appends to a byte array. The palette must be final before
 * the screen description is written, as it goes out with it. Guards own the palette and the file
 * handle, so the early error returns release both.
 */
#include "render/GifEncoder.h"

#include <QImage>
#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace nephelon {

namespace {

struct MapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Closes the file on every path; a close after success is done by hand to
// see its result.
struct GifClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    (void)EGifCloseFile(gif, &error);
  }
};

// Write callback for giflib: UserData is the pointer given to EGifOpen, here the byte array in
// encode(). Returning the full length reports that nothing was cut short.
int appendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
  return length;
}

Error gifError(int code) { return Error(ErrorKind::Io, QString::fromUtf8(GifErrorString(code))); }

}  // namespace

Result<QByteArray> GifEncoder::encode(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  const int width = rgb.width();
  const int height = rgb.height();
  if (width <= 0 || height <= 0) return Error(ErrorKind::InvalidInput, QStringLiteral("The picture is empty."));
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<GifByteType> red(pixels);
  std::vector<GifByteType> green(pixels);
  std::vector<GifByteType> blue(pixels);
  for (int y = 0; y < height; ++y) {
    const uchar* line = rgb.constScanLine(y);
    for (int x = 0; x < width; ++x) {
      // The planes are packed without row padding, unlike the scan lines: in a picture 100 wide, x
      // = 5 on row 2 lands at 205, while its red byte is at 15 in that row's line.
      const std::size_t at =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      red[at] = line[3 * x];
      green[at] = line[3 * x + 1];
      blue[at] = line[3 * x + 2];
    }
  }
  std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(256, nullptr));
  if (!map) return Error(ErrorKind::Other, QStringLiteral("Out of memory"));
  int colours = 256;
  std::vector<GifByteType> indexed(pixels);
  // colours goes in as the most entries allowed and comes back as the number in use, which is why
  // the sums below are sized by it.
  if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &colours, red.data(), green.data(),
                        blue.data(), indexed.data(), map->Colors) == GIF_ERROR) {
    return Error(ErrorKind::Other, QStringLiteral("The colours could not be reduced."));
  }
  // The quantizer keeps five bits of each primary; each palette entry
  // becomes the mean of the pixels given to it, so the flat colours of a
  // chart (panel, lines, boxes) come out exactly as drawn.
  std::vector<std::array<std::uint64_t, 4>> sums(static_cast<std::size_t>(colours));
  for (std::size_t at = 0; at < pixels; ++at) {
    auto& sum = sums[indexed[at]];
    sum[0] += red[at];
    sum[1] += green[at];
    sum[2] += blue[at];
    ++sum[3];
  }
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const auto& sum = sums[i];
    // An entry without pixels has no mean; it keeps the quantizer's colour, and the division by
    // zero is avoided.
    if (sum[3] == 0) continue;
    // Adding half the count rounds to the nearest value: reds of 10, 11 and 11 give (32 + 1) / 3 =
    // 11, where 32 / 3 would give 10.
    map->Colors[i] = {static_cast<GifByteType>((sum[0] + sum[3] / 2) / sum[3]),
                      static_cast<GifByteType>((sum[1] + sum[3] / 2) / sum[3]),
                      static_cast<GifByteType>((sum[2] + sum[3] / 2) / sum[3])};
  }

  // Declared before the handle, so destroyed after it: on an early return GifClose still closes
  // the file, and closing may write into this array.
  QByteArray bytes;
  int error = 0;
  std::unique_ptr<GifFileType, GifClose> gif(EGifOpen(&bytes, appendBytes, &error));
  if (!gif) return gifError(error);
  if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) == GIF_ERROR ||
      EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR) {
    return gifError(gif->Error);
  }
  for (int y = 0; y < height; ++y) {
    if (EGifPutLine(gif.get(), indexed.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width) ==
        GIF_ERROR) {
      return gifError(gif->Error);
    }
  }
  // release() keeps GifClose from closing the handle a second time. Closing writes the end of the
  // file, so the bytes are whole only after this succeeds.
  if (EGifCloseFile(gif.release(), &error) == GIF_ERROR) return gifError(error);
  return bytes;
}

}  // namespace nephelon
