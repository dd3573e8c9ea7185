// The error reporter over the run's settings, the recording
// user interface and clock of TestEnv, and a mailer that records what it is
// asked to send (or the real one against a loopback SMTP server).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <cstdio>
#include <memory>
#include <ostream>

#include "SmtpSink.h"
#include "app/CurlMailer.h"
#include "app/ErrorReporter.h"
#include "prefs/Settings.h"
#include "support/TestEnv.h"

// Checks where a reported error ends up: in a message box when attended, otherwise in a log file
// and, if enabled, a mail, with an optional echo to a stdio stream. The fixture tests fill in
// settings, call reportError or sendMail, then inspect the recorded boxes, log bytes and mails.
// The reporter is built before the settings are filled in and must follow later changes, which
// lets a test switch modes between calls. A set clock makes time stamps and subjects exact. The
// last test uses CurlMailer and reads the mail back from a local SMTP sink.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace nephelon {
namespace {

using testing::at;

class RecordingMailer final : public Mailer {
 public:
  explicit RecordingMailer(const testing::RecordingUserInterface& ui) : ui_(ui) {}
  Result<bool> Send(const MailMessage& mail) override {
    sent.push_back(mail);
    // Sampled during the call, because the busy depth is back at 0 once sendMail has returned.
    busyWhileSending.push_back(ui_.busyDepth > 0);
    // The mail is already recorded here, so a failed send still counts in sent.
    if (failure.isEmpty()) return true;
    return Error(ErrorKind::Peer, failure);
  }
  std::vector<MailMessage> sent;
  // Entry i belongs to sent[i] only while neither list is cleared alone.
  std::vector<bool> busyWhileSending;
  QString failure;  // empty: every send succeeds

 private:
  // Held by reference, so the user interface must outlive the mailer.
  const testing::RecordingUserInterface& ui_;
};

// The line break inside the text matters: box, log and mail keep it, while the stream echo turns
// it into one space.
const QString kMessage = QStringLiteral("Database Write Error: \r\nDisk full");

class ErrorReporterTest : public ::testing::Test {
 protected:
  // The set time appears as 07-Jan-2005 09:05:40 in the log and as 2005-01-07 09:05:40 in mail
  // subjects.
  ErrorReporterTest() : mailer(te.ui), reporter(te.env, settings, mailer) { te.clock.set(at(2005, 1, 7, 9, 5, 40)); }

  // Fills in only the server, login and addresses; the unattended and mail switches stay as they
  // are.
  void setMailSettings() {
    settings.mail().smtpHost = QStringLiteral("mail.home.test");
    settings.mail().user = QStringLiteral("alert");
    settings.mail().password = QStringLiteral("s3cret-Pw");
    settings.mail().from = QStringLiteral("station@home.test");
    settings.mail().to = QStringLiteral("me@home.test;you@home.test");
  }

  // Unattended, logging to logPath, mailing with complete settings.
  void setUnattended(const QString& log) {
    settings.misc().unattended = true;
    settings.mail().enabled = true;
    settings.misc().errorLog = log;
    setMailSettings();
  }

  // A log that cannot be opened reads as empty, so tests that need it to be absent check
  // QFile::exists instead.
  [[nodiscard]] QByteArray logBytes() const {
    QFile file(logPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Declaration order matters: the mailer refers to te.ui, the reporter to te.env, settings and
  // mailer, and logPath is built from te.
  testing::TestEnv te;
  Settings settings;
  RecordingMailer mailer;
  ErrorReporter reporter;
  QString logPath = te.path(QStringLiteral("ErrorLog.txt"));
};

TEST_F(ErrorReporterTest, AttendedShowsOneBoxAndNothingElse) {
  setUnattended(logPath);
  // Log and mail stay fully configured, so this switch alone must keep both unused.
  settings.misc().unattended = false;

  reporter.reportError(kMessage);

  ASSERT_EQ(te.ui.messages.size(), 1u);
  EXPECT_EQ(te.ui.messages[0].text, kMessage);
  EXPECT_EQ(te.ui.messages[0].title, "Nephelon Error");
  EXPECT_EQ(te.ui.messages[0].icon, MessageIcon::Critical);
  EXPECT_FALSE(QFile::exists(logPath));
  EXPECT_TRUE(mailer.sent.empty());
}

TEST_F(ErrorReporterTest, UnattendedWithoutLogDropsTheError) {
  // Mail is on and complete, yet an empty log path stops it too, unlike a path whose folder is
  // missing.
  setUnattended(QString());

  reporter.reportError(kMessage);

  EXPECT_TRUE(te.ui.messages.empty());
  EXPECT_TRUE(mailer.sent.empty());
  EXPECT_FALSE(QFile::exists(logPath));
}

TEST_F(ErrorReporterTest, EntriesAreAppendedOldestFirstWithTheirTimeStamps) {
  setUnattended(logPath);
  settings.mail().enabled = false;
  // Existing content shows that entries are appended and the file is not truncated.
  te.writeFile(QStringLiteral("ErrorLog.txt"), "earlier entry\r\n");

  reporter.reportError(kMessage);
  te.clock.set(at(2005, 11, 23, 17, 0, 3));
  reporter.reportError(QStringLiteral("Graph Error: \r\nNo data"));

  // Each entry gets a time stamp in front and a line break behind; the break inside the message
  // stays as it was.
  EXPECT_EQ(logBytes(), QByteArray("earlier entry\r\n"
                                   "07-Jan-2005 09:05:40 Database Write Error: \r\nDisk full\r\n"
                                   "23-Nov-2005 17:00:03 Graph Error: \r\nNo data\r\n"));
  EXPECT_TRUE(te.ui.messages.empty());
  EXPECT_TRUE(mailer.sent.empty());
}

TEST_F(ErrorReporterTest, LogInMissingFolderStillMails) {
  const QString missing = te.path(QStringLiteral("no such folder/ErrorLog.txt"));
  setUnattended(missing);

  reporter.reportError(kMessage);

  EXPECT_FALSE(QFile::exists(missing));
  // The reporter must not create the folder in order to log.
  EXPECT_FALSE(QDir(te.path(QStringLiteral("no such folder"))).exists());
  EXPECT_TRUE(te.ui.messages.empty());
  ASSERT_EQ(mailer.sent.size(), 1u);
  const MailMessage& mail = mailer.sent[0];
  EXPECT_EQ(mail.SMTPHost, "mail.home.test");
  EXPECT_EQ(mail.From, "station@home.test");
  EXPECT_EQ(mail.Recipient, "me@home.test;you@home.test");
  EXPECT_EQ(mail.Username, "alert");
  EXPECT_EQ(mail.Password, "s3cret-Pw");
  EXPECT_EQ(mail.Subject, "Nephelon Error 2005-01-07 09:05:40");
  EXPECT_EQ(mail.Message, kMessage);
}

TEST_F(ErrorReporterTest, LoggedErrorIsMailedOnlyWithMailOn) {
  for (const bool mail : {false, true}) {
    setUnattended(logPath);
    settings.mail().enabled = mail;
    mailer.sent.clear();
    reporter.reportError(kMessage);
    EXPECT_EQ(mailer.sent.size(), mail ? 1u : 0u) << "ErrorMail " << mail;
  }
  // The log is kept between the two passes, so a count of 2 shows that the error is logged with
  // mail off as well as on.
  EXPECT_EQ(logBytes().count("Disk full"), 2);
}

// Without a server, a sender or a recipient no mail is attempted, attended
// (the preferences' test mail) or not, and nothing is shown.
TEST_F(ErrorReporterTest, IncompleteMailSettingsSendNothing) {
  for (QString MailSettings::*missing : {&MailSettings::smtpHost, &MailSettings::from, &MailSettings::to}) {
    for (const bool unattended : {false, true}) {
      // Restores complete settings on every pass, so exactly one field is missing each time: three
      // fields in two modes make six refused sends.
      setUnattended(logPath);
      settings.misc().unattended = unattended;
      settings.mail().*missing = QString();
      EXPECT_FALSE(reporter.sendMail(QStringLiteral("Test"), QStringLiteral("Body")))
          << "without "
          << (settings.mail().smtpHost.isEmpty() ? "server"
              : settings.mail().from.isEmpty()   ? "sender"
                                                 : "recipient");
    }
  }
  EXPECT_TRUE(mailer.sent.empty());
  EXPECT_TRUE(te.ui.messages.empty());
}

TEST_F(ErrorReporterTest, UnattendedWithoutRecipientLogsButDoesNotMail) {
  setUnattended(logPath);
  settings.mail().to = QString();

  reporter.reportError(kMessage);

  EXPECT_EQ(logBytes(), QByteArray("07-Jan-2005 09:05:40 Database Write Error: \r\nDisk full\r\n"));
  EXPECT_TRUE(mailer.sent.empty());
}

TEST_F(ErrorReporterTest, SendMailHandsOverUnderTheBusyPointer) {
  setMailSettings();
  EXPECT_TRUE(reporter.sendMail(QStringLiteral("Test"), QStringLiteral("Body")));
  ASSERT_EQ(mailer.sent.size(), 1u);
  EXPECT_EQ(mailer.sent[0].Subject, "Test");
  EXPECT_EQ(mailer.sent[0].Message, "Body");
  EXPECT_TRUE(mailer.busyWhileSending[0]);
  EXPECT_EQ(te.ui.busyDepth, 0);
  EXPECT_TRUE(te.ui.messages.empty());
}

TEST_F(ErrorReporterTest, AttendedMailFailureShowsMailErrorBox) {
  setMailSettings();
  mailer.failure = QStringLiteral("Failed to connect to mail.home.test port 25");

  EXPECT_FALSE(reporter.sendMail(QStringLiteral("Test"), QStringLiteral("Body")));

  ASSERT_EQ(te.ui.messages.size(), 1u);
  EXPECT_EQ(te.ui.messages[0].text, mailer.failure);
  EXPECT_EQ(te.ui.messages[0].title, "Mail Error");
  EXPECT_EQ(te.ui.messages[0].icon, MessageIcon::Critical);
  // The busy pointer must be released on failure as well as on success.
  EXPECT_EQ(te.ui.busyDepth, 0);
}

TEST_F(ErrorReporterTest, UnattendedMailFailureIsSilent) {
  setUnattended(logPath);
  mailer.failure = QStringLiteral("Failed to connect to mail.home.test port 25");

  EXPECT_FALSE(reporter.sendMail(QStringLiteral("Test"), QStringLiteral("Body")));
  reporter.reportError(kMessage);

  // One attempt comes from sendMail and one from reportError.
  EXPECT_EQ(mailer.sent.size(), 2u);
  EXPECT_TRUE(te.ui.messages.empty());
  // Only the reported error is logged; neither mail failure adds an entry.
  EXPECT_EQ(logBytes(), QByteArray("07-Jan-2005 09:05:40 Database Write Error: \r\nDisk full\r\n"));
}

// Lets unique_ptr close the temporary stream, which also deletes its file.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Rewinding switches the stream from writing to reading. Reading on to the end leaves the position
// there, so later reports are added after the earlier lines.
QByteArray contents(std::FILE* f) {
  std::rewind(f);
  QByteArray out;
  char buffer[512];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, f)) out.append(buffer, static_cast<qsizetype>(n));
  return out;
}

TEST_F(ErrorReporterTest, AlsoToStandardErrorWritesOneLinePerReport) {
  const std::unique_ptr<std::FILE, FileCloser> stream(std::tmpfile());
  ASSERT_TRUE(stream);
  reporter.alsoToStandardError(stream.get());
  setUnattended(logPath);
  // The failing mail adds a line of its own after the first report.
  mailer.failure = QStringLiteral("Connection refused");

  reporter.reportError(kMessage);
  // Attended reports are echoed too, but try no mail, so this one adds a single line and the total
  // is three.
  settings.misc().unattended = false;
  reporter.reportError(QStringLiteral("Graph Error: \r\nNo data"));

  EXPECT_EQ(contents(stream.get()), QByteArray("07-Jan-2005 09:05:40 Database Write Error:  Disk full\n"
                                               "07-Jan-2005 09:05:40 Mail Error: Connection refused\n"
                                               "07-Jan-2005 09:05:40 Graph Error:  No data\n"));
  // Turning it off stops the lines.
  reporter.alsoToStandardError(nullptr);
  reporter.reportError(kMessage);
  EXPECT_EQ(contents(stream.get()).count('\n'), 3);
}

// Whatever a caller or the mail library puts in a text, the password is
// not written anywhere by the reporter.
TEST_F(ErrorReporterTest, PasswordIsNeverWritten) {
  const std::unique_ptr<std::FILE, FileCloser> stream(std::tmpfile());
  ASSERT_TRUE(stream);
  reporter.alsoToStandardError(stream.get());
  setUnattended(logPath);
  // Puts the password into the mailer's error text, as the report below does with the caller's
  // text.
  mailer.failure = QStringLiteral("Login denied for alert/s3cret-Pw");

  reporter.reportError(QStringLiteral("Mail Test Error: \r\nbad password s3cret-Pw"));

  const QByteArray echoed = contents(stream.get());
  // One line for the report and one for the failed mail, so both texts were echoed before the
  // password is looked for.
  EXPECT_EQ(echoed.count('\n'), 2);
  EXPECT_FALSE(echoed.contains("s3cret-Pw")) << echoed.toStdString();
  EXPECT_FALSE(logBytes().contains("s3cret-Pw"));
  // Only the password is replaced, by eight asterisks; the words around it remain.
  EXPECT_TRUE(logBytes().contains("bad password ********"));

  // Attended, the mail failure goes to a message box, the remaining place where the password could
  // show.
  settings.misc().unattended = false;
  EXPECT_FALSE(reporter.sendMail(QStringLiteral("Test"), QStringLiteral("Body")));
  ASSERT_FALSE(te.ui.messages.empty());
  EXPECT_FALSE(te.ui.messages.back().text.contains(QLatin1String("s3cret-Pw")));
}

// The whole road: an unattended error reaches a real SMTP server.
TEST(ErrorReporterMail, UnattendedErrorArrivesByMail) {
  testing::SmtpSink sink(QStringLiteral("alert"), QStringLiteral("s3cret-Pw"));
  // Port 0 means the sink did not start.
  ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
  testing::TestEnv te;
  te.clock.set(at(2005, 1, 7, 9, 5, 40));
  Settings settings;
  CurlMailer mailer;
  ErrorReporter reporter(te.env, settings, mailer);
  settings.misc().unattended = true;
  settings.mail().enabled = true;
  settings.misc().errorLog = te.path(QStringLiteral("ErrorLog.txt"));
  // The server setting takes a host together with a port.
  settings.mail().smtpHost = sink.hostAndPort();
  settings.mail().user = QStringLiteral("alert");
  settings.mail().password = QStringLiteral("s3cret-Pw");
  settings.mail().from = QStringLiteral("station@home.test");
  // The space after the semicolon must not end up in the second address, as the recipient list
  // below checks.
  settings.mail().to = QStringLiteral("me@home.test; you@home.test");

  reporter.reportError(kMessage);

  const auto got = sink.messages();
  // Two recipients share one message instead of getting one each.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["subject"].toString(), "Nephelon Error 2005-01-07 09:05:40");
  // The body arrives with a closing line break that kMessage does not have.
  EXPECT_EQ(got[0]["body"].toString(), "Database Write Error: \r\nDisk full\r\n");
  EXPECT_EQ(got[0]["mail_from"].toString(), "station@home.test");
  QStringList rcpt;
  for (const QJsonValue& v : got[0]["rcpt_tos"].toArray()) rcpt.append(v.toString());
  EXPECT_EQ(rcpt, (QStringList{"me@home.test", "you@home.test"}));
  EXPECT_TRUE(te.ui.messages.empty());
}

}  // namespace
}  // namespace nephelon
