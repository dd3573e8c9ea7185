#pragma once
// The remote data protocol, both ends: what a client sends, what a server
// answers, and how each side reads the other.
//
// Client to server, written back to back with no separator:
//   "LS"                      the source list
//   "RQ[" id "]"              the readings of source id for today
//   "RQ[" id "]dd/mm/yyyy"    the readings of source id for that day
//   "QT"                      quit: the server closes the connection
// Server to client, each message terminated by "[END]", fields split by TAB:
//   "LS" {TAB "[" id "]" name}            the source list
//   "RQ[" id "]" {TAB field} x 17         one reading (exactly 18 fields)
//
// Text on the wire is UTF-8 (the system encoding here); framing works on
// bytes, which is safe because TAB and "[END]" never occur inside a UTF-8
// multi-byte sequence. A server writes no TAB and no "[END]" inside a value
// (wireText), so a value can never split a field or end a message.

#include "core/DateTime.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace nephelon {

inline constexpr quint16 kDefaultRemotePort = 5850;
inline constexpr char kMessageEnd[] = "[END]";
inline constexpr qsizetype kMessageEndLength = 5;
inline constexpr int kRecordFieldCount = 18;

// One entry of a source list: the server's identifier and the name.
struct RemoteSource {
  qint32 id = 0;
  QString name;
  friend bool operator==(const RemoteSource&, const RemoteSource&) = default;
};

// --- client side ------------------------------------------------------
[[nodiscard]] QByteArray listRequest();
[[nodiscard]] QByteArray quitRequest();
// "RQ[id]" or, with a day, "RQ[id]dd/mm/yyyy".
[[nodiscard]] QByteArray dataRequest(qint32 id, std::optional<DateTime> day);

// The bounds of a source list: no installation has that many sources, and
// a hostile list cannot make the client hold or work through millions.
inline constexpr qsizetype kMaxListNames = 10000;
inline constexpr qsizetype kMaxListBytes = qsizetype{4} * 1024 * 1024;
// A list of `bytes` bytes holding `names` names, complete or still arriving:
// a protocol error (ErrorKind::Peer) naming the bound it passes, if it does.
[[nodiscard]] Status checkSourceListSize(qsizetype bytes, qsizetype names);
// The entries of an "LS" message, in order. The identifier is the leading
// number of each field from its second character, the name what follows the
// first "]" (the whole field without one). A field whose identifier is out
// of the 32-bit range cannot be addressed and is left out (it still counts
// as a name). A list beyond the bounds is refused (checkSourceListSize).
[[nodiscard]] Result<std::vector<RemoteSource>> parseSourceList(const QString& message);
// The server's identifier of an "RQ" record (field 0 from its fourth
// character); nothing when it is out of range.
[[nodiscard]] std::optional<qint32> recordSourceId(const QString& field0);

// --- server side ------------------------------------------------------
// A value made safe for one field: TAB, CR and LF become blanks and "[END]"
// becomes "(END)", so the field count and framing stay intact.
[[nodiscard]] QString wireText(const QString& value);
// "LS" message with its terminator.
[[nodiscard]] QByteArray sourceListReply(const std::vector<RemoteSource>& sources);
// One "RQ" record with its terminator; values are the 17 fields 1..17.
[[nodiscard]] QByteArray recordReply(qint32 id, const QStringList& values);

}  // namespace nephelon
