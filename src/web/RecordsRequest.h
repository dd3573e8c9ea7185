#pragma once
// The period a request for the records or a climate report names:
// year=YYYY for a calendar year, month=YYYY-MM for a calendar month. For
// the records neither means the fallback, and both at once is invalid; a
// report needs the parameter of its kind and reads no other. A parameter
// not in its form, or missing where needed, is invalid input naming it, as
// the API words it. Plain functions; safe from any thread.

#include "core/Result.h"
#include "graph/RecordsPeriod.h"
#include "web/WebExchange.h"

namespace nephelon {

[[nodiscard]] Result<RecordsPeriod> recordsPeriod(const WebRequest& request, const RecordsPeriod& fallback);

// kind is Year or Month.
[[nodiscard]] Result<RecordsPeriod> reportPeriod(const WebRequest& request, RecordsPeriod::Kind kind);

}  // namespace nephelon
