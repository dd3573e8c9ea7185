// libFuzzer target: the METAR page scanner fed the input as page lines (cut
// at CR and LF). Every row it gives must become statements the translator
// accepts; nothing it is fed may crash or hang it.

#include "core/DateTime.h"
#include "core/TextFileReader.h"
#include "db/JetSql.h"
#include "import/HistoryRow.h"
#include "import/MetarPageScanner.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nephelon;
  MetarPageScanner scanner(*DateTime::fromCivil(2004, 3, 3, 10, 0), 7);
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  qsizetype start = 0;
  bool ended = false;
  while (start <= bytes.size() && !ended) {
    qsizetype end = start;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    const auto outcome = scanner.addLine(decodeLine(bytes.mid(start, end - start)));
    switch (outcome) {
      case MetarPageScanner::Outcome::Row:
        if (!translateJetSql(historyInsertStatement(scanner.row()))) __builtin_trap();
        if (!translateJetSql(historyDuplicateQuery(7, scanner.row().when))) __builtin_trap();
        break;
      case MetarPageScanner::Outcome::Failed:
        if (scanner.error().isEmpty()) __builtin_trap();
        ended = true;
        break;
      case MetarPageScanner::Outcome::DateUnreadable:
        ended = true;
        break;
      case MetarPageScanner::Outcome::None:
        break;
    }
    start = end + 1;
  }
  (void)scanner.finish();
  return 0;
}
