// libFuzzer target: one line of a history file through splitFields and the
// line-to-row conversion, and the row through the statements it becomes.
// The first byte picks TAB mode; the rest is the line's bytes as the reader
// decodes them. Traps when the conversion disagrees with splitFields or
// yields a statement the translator refuses.

#include "core/TextFileReader.h"
#include "db/JetSql.h"
#include "import/HistoryLine.h"
#include "import/HistoryRow.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nephelon;
  if (size == 0) return 0;
  const bool tab = (data[0] & 1) != 0;
  const QString line =
      decodeLine(QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));

  const QStringList fields = splitFields(line, tab);
  if (fields.isEmpty() || !fields[0].isEmpty()) __builtin_trap();
  const auto record = readHistoryLine(line, tab, 2026, 3);
  const qsizetype highest = fields.size() - 1;
  if (record && highest != 12 && highest != 13) __builtin_trap();
  if (!record) return 0;
  // The direction comes from the same field splitFields gives.
  const QString& direction = fields[highest == 12 ? 9 : 4];
  const bool placeholder = direction == (highest == 12 ? QLatin1String("---") : QLatin1String("-"));
  if (placeholder ? record->row.windDir.has_value() : record->row.windDir != direction) __builtin_trap();
  if (!translateJetSql(historyDuplicateQuery(3, record->row.when))) __builtin_trap();
  const HistoryRow& r = record->row;
  for (double v : {r.pressure, r.outTemperature, r.windSpeed, r.rainTotal, r.rain24Hr}) {
    if (!std::isfinite(v)) __builtin_trap();
  }
  if (!translateJetSql(historyInsertStatement(r))) __builtin_trap();
  return 0;
}
