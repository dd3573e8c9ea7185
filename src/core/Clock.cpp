#include "core/Clock.h"

namespace nephelon {

DateTime SystemClock::now() const { return DateTime::fromQDateTime(QDateTime::currentDateTime()); }

}  // namespace nephelon
