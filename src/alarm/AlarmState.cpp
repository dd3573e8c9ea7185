/*
 * Keeps the set of raised alarms in a JSON file, one for each settings file. The list is read and
 * replaced as a whole, so changing one alarm means reading all, editing and writing all back.
 * Reading is all or nothing too: a single bad entry makes the file an error, so that a partial
 * list is not taken for the full state.
 */
#include "alarm/AlarmState.h"

#include "core/StateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace nephelon {

QString alarmStatePath(const QString& settingsPath) {
  const QByteArray key = canonicalSettingsPath(settingsPath).toUtf8();
  // The hash is 32 bytes, or 64 hex digits, of which the first 16 are kept. The same canonical
  // path gives the same name in every run, which is how a later run finds the state again.
  const QByteArray digits = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
  return stateFolder() + QStringLiteral("/alarms-") + QString::fromLatin1(digits) + QStringLiteral(".json");
}

Result<std::vector<AlarmEvent>> readRaisedAlarms(const QString& path) {
  QFile file(path);
  // Tested before opening, so that a first run starts with no alarms while a file that exists but
  // cannot be opened is an error.
  if (!file.exists()) return std::vector<AlarmEvent>{};
  if (!file.open(QIODevice::ReadOnly)) {
    return Error(ErrorKind::Io,
                 QStringLiteral("the alarm state %1 could not be read: %2").arg(path, file.errorString()));
  }
  const auto bad = [&path] {
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("the alarm state %1 is not what this program writes").arg(path));
  };
  QJsonParseError parsed;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parsed);
  if (parsed.error != QJsonParseError::NoError || !document.isObject()) return bad();
  const QJsonValue list = document.object().value(QStringLiteral("raised"));
  // An object without "raised" is refused here, whereas an empty array is valid and means that no
  // alarm is on.
  if (!list.isArray()) return bad();
  std::vector<AlarmEvent> raised;
  for (const QJsonValue& item : list.toArray()) {
    const std::optional<AlarmEvent> event = alarmFromJson(item.toObject());
    if (!item.isObject() || !event) return bad();
    raised.push_back(*event);
  }
  return raised;
}

Status writeRaisedAlarms(const QString& path, const std::vector<AlarmEvent>& raised) {
  const auto failed = [&path](const QString& why) {
    return Error(ErrorKind::Io, QStringLiteral("the alarm state %1 could not be written: %2").arg(path, why));
  };
  // QSaveFile does not create folders; mkpath also succeeds when the folder is already there.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return failed(QStringLiteral("its folder cannot be made"));
  QJsonArray list;
  for (const AlarmEvent& event : raised) list.append(alarmJson(event));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
  const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("raised"), list}}).toJson(QJsonDocument::Indented);
  // Until commit renames the temporary file over path, the old state stays in place, so a failed
  // write loses nothing that was stored.
  if (file.write(bytes) != bytes.size() || !file.commit()) return failed(file.errorString());
  return success();
}

}  // namespace nephelon
