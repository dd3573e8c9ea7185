#include "db/SqlValue.h"

#include "db/Schema.h"

#include <cmath>

namespace nephelon {

// The driver binds a null QString as NULL; an empty text must stay ''.
SqlValue::SqlValue(const QString& text) : value_(text.isNull() ? QString(QLatin1String("")) : text) {}

SqlValue::SqlValue(DateTime value) : value_(storedDateTime(value)) {}

bool SqlValue::bindable() const {
  // Asked of every value of every run: read in place, not through toDouble.
  return value_.typeId() != QMetaType::Double || std::isfinite(*static_cast<const double*>(value_.constData()));
}

}  // namespace nephelon
