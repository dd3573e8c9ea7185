#include "remote/RemoteProtocol.h"

#include "core/DateFormat.h"
#include "core/Numbers.h"

namespace nephelon {

QByteArray listRequest() { return QByteArrayLiteral("LS"); }

QByteArray quitRequest() { return QByteArrayLiteral("QT"); }

QByteArray dataRequest(qint32 id, std::optional<DateTime> day) {
  QByteArray out = QByteArrayLiteral("RQ[") + QByteArray::number(id) + ']';
  if (day) out += formatDateTime(*day, u"dd/mm/yyyy").toLatin1();
  return out;
}

std::vector<RemoteSource> parseSourceList(const QString& message) {
  std::vector<RemoteSource> out;
  const QStringList fields = message.split(u'\t');
  for (qsizetype i = 1; i < fields.size() && out.size() < kMaxListEntries; ++i) {
    const QString& field = fields[i];
    const auto id = leadingInt32(QStringView(field).mid(1));
    if (!id) continue;
    const qsizetype bracket = field.indexOf(u']');
    out.push_back({id.value(), bracket < 0 ? field : field.mid(bracket + 1)});
  }
  return out;
}

std::optional<qint32> recordSourceId(const QString& field0) {
  const auto id = leadingInt32(QStringView(field0).mid(3));
  if (!id) return std::nullopt;
  return id.value();
}

QString wireText(const QString& value) {
  QString out = value;
  for (QChar& c : out) {
    if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
  }
  // Brackets replaced, so no new terminator can form around the change.
  out.replace(QStringLiteral("[END]"), QStringLiteral("(END)"));
  return out;
}

QByteArray sourceListReply(const std::vector<RemoteSource>& sources) {
  QByteArray out = QByteArrayLiteral("LS");
  for (const RemoteSource& s : sources) {
    out += "\t[" + QByteArray::number(s.id) + ']' + wireText(s.name).toUtf8();
  }
  out += kMessageEnd;
  return out;
}

QByteArray recordReply(qint32 id, const QStringList& values) {
  QByteArray out = QByteArrayLiteral("RQ[") + QByteArray::number(id) + ']';
  for (const QString& v : values) {
    out += '\t';
    out += wireText(v).toUtf8();
  }
  out += kMessageEnd;
  return out;
}

}  // namespace nephelon
