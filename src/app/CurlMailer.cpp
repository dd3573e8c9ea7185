/*
 * Turns a mail setting and a text into one SMTP transfer. Send first checks the settings, then
 * loads libcurl, builds the envelope, composes the whole message in memory and lets curl pull it
 * through readMessage. Envelope and headers come from the same settings: mailbox strips display
 * names for the envelope, while addressHeader keeps and encodes them for the reader. What curl is
 * given by pointer lives in locals of Send, so their order of declaration matters. The helpers
 * above the class methods each produce bytes ready for the wire, with CR LF line ends.
 */
#include "app/CurlMailer.h"

#include "app/CurlLibrary.h"

#include <QUuid>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace nephelon {

namespace {

// The clean-up function is known only at run time, so the deleter carries the table it was bound
// in. unique_ptr skips the deleter for a null handle.
struct EasyDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* handle) const { curl->easyCleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// Frees the whole chain, so it must be given the head of the list.
struct ListDeleter {
  const CurlLibrary* curl;
  void operator()(curl_slist* list) const { curl->slistFreeAll(list); }
};
using StringList = std::unique_ptr<curl_slist, ListDeleter>;

// What curl reads the message from.
struct Upload {
  // A reference, not a copy: the composed message must outlive the transfer.
  const QByteArray& bytes;
  qsizetype offset = 0;
};

// curl calls this repeatedly, each time with room for size * count bytes. Each call copies what
// fits and moves offset on; n never exceeds what is left, so offset stops at the end. The 0
// returned from then on tells curl that the message is complete.
size_t readMessage(char* buffer, size_t size, size_t count, void* userdata) {
  auto* upload = static_cast<Upload*>(userdata);
  const qsizetype left = upload->bytes.size() - upload->offset;
  const auto n = static_cast<qsizetype>(std::min<size_t>(size * count, static_cast<size_t>(left)));
  std::copy_n(upload->bytes.constData() + upload->offset, n, buffer);
  upload->offset += n;
  return static_cast<size_t>(n);
}

// True for an empty text, and for control characters too, which oneLine deals with.
bool isAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A header value must stay on its line: a CR or LF in it would start a new
// header (or the body) of the sender's choosing.
QString oneLine(const QString& text) {
  QString line = text;
  for (QChar& c : line) {
    // One blank for each control character, so the length stays the same and a CR LF leaves two
    // blanks.
    if (c.unicode() < 0x20 && c != QLatin1Char('\t')) c = QLatin1Char(' ');
  }
  return line;
}

// RFC 2047 encoded words, each at most 75 characters, split between
// characters; folded onto continuation lines.
QByteArray encodedWords(const QString& text) {
  // 45 bytes give 60 base64 characters without padding; with the 12 characters of "=?UTF-8?B?" and
  // "?=" a word is 72 long, within the 75 allowed.
  constexpr qsizetype kBytesPerWord = 45;  // 60 base64 characters
  QList<QByteArray> chunks{QByteArray()};
  for (qsizetype i = 0; i < text.size(); ++i) {
    qsizetype len = 1;
    // A surrogate pair is converted as one unit; its halves converted apart would not give the
    // character's UTF-8 bytes.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) len = 2;
    const QByteArray bytes = text.mid(i, len).toUtf8();
    i += len - 1;
    // A character that no longer fits starts a new word, so each word decodes on its own. Fifty
    // two-byte characters make words of 22, 22 and 6: after 44 bytes the next would reach 46.
    if (chunks.back().size() + bytes.size() > kBytesPerWord) chunks.append(QByteArray());
    chunks.back() += bytes;
  }
  QByteArray out;
  for (const QByteArray& chunk : chunks) {
    if (!out.isEmpty()) out += "\r\n ";
    out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
  }
  return out;
}

QByteArray unstructured(const QString& value) {
  const QString line = oneLine(value);
  // A text containing "=?" is encoded even when it is ASCII, or a mail reader could take it for an
  // encoded word. The limit of 900 leaves room for the header name within the 998 characters a
  // line may have.
  if (isAscii(line) && !line.contains(QLatin1String("=?")) && line.size() <= 900) {
    return line.toLatin1();
  }
  return encodedWords(line);
}

// "Name <address>": only the name may need encoding.
QByteArray addressHeader(const QString& value) {
  const QString address = oneLine(value).trimmed();
  if (isAscii(address)) return address.toLatin1();
  const qsizetype open = address.lastIndexOf(QLatin1Char('<'));
  // No "<", or nothing before it, means there is no name to encode.
  if (open <= 0) return address.toUtf8();
  // Quotes are dropped because an encoded word takes the place of a quoted string and would show
  // them as part of the name.
  const QString name = address.left(open).trimmed().remove(QLatin1Char('"'));
  return encodedWords(name) + ' ' + address.mid(open).toUtf8();
}

// The names come from fixed tables because the format wants English whatever the locale. date must
// be valid: an invalid one has day of week and month 0, which would index before the tables.
QByteArray rfc5322Date(const QDateTime& date) {
  static constexpr std::array<const char*, 7> kDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate d = date.date();
  const QTime t = date.time();
  const int offset = date.offsetFromUtc() / 60;
  // The sign is written apart from the digits, so hours and minutes are taken from the absolute
  // value: -210 minutes give "-", 210 / 60 = 03 and 210 % 60 = 30, thus "-0330".
  const int absOffset = offset < 0 ? -offset : offset;
  return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
      .arg(QLatin1String(kDays[d.dayOfWeek() - 1]))
      .arg(d.day())
      .arg(QLatin1String(kMonths[d.month() - 1]))
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.second(), 2, 10, QLatin1Char('0'))
      .arg(QLatin1Char(offset < 0 ? '-' : '+'))
      .arg(absOffset / 60, 2, 10, QLatin1Char('0'))
      .arg(absOffset % 60, 2, 10, QLatin1Char('0'))
      .toLatin1();
}

// Brings every kind of line end to "\n" before expanding to CR LF. The pair has to go first, or
// its CR and LF would count as two line ends: "a\r\nb\rc" becomes "a\nb\nc\n", then
// "a\r\nb\r\nc\r\n". An empty message becomes one empty line.
QByteArray crlfBody(const QString& message) {
  QString text = message;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text.toUtf8();
}

// 7bit is only allowed for ASCII without NUL in lines of at most 998 octets.
bool fitsSevenBit(const QByteArray& body) {
  qsizetype lineLength = 0;
  for (const char c : body) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0 || u >= 0x80) return false;
    lineLength = c == '\n' ? 0 : lineLength + 1;
    if (lineLength > 999) return false;  // 998 plus the CR
  }
  return true;
}

// Lines of 76 characters, the most MIME allows: 100 bytes encode to 136 characters, sent as lines
// of 76 and 60.
QByteArray base64Lines(const QByteArray& bytes) {
  const QByteArray encoded = bytes.toBase64();
  QByteArray out;
  for (qsizetype i = 0; i < encoded.size(); i += 76) out += encoded.mid(i, 76) + "\r\n";
  return out;
}

// Prefers curl's detailed message and falls back on the general text for the code. The buffer must
// start out zeroed, since curl may fail without writing to it.
QString failureText(const CurlLibrary& curl, CURLcode code, const char* errorBuffer) {
  QString text = QString::fromUtf8(errorBuffer).trimmed();
  if (text.isEmpty()) text = QString::fromUtf8(curl.easyStrerror(code));
  return text;
}

}  // namespace

// The lower bound matters as much as the upper: curl reads a time-out of 0 as its own default or
// as no limit at all. So 0 becomes 1 second, and a total of 45 becomes 30.
CurlMailer::CurlMailer(std::chrono::seconds connectTimeout, std::chrono::seconds totalTimeout)
    : connectTimeout_(std::clamp(connectTimeout, std::chrono::seconds(1), kConnectTimeout)),
      totalTimeout_(std::clamp(totalTimeout, std::chrono::seconds(1), kTotalTimeout)) {}

Result<QByteArray> CurlMailer::serverUrl(const QString& smtpHost) {
  QString rest = smtpHost.trimmed();
  if (rest.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("No mail server is set"));
  QString scheme = QStringLiteral("smtp");
  const qsizetype sep = rest.indexOf(QLatin1String("://"));
  if (sep >= 0) {
    scheme = rest.left(sep).toLower();
    if (scheme != QLatin1String("smtp") && scheme != QLatin1String("smtps")) {
      return Error(ErrorKind::InvalidInput, QStringLiteral("Unsupported mail server address: ") + smtpHost);
    }
    rest = rest.mid(sep + 3);
  }
  // Anything after the authority (curl takes it as the HELO domain) is kept.
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  const QString path = slash >= 0 ? rest.mid(slash) : QString();
  const QString authority = slash >= 0 ? rest.left(slash) : rest;

  QString host;
  std::optional<QString> port;  // set when a ":" follows the host
  // The colons inside the brackets belong to an IPv6 address, so a port is looked for only after
  // the "]".
  if (authority.startsWith(QLatin1Char('['))) {
    const qsizetype close = authority.indexOf(QLatin1Char(']'));
    if (close < 0) return Error(ErrorKind::InvalidInput, QStringLiteral("Invalid mail server address: ") + smtpHost);
    host = authority.left(close + 1);
    const QString after = authority.mid(close + 1);
    if (!after.isEmpty()) {
      if (!after.startsWith(QLatin1Char(':'))) {
        return Error(ErrorKind::InvalidInput, QStringLiteral("Invalid mail server address: ") + smtpHost);
      }
      port = after.mid(1);
    }
  } else if (authority.count(QLatin1Char(':')) > 1) {
    // With several colons a port cannot be told from the last group, so all of it is the host and
    // the default port applies; naming a port takes the bracketed form.
    host = QLatin1Char('[') + authority + QLatin1Char(']');  // a bare IPv6 address
  } else {
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    host = colon >= 0 ? authority.left(colon) : authority;
    if (colon >= 0) port = authority.mid(colon + 1);
  }
  // Credentials come from the user name setting, never from the address.
  if (host.isEmpty() || host == QLatin1String("[]") || host.contains(QLatin1Char('@')) ||
      std::any_of(host.begin(), host.end(), [](QChar c) { return c.isSpace(); })) {
    return Error(ErrorKind::InvalidInput, QStringLiteral("Invalid mail server address: ") + smtpHost);
  }
  QString portText;
  // Only a missing colon selects the default port. "host:" leaves an empty port, which toInt
  // refuses, so it is an error.
  if (!port) {
    portText = scheme == QLatin1String("smtps") ? QStringLiteral("465") : QStringLiteral("25");
  } else {
    bool ok = false;
    const int number = port->toInt(&ok);
    // toInt alone would also accept a sign, as in "+25".
    const bool digits = std::all_of(port->begin(), port->end(), [](QChar c) { return c.isDigit(); });
    if (!ok || !digits || number < 1 || number > 65535) {
      return Error(ErrorKind::InvalidInput, QStringLiteral("Invalid mail server port: ") + smtpHost);
    }
    // Written anew from the number, so "0025" becomes "25".
    portText = QString::number(number);
  }
  return (scheme + QStringLiteral("://") + host + QLatin1Char(':') + portText + path).toUtf8();
}

// Used for both the envelope and the To header, so the two name the same recipients.
QStringList CurlMailer::splitRecipients(const QString& recipients) {
  QStringList out;
  for (const QString& part : recipients.split(QLatin1Char(';'))) {
    const QString address = part.trimmed();
    if (!address.isEmpty()) out.append(address);
  }
  return out;
}

// Looks for the last "<", so that one inside the display name does no harm. Without a closing ">"
// after it the whole trimmed text is returned; "Name <>" gives an empty text, which Send refuses
// as a sender.
QString CurlMailer::mailbox(const QString& address) {
  const QString text = address.trimmed();
  const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
  const qsizetype close = text.lastIndexOf(QLatin1Char('>'));
  if (open >= 0 && close > open) return text.mid(open + 1, close - open - 1).trimmed();
  return text;
}

QByteArray CurlMailer::composeMessage(const MailMessage& mail, const QDateTime& date) {
  const QString fromBox = mailbox(mail.From);
  const qsizetype at = fromBox.lastIndexOf(QLatin1Char('@'));
  QString domain = at >= 0 ? oneLine(fromBox.mid(at + 1)).trimmed() : QString();
  // The domain goes into the Message-ID, which takes neither blanks nor non-ASCII text; the
  // fallback lies under a top-level name reserved never to exist.
  if (domain.isEmpty() || !isAscii(domain) || domain.contains(QLatin1Char(' '))) {
    domain = QStringLiteral("nephelon.invalid");
  }

  QByteArrayList to;
  for (const QString& address : splitRecipients(mail.Recipient)) to.append(addressHeader(address));

  const QByteArray body = crlfBody(mail.Message);
  // Decided on the finished body, because the added line ends count towards the line lengths.
  const bool sevenBit = fitsSevenBit(body);

  QByteArray out;
  out += "Date: " + rfc5322Date(date) + "\r\n";
  out += "From: " + addressHeader(mail.From) + "\r\n";
  // One recipient per line; the blank after each line end marks a continuation of the same header.
  out += "To: " + to.join(",\r\n ") + "\r\n";
  out += "Subject: " + unstructured(mail.Subject) + "\r\n";
  out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' + domain.toLatin1() +
         ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += QByteArray("Content-Transfer-Encoding: ") + (sevenBit ? "7bit" : "base64") + "\r\n";
  // The empty line ends the headers; everything after it is body.
  out += "\r\n";
  out += sevenBit ? body : base64Lines(body);
  return out;
}

// The settings are checked before the library is loaded, so a missing address is reported even
// where libcurl is not installed. True means curl reported the whole transfer as done.
Result<bool> CurlMailer::Send(const MailMessage& mail) {
  const Result<QByteArray> url = serverUrl(mail.SMTPHost);
  if (!url) return url.failure();
  const QString from = mailbox(mail.From);
  if (from.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("No sender address is set"));
  const QStringList recipients = splitRecipients(mail.Recipient);
  if (recipients.isEmpty()) return Error(ErrorKind::InvalidInput, QStringLiteral("No recipient address is set"));

  const Result<const CurlLibrary*> loaded = CurlLibrary::load();
  if (!loaded) return loaded.failure();
  const CurlLibrary& curlApi = *loaded.value();
  StringList rcpt(nullptr, ListDeleter{&curlApi});
  for (const QString& address : recipients) {
    const QByteArray entry = '<' + oneLine(mailbox(address)).toUtf8() + '>';
    // Append returns the head of the list, or null with the old list left as it was, which rcpt
    // then still frees. On success the old pointer is released before the reset, because reset
    // would otherwise free the very list it is to hold.
    curl_slist* extended = curlApi.slistAppend(rcpt.get(), entry.constData());
    if (!extended) return Error(ErrorKind::Other, QStringLiteral("Out of memory"));
    (void)rcpt.release();  // now owned by extended
    rcpt.reset(extended);
  }

  const QByteArray message = composeMessage(mail, QDateTime::currentDateTime());
  Upload upload{message};
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  const QByteArray mailFrom = '<' + oneLine(from).toUtf8() + '>';

  // Created last so it is cleaned up first: curl may still use the buffers
  // above while it closes the connection.
  EasyHandle curl(curlApi.easyInit(), EasyDeleter{&curlApi});
  if (!curl) return Error(ErrorKind::Other, QStringLiteral("The mail library could not be initialised"));

  CURL* h = curl.get();
  curlApi.easySetopt(h, CURLOPT_ERRORBUFFER, errorBuffer.data());
  curlApi.easySetopt(h, CURLOPT_URL, url.value().constData());
#if LIBCURL_VERSION_NUM >= 0x075500
  // The headers compiled against decide the branch: the string option is missing from older ones,
  // which have only the bit mask. Either way curl is held to the two mail schemes.
  curlApi.easySetopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
#else
  curlApi.easySetopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_SMTP | CURLPROTO_SMTPS));
#endif
  // Keeps curl from using signals for its time-outs, which would affect the whole process.
  curlApi.easySetopt(h, CURLOPT_NOSIGNAL, 1L);
  // easySetopt is variadic and converts nothing, so numbers have to be passed as exactly a long.
  curlApi.easySetopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_.count()));
  curlApi.easySetopt(h, CURLOPT_TIMEOUT, static_cast<long>(totalTimeout_.count()));
  // smtps:// is TLS from the start; plain smtp:// upgrades when it can.
  if (url.value().startsWith("smtp://")) {
    curlApi.easySetopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  }
  if (!mail.Username.isEmpty()) {
    const QByteArray user = mail.Username.toUtf8();
    QByteArray password = mail.Password.toUtf8();
    curlApi.easySetopt(h, CURLOPT_USERNAME, user.constData());  // curl keeps its own copies
    curlApi.easySetopt(h, CURLOPT_PASSWORD, password.constData());
    // Clears this UTF-8 copy only; the text in mail is unchanged.
    password.fill('\0');
  }
  curlApi.easySetopt(h, CURLOPT_MAIL_FROM, mailFrom.constData());
  // Unlike string options, the list is not copied: curl keeps the pointer, so rcpt has to outlive
  // the handle. The same goes for upload and errorBuffer.
  curlApi.easySetopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
  curlApi.easySetopt(h, CURLOPT_READFUNCTION, &readMessage);
  curlApi.easySetopt(h, CURLOPT_READDATA, &upload);
  // Makes curl send a message, read through readMessage; without it no mail would go out.
  curlApi.easySetopt(h, CURLOPT_UPLOAD, 1L);

  const CURLcode code = curlApi.easyPerform(h);
  if (code != CURLE_OK) return Error(ErrorKind::Peer, failureText(curlApi, code, errorBuffer.data()));
  return true;
}

}  // namespace nephelon
