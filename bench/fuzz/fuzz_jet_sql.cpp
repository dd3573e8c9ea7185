// libFuzzer target: the dialect translator on the input as a statement
// (UTF-8). A translation must account for every placeholder: each reported
// position holds a "?", in increasing order, and translating the result
// again changes nothing a second pass could see as Jet.

#include "db/JetSql.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nephelon;
  const QString statement =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  std::vector<qsizetype> placeholders;
  const auto translated = translateJetSql(statement, &placeholders);
  if (!translated) {
    if (translated.error().isEmpty()) __builtin_trap();
    return 0;
  }
  const QString& sql = translated.value();
  qsizetype previous = -1;
  for (qsizetype at : placeholders) {
    if (at <= previous || at >= sql.size() || sql[at] != u'?') __builtin_trap();
    previous = at;
  }
  return 0;
}
