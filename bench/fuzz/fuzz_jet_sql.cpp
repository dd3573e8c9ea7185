// libFuzzer target: the dialect translator on the input as a statement
// (UTF-8). A translation must keep the placeholders: as many as the
// statement has outside its quotes, each reported position holding a "?",
// in increasing order.

#include "db/JetSql.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The ? of a Jet statement outside quoted text, quoted and bracketed names
// and date literals.
qsizetype jetPlaceholders(QStringView s) {
  qsizetype n = 0;
  QChar close;
  for (QChar c : s) {
    if (!close.isNull()) {
      if (c == close) close = QChar();
    } else if (c == u'\'' || c == u'"' || c == u'#') {
      close = c;
    } else if (c == u'[') {
      close = u']';
    } else if (c == u'?') {
      ++n;
    }
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nephelon;
  const QString statement = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  std::vector<qsizetype> placeholders;
  const auto translated = translateJetSql(statement, &placeholders);
  if (!translated) {
    if (translated.error().isEmpty()) __builtin_trap();
    return 0;
  }
  const QString& sql = translated.value();
  if (static_cast<qsizetype>(placeholders.size()) != jetPlaceholders(statement)) __builtin_trap();
  qsizetype previous = -1;
  for (qsizetype at : placeholders) {
    if (at <= previous || at >= sql.size() || sql[at] != u'?') __builtin_trap();
    previous = at;
  }
  return 0;
}
