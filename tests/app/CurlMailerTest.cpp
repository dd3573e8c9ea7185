// The mailer against a real SMTP server on loopback: what arrives is read
// back by Python's email parser, an independent reader of the format.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTcpServer>
#include <ostream>

#include "SmtpSink.h"
#include "app/CurlMailer.h"

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace nephelon {
namespace {

using testing::SmtpSink;

// A complete mail to the sink, valid as it stands, so a test changes just the field it is about.
// No user name or password is set here.
MailMessage mailTo(const SmtpSink& sink) {
  MailMessage mail;
  mail.SMTPHost = sink.hostAndPort();
  mail.From = QStringLiteral("station@home.test");
  mail.Recipient = QStringLiteral("first@one.test");
  mail.Subject = QStringLiteral("Nephelon Error 2026-12-18 12:00:00");
  mail.Message = QStringLiteral("Database Write Error: \r\nDisk full");
  return mail;
}

// toArray() gives an empty array for a value that is missing or no array, so a wrong reply shows
// up as a failed comparison with an empty list.
QStringList strings(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& item : value.toArray()) out.append(item.toString());
  return out;
}

// A body as it must arrive: every line, the last included, ends in CR LF,
// whichever line end the text used.
QString asRead(QString body) {
  // CR LF pairs go first: were lone CRs replaced before them, each pair would become two line
  // ends. So "one\ntwo\rthree\n" gives "one\r\ntwo\r\nthree\r\n", and an empty text gives a single
  // "\r\n".
  body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (!body.endsWith(QLatin1Char('\n'))) body += QLatin1Char('\n');
  body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return body;
}

// A macro rather than a function, because a failed ASSERT only returns from the function it stands
// in: here it has to end the test itself. Port 0 means the sink did not come up.
#define ASSERT_SINK_UP(sink) ASSERT_NE((sink).port(), 0) << (sink).error().toStdString()

TEST(CurlMailer, DeliversToEveryRecipientOfTheList) {
  SmtpSink sink;
  ASSERT_SINK_UP(sink);
  MailMessage mail = mailTo(sink);
  // Split at the semicolons this is four entries, two of them blank. The blank ones must vanish
  // and the spaces around the others be trimmed, leaving two recipients.
  mail.Recipient = QStringLiteral(" first@one.test ;; second@two.test ; ");

  CurlMailer mailer;
  const Result<bool> sent = mailer.Send(mail);
  ASSERT_TRUE(sent.ok()) << sent.error().toStdString();

  const auto got = sink.messages();
  ASSERT_EQ(got.size(), 1u);
  const QJsonObject& m = got[0];
  EXPECT_EQ(m["mail_from"].toString(), "station@home.test");
  EXPECT_EQ(strings(m["rcpt_tos"]), (QStringList{"first@one.test", "second@two.test"}));
  EXPECT_EQ(m["from"].toString(), "station@home.test");
  // The setting separates recipients with semicolons, the To header with commas.
  EXPECT_EQ(m["to"].toString(), "first@one.test, second@two.test");
  EXPECT_EQ(m["subject"].toString(), mail.Subject);
  EXPECT_EQ(m["body"].toString(), asRead(mail.Message));
  EXPECT_EQ(m["mime_version"].toString(), "1.0");
  EXPECT_EQ(m["content_type"].toString(), "text/plain");
  EXPECT_EQ(m["charset"].toString(), "utf-8");
  EXPECT_FALSE(m["date"].toString().isEmpty());
  EXPECT_TRUE(m["login"].isNull());  // no user name, so no AUTH
  // The parser lists here what it found malformed, so an empty list means the message was well
  // formed. On failure the number of defects is printed.
  EXPECT_TRUE(m["defects"].toArray().isEmpty()) << QJsonValue(m["defects"]).toArray().size();
}

TEST(CurlMailer, SendsOneMessagePerCallInOrder) {
  SmtpSink sink;
  ASSERT_SINK_UP(sink);
  // One mailer serves both sends, so anything the first call left behind, such as its subject or
  // recipients, would show in the second message.
  CurlMailer mailer;
  MailMessage mail = mailTo(sink);
  for (const char* subject : {"one", "two"}) {
    mail.Subject = QString::fromLatin1(subject);
    ASSERT_TRUE(mailer.Send(mail).ok());
  }
  const auto got = sink.messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["subject"].toString(), "one");
  EXPECT_EQ(got[1]["subject"].toString(), "two");
}

// One subject and body to send. The name also becomes the end of the test's name, where GoogleTest
// takes only letters, digits and underscores.
struct ContentCase {
  const char* name;
  QString subject;
  QString message;
  QString expectedSubject;  // as a reader decodes it
};
// Without this GoogleTest would print a failing case as raw bytes.
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class CurlMailerContent : public ::testing::TestWithParam<ContentCase> {};

// Sends each case through a sink of its own, then checks it twice: as the email parser decodes it,
// and as the raw bytes that arrived.
TEST_P(CurlMailerContent, ArrivesAsWritten) {
  const ContentCase& c = GetParam();
  SmtpSink sink;
  ASSERT_SINK_UP(sink);
  MailMessage mail = mailTo(sink);
  mail.Subject = c.subject;
  mail.Message = c.message;

  CurlMailer mailer;
  const Result<bool> sent = mailer.Send(mail);
  ASSERT_TRUE(sent.ok()) << sent.error().toStdString();

  const auto got = sink.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["subject"].toString(), c.expectedSubject);
  EXPECT_EQ(got[0]["body"].toString(), asRead(c.message));
  EXPECT_EQ(strings(got[0]["rcpt_tos"]), QStringList{"first@one.test"});
  // A line break in the subject must not begin a header of its own. In header_injection the CR and
  // the LF each arrive as a space, hence the two spaces in the expected "Alert  Bcc:".
  EXPECT_FALSE(strings(got[0]["headers"]).contains("Bcc", Qt::CaseInsensitive));
  EXPECT_TRUE(got[0]["defects"].toArray().isEmpty());

  // Every line of what went over the wire ends in CR LF, and none is longer
  // than the format allows.
  const QByteArray raw = sink.raw(0);
  // Each CR LF holds one LF, so equal counts mean that no LF came without its CR.
  EXPECT_EQ(raw.count("\n"), raw.count("\r\n"));
  // Splitting at LF leaves the CR on the line: 998 characters, the format's limit, and the CR make
  // 999.
  for (const QByteArray& line : raw.split('\n')) EXPECT_LE(line.size(), 999);
}

// Longer than the 998 characters a line may have, so it has to be sent in pieces that the reader
// joins again.
const QString kLongLine = QString(1200, QLatin1Char('x'));

// In dot_lines a line of a single dot would end the mail early in SMTP unless the sender doubles
// it. The lookalike subject must come back literally, not decoded, and the empty body still
// arrives as one line end.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurlMailerContent,
    ::testing::Values(
        ContentCase{"dot_lines", "Plain", "first\r\n.\r\n..two dots\r\n.last", "Plain"},
        ContentCase{"non_ascii", QString::fromUtf8("Température 25 °C – Nässe über Grenze, 北风 😀 und noch mehr Text"),
                    QString::fromUtf8("Regen: 12 mm\r\nWind: Nordost – böig"),
                    QString::fromUtf8("Température 25 °C – Nässe über Grenze, 北风 😀 und noch mehr Text")},
        ContentCase{"header_injection", "Alert\r\nBcc: evil@bad.test", "body", "Alert  Bcc: evil@bad.test"},
        ContentCase{"encoded_word_lookalike", "=?UTF-8?B?SGk=?= literal", "body", "=?UTF-8?B?SGk=?= literal"},
        ContentCase{"bare_line_feeds", "LF", "one\ntwo\rthree\n", "LF"},
        ContentCase{"long_line", "Long", kLongLine, "Long"}, ContentCase{"empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct AuthCase {
  const char* name;
  QString user;
  QString password;
  bool delivered;
};
void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }

class CurlMailerAuth : public ::testing::TestWithParam<AuthCase> {};

// The sink asks for one user name and password. Whatever lacks them must fail with a message and
// leave nothing delivered.
TEST_P(CurlMailerAuth, ServerRequiringAuth) {
  const AuthCase& c = GetParam();
  SmtpSink sink(QStringLiteral("alert"), QStringLiteral("s3cret-Pw"));
  ASSERT_SINK_UP(sink);
  MailMessage mail = mailTo(sink);
  mail.Username = c.user;
  mail.Password = c.password;

  CurlMailer mailer;
  const Result<bool> sent = mailer.Send(mail);
  const auto got = sink.messages();
  if (c.delivered) {
    ASSERT_TRUE(sent.ok()) << sent.error().toStdString();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["login"].toString(), "alert");
  } else {
    ASSERT_FALSE(sent.ok());
    EXPECT_FALSE(sent.error().isEmpty());
    EXPECT_TRUE(got.empty());
  }
  // The error text may end up in a log, so it must not quote the password. An empty password is
  // left out because every string contains the empty one.
  if (!c.password.isEmpty()) {
    EXPECT_FALSE(sent.error().contains(c.password));
  }
}

// A password without a user name starts no login, so that case is refused just as no_user is.
INSTANTIATE_TEST_SUITE_P(Cases, CurlMailerAuth,
                         ::testing::Values(AuthCase{"right_password", "alert", "s3cret-Pw", true},
                                           AuthCase{"no_user", "", "", false},
                                           AuthCase{"password_but_no_user", "", "s3cret-Pw", false},
                                           AuthCase{"wrong_password", "alert", "guess-Pw", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CurlMailer, NoServerListeningFails) {
  quint16 port = 0;
  {
    // Port 0 lets the system choose. The probe is destroyed at the end of this block, which closes
    // the port again, so the connection below meets no listener.
    QTcpServer probe;  // a port that was free a moment ago
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  MailMessage mail;
  mail.SMTPHost = QStringLiteral("127.0.0.1:%1").arg(port);
  mail.From = QStringLiteral("station@home.test");
  mail.Recipient = QStringLiteral("first@one.test");
  CurlMailer mailer;
  const Result<bool> sent = mailer.Send(mail);
  ASSERT_FALSE(sent.ok());
  EXPECT_FALSE(sent.error().isEmpty());
}

TEST(CurlMailer, SilentServerEndsAtTheTimeOut) {
  // Connections complete in the listen queue, but no greeting ever comes.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  MailMessage mail;
  mail.SMTPHost = QStringLiteral("smtp://127.0.0.1:%1").arg(silent.serverPort());
  mail.From = QStringLiteral("station@home.test");
  mail.Recipient = QStringLiteral("first@one.test");
  // Short limits, so that the test ends within seconds instead of waiting for the mailer's usual
  // ones.
  CurlMailer mailer(std::chrono::seconds(1), std::chrono::seconds(2));
  const Result<bool> sent = mailer.Send(mail);
  ASSERT_FALSE(sent.ok());
  EXPECT_TRUE(sent.error().contains(QLatin1String("timed out"), Qt::CaseInsensitive)) << sent.error().toStdString();
}

// The sink is up and each mail is complete but for one field, so a refusal can only come from that
// field.
TEST(CurlMailer, RefusesIncompleteMailWithoutConnecting) {
  SmtpSink sink;
  ASSERT_SINK_UP(sink);
  CurlMailer mailer;
  const struct {
    const char* what;
    void (*spoil)(MailMessage&);
  } cases[] = {
      {"no host", [](MailMessage& m) { m.SMTPHost = QStringLiteral("  "); }},
      {"no sender", [](MailMessage& m) { m.From.clear(); }},
      {"only separators", [](MailMessage& m) { m.Recipient = QStringLiteral(" ; ;"); }},
  };
  for (const auto& c : cases) {
    // A fresh mail each round, or the field spoilt by one case would still be spoilt in the next.
    MailMessage mail = mailTo(sink);
    c.spoil(mail);
    const Result<bool> sent = mailer.Send(mail);
    EXPECT_FALSE(sent.ok()) << c.what;
    EXPECT_FALSE(sent.error().isEmpty()) << c.what;
  }
  EXPECT_TRUE(sink.messages().empty());
}

struct UrlCase {
  const char* setting;
  const char* url;  // nullptr: refused
};

// Without a port, smtp gets 25 and smtps 465. The scheme may be in capitals, 0025 is read as 25,
// and a bare ::1 gains brackets. Ports run from 1 to 65535, so 0 and 65536 are refused, as are a
// colon with no number after it, a user name in the setting and other schemes.
TEST(CurlMailer, ServerUrlForEveryFormOfTheSetting) {
  const UrlCase cases[] = {
      {"mail.home.test", "smtp://mail.home.test:25"},
      {" mail.home.test:587 ", "smtp://mail.home.test:587"},
      {"smtp://mail.home.test", "smtp://mail.home.test:25"},
      {"smtp://mail.home.test:2525", "smtp://mail.home.test:2525"},
      {"SMTPS://mail.home.test", "smtps://mail.home.test:465"},
      {"smtps://mail.home.test:2465", "smtps://mail.home.test:2465"},
      {"10.0.0.5:0025", "smtp://10.0.0.5:25"},
      {"[::1]:2525", "smtp://[::1]:2525"},
      {"::1", "smtp://[::1]:25"},
      {"", nullptr},
      {"smtp://", nullptr},
      {"http://mail.home.test", nullptr},
      {"mail.home.test:0", nullptr},
      {"mail.home.test:65536", nullptr},
      {"mail.home.test:25x", nullptr},
      {"mail.home.test:", nullptr},
      {"user:pw@mail.home.test", nullptr},
      {"mail home.test", nullptr},
      {"[::1", nullptr},
  };
  for (const UrlCase& c : cases) {
    const Result<QByteArray> url = CurlMailer::serverUrl(QString::fromUtf8(c.setting));
    if (c.url) {
      ASSERT_TRUE(url.ok()) << c.setting << ": " << url.error().toStdString();
      EXPECT_EQ(url.value(), QByteArray(c.url)) << c.setting;
    } else {
      // If a bad setting is accepted, the failure shows the URL made from it.
      EXPECT_FALSE(url.ok()) << c.setting << " gave " << url.valueOr({}).toStdString();
      EXPECT_FALSE(url.error().isEmpty()) << c.setting;
    }
  }
}

// The envelope, which the server routes by, takes bare addresses, while the From and To headers
// keep the names, including one outside ASCII.
TEST(CurlMailer, DisplayNamesReachTheHeadersButNotTheEnvelope) {
  SmtpSink sink;
  ASSERT_SINK_UP(sink);
  MailMessage mail = mailTo(sink);
  mail.From = QString::fromUtf8("Wetterstation Müller <station@home.test>");
  mail.Recipient = QStringLiteral("Ops <ops@one.test>;second@two.test");
  CurlMailer mailer;
  const Result<bool> sent = mailer.Send(mail);
  ASSERT_TRUE(sent.ok()) << sent.error().toStdString();
  const auto got = sink.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["mail_from"].toString(), "station@home.test");
  EXPECT_EQ(strings(got[0]["rcpt_tos"]), (QStringList{"ops@one.test", "second@two.test"}));
  EXPECT_EQ(got[0]["from"].toString(), QString::fromUtf8("Wetterstation Müller <station@home.test>"));
  EXPECT_EQ(got[0]["to"].toString(), "Ops <ops@one.test>, second@two.test");
}

}  // namespace
}  // namespace nephelon
