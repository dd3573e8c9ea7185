#pragma once
// The period a request for the records names: year=YYYY for a calendar
// year, month=YYYY-MM for a calendar month, neither for fallback. Both at
// once, or one not in its form, is invalid input naming the parameter, as
// the API words it. Plain function; safe from any thread.

#include "core/Result.h"
#include "graph/RecordsPeriod.h"
#include "web/WebExchange.h"

namespace nephelon {

[[nodiscard]] Result<RecordsPeriod> recordsPeriod(const WebRequest& request, const RecordsPeriod& fallback);

}  // namespace nephelon
