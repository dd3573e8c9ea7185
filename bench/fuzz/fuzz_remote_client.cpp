// libFuzzer target: what a client does with a server's bytes. The input is
// cut into arrivals (the first byte sets their size), framed into messages
// at "[END]", and each message read as the client reads it: a source list,
// or a record split at TAB into fields and turned into a History row.
//
// Traps when the framer loses, repeats or alters bytes, when a message
// passes the limit unnoticed, when a row accepted does not fit the History
// columns, or when it becomes a statement the translator refuses. The input,
// as text cut at NUL into values, also goes the other way: the server's
// replies made of those values must come out of the framer as one message
// each and read back as the values sent.

#include "db/JetSql.h"
#include "import/HistoryRow.h"
#include "remote/MessageFramer.h"
#include "remote/RecordStore.h"
#include "remote/RemoteProtocol.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using namespace nephelon;

// What the History columns hold: finite numbers, 16-bit codes, a wind
// direction of at most 50 characters.
bool fitsColumns(const HistoryRow& row) {
  for (double v : {row.pressure, row.inTemperature, row.inHumidity, row.outTemperature, row.outHumidity, row.dewpoint,
                   row.windchill, row.windSpeed, row.rain24Hr, row.rainTotal, row.rain1Hr}) {
    if (!std::isfinite(v)) return false;
  }
  for (double code : {row.barTrend, row.stability, row.storm}) {
    if (!(code >= -32768 && code <= 32767) || code != std::trunc(code)) return false;
  }
  return !row.windDir || row.windDir->size() <= 50;
}

void readMessage(const QByteArray& bytes) {
  if (bytes.size() < 2) return;
  if (bytes.startsWith("RQ")) {
    const QStringList fields = QString::fromUtf8(bytes).split(u'\t');
    if (fields.size() != kRecordFieldCount) return;
    const auto id = recordSourceId(fields[0]);
    if (!id) return;
    const auto row = RecordStore::rowOf(fields, *id);
    if (!row) return;
    if (!fitsColumns(*row)) __builtin_trap();
    if (!translateJetSql(historyInsertStatement(*row))) __builtin_trap();
    if (!translateJetSql(historyDuplicateQuery(*id, row->when))) __builtin_trap();
  } else if (bytes.startsWith("LS")) {
    const auto sources = parseSourceList(QString::fromUtf8(bytes));
    if (sources && sources.value().size() > static_cast<std::size_t>(kMaxListNames)) __builtin_trap();
  }
}

// The server's two replies with the values, read as the client reads them.
void roundTrip(const QByteArray& input) {
  const QStringList values = QString::fromUtf8(input).split(QChar(u'\0'));
  QStringList record;
  std::vector<RemoteSource> sources;
  for (qsizetype i = 0; i < kRecordFieldCount - 1; ++i) {
    record.push_back(values.value(i % values.size()));
    sources.push_back({static_cast<qint32>(i * 7919 - 40000), values.value(i % values.size())});
  }
  MessageFramer framer;
  if (!framer.append(recordReply(-12, record)) || !framer.append(sourceListReply(sources))) __builtin_trap();
  const auto recordMessage = framer.next();
  const auto listMessage = framer.next();
  if (!recordMessage || !listMessage || framer.hasMessage() || framer.pendingBytes() != 0) __builtin_trap();

  const QStringList fields = QString::fromUtf8(*recordMessage).split(u'\t');
  if (fields.size() != kRecordFieldCount || recordSourceId(fields[0]) != -12) __builtin_trap();
  for (qsizetype i = 1; i < fields.size(); ++i) {
    if (fields[i] != wireText(record[i - 1])) __builtin_trap();
  }
  const auto parsed = parseSourceList(QString::fromUtf8(*listMessage));
  if (!parsed) __builtin_trap();
  const std::vector<RemoteSource>& listed = parsed.value();
  if (listed.size() != sources.size()) __builtin_trap();
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].id != sources[i].id || listed[i].name != wireText(sources[i].name)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  roundTrip(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  const qsizetype chunk = 1 + data[0] % 64;
  const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  // A small limit, so inputs of a few kilobytes reach it.
  constexpr qsizetype kLimit = 512;
  MessageFramer framer(kLimit);
  QByteArray seen;  // the messages taken, each with its terminator
  for (qsizetype at = 0; at < input.size(); at += chunk) {
    if (!framer.append(QByteArrayView(input).sliced(at, std::min(chunk, input.size() - at)))) {
      if (framer.pendingBytes() != 0) __builtin_trap();
      return 0;
    }
    while (auto message = framer.next()) {
      if (message->size() > kLimit || message->contains(kMessageEnd)) __builtin_trap();
      seen += *message;
      seen += kMessageEnd;
      readMessage(*message);
    }
    if (framer.openBytes() > kLimit) __builtin_trap();
  }
  // Everything up to the last terminator came out once, in order; the rest
  // is still open.
  if (!input.startsWith(seen)) __builtin_trap();
  if (framer.pendingBytes() != input.size() - seen.size()) __builtin_trap();
  return 0;
}
