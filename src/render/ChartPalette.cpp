#include "render/ChartPalette.h"

#include <QPalette>

namespace nephelon {

ChartPalette ChartPalette::of(const QPalette& palette) {
  // A chart is content, as a list or a text field is: their background.
  return {palette.color(QPalette::Base), palette.color(QPalette::Text), palette.color(QPalette::Text),
          palette.color(QPalette::Mid)};
}

}  // namespace nephelon
