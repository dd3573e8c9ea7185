/*
 * Turns requests and answers into wire bytes and reads received messages back into identifiers and
 * names. The functions share no state and touch no socket. On the sending side each text value
 * goes through wireText before it is encoded, and the terminator is appended last. On the reading
 * side the terminator must already be gone, or it would become part of the last name.
 */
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

Status checkSourceListSize(qsizetype bytes, qsizetype names) {
  // Both bounds are inclusive: 10000 names pass, 10001 are refused.
  if (names > kMaxListNames) {
    return Error(ErrorKind::Peer,
                 QStringLiteral("The server's source list has more than %1 names.").arg(kMaxListNames));
  }
  if (bytes > kMaxListBytes) {
    return Error(ErrorKind::Peer, QStringLiteral("The server's source list is longer than %1 bytes (%2 MiB).")
                                      .arg(kMaxListBytes)
                                      .arg(kMaxListBytes / (1024 * 1024)));
  }
  return success();
}

Result<std::vector<RemoteSource>> parseSourceList(const QString& message) {
  // A UTF-16 unit is at most three bytes of UTF-8: only a long text needs
  // encoding to be measured.
  const qsizetype bytes = message.size() * 3 > kMaxListBytes ? message.toUtf8().size() : message.size();
  // Checked before the split, so an oversized list never gets its field list built. Each name has
  // one TAB in front of it, so the TABs count the names.
  if (Status s = checkSourceListSize(bytes, message.count(u'\t')); !s) return s.failure();
  std::vector<RemoteSource> out;
  const QStringList fields = message.split(u'\t');
  // Field 0 is the "LS" itself. In "LS\t[3]Roof", field 1 is "[3]Roof": the number is read from
  // "3]Roof", and the name starts after the bracket.
  for (qsizetype i = 1; i < fields.size(); ++i) {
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
    // A "]" inside the name does no harm, because parseSourceList cuts at the first one.
    out += "\t[" + QByteArray::number(s.id) + ']' + wireText(s.name).toUtf8();
  }
  out += kMessageEnd;
  return out;
}

QByteArray recordReply(qint32 id, const QStringList& values) {
  // This head is field 0, so 17 values make the 18 fields of a record; the number of values is not
  // checked here.
  QByteArray out = QByteArrayLiteral("RQ[") + QByteArray::number(id) + ']';
  for (const QString& v : values) {
    out += '\t';
    out += wireText(v).toUtf8();
  }
  out += kMessageEnd;
  return out;
}

}  // namespace nephelon
