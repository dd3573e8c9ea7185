/*
 * Starts a Python SMTP server as a child process and gives tests the mail it stored. The
 * constructor blocks until the script has printed its port or a failure is recorded. The readers
 * look in the shared folder anew on each call, and the destructor ends the child before that
 * folder goes.
 */
#include "SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>

namespace nephelon::testing {

SmtpSink::SmtpSink(const QString& user, const QString& password) {
  QStringList args{QStringLiteral(NEPHELON_SMTP_SINK), dir_.path()};
  if (!user.isEmpty()) args << QStringLiteral("--auth") << user + QLatin1Char(':') + password;
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral(NEPHELON_SMTP_PYTHON), args);
  if (!process_.waitForStarted(10000)) {
    error_ = QStringLiteral("cannot start ") + QStringLiteral(NEPHELON_SMTP_PYTHON) + ": " + process_.errorString();
    return;
  }
  // The script prints its port once it accepts connections.
  while (!process_.canReadLine()) {
    // A partial line does not end the loop, and each wait gets its own 20 seconds.
    if (!process_.waitForReadyRead(20000)) {
      error_ = QStringLiteral("the SMTP server did not report its port (aiosmtpd missing?)");
      return;
    }
  }
  const QByteArray line = process_.readLine().trimmed();
  // "PORT 2525" leaves "2525" after five characters; text that is no number yields 0, which counts
  // as failure.
  if (line.startsWith("PORT ")) port_ = line.mid(5).toInt();
  if (port_ == 0) error_ = QStringLiteral("unexpected first line: ") + QString::fromUtf8(line);
}

SmtpSink::~SmtpSink() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.closeWriteChannel();  // the script stops at the end of its input
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

std::vector<QJsonObject> SmtpSink::messages() const {
  QStringList names = QDir(dir_.path()).entryList({QStringLiteral("*.json")}, QDir::Files);
  // Compared as text, 10.json would come before 2.json.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.section(QLatin1Char('.'), 0, 0).toInt() < b.section(QLatin1Char('.'), 0, 0).toInt();
  });
  std::vector<QJsonObject> out;
  for (const QString& name : names) {
    QFile file(dir_.filePath(name));
    if (file.open(QIODevice::ReadOnly)) out.push_back(QJsonDocument::fromJson(file.readAll()).object());
  }
  return out;
}

QByteArray SmtpSink::raw(std::size_t index) const {
  // The files count from 1, so raw(0) reads 1.eml; a missing file gives empty bytes.
  QFile file(dir_.filePath(QString::number(index + 1) + QStringLiteral(".eml")));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace nephelon::testing
