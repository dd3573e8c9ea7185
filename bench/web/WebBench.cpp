// What the web page's series answer costs, against the same work by hand.
//
// A weather database of 1,000,000 History rows: source 0 ("Station 0") with
// a year of 5-minute readings ending today, the rest spread over nine other
// sources the same way. Three traces of source 0 (outdoor temperature,
// barometer, outdoor humidity) over that year:
//
//   server     `nephelon web` started on the database, the three
//              /api/series answers fetched one after another over loopback
//              by a plain socket client, each read to its end;
//   reference  the statement the series read sends (after translation) for
//              each type through the sqlite3 C API, and the same points
//              written as JSON with std::to_chars into one buffer.
//
// Every point the server gave is checked against the reference (count,
// times and values), so a fast wrong answer fails. The database and its
// settings file stay in FOLDER for the next run (and for the page's own
// benchmark); they are made again on another day, as the year ends today.
//
//   web_bench --dir FOLDER --nephelon PATH [--rows N] [--runs N]

#include "core/Numbers.h"
#include "db/Schema.h"
#include "support/BenchFail.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sqlite3.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace nephelon;
using Timer = std::chrono::steady_clock;

using nephelon::bench::check;
using nephelon::bench::fail;

constexpr int kTraceRows = 105120;  // a year of 5-minute readings
constexpr int kSources = 10;

struct Trace {
  const char* type;    // as the API names it
  const char* column;  // its History column
};
constexpr Trace kTraces[] = {
    {"Temperature Out", "OutTemperature"}, {"Barometer", "Pressure"}, {"Humidity Out", "OutHumidity"}};

// The rows, written by hand in one transaction: each source a year of
// 5-minute readings from start, until rows are written.
void fill(const QString& path, int rows, QDate start) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (int s = 0; s < kSources; ++s) {
    const std::string sql =
        "INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, SourceDatabase,"
        " DataID, LogMultiple) VALUES (" +
        std::to_string(s) + ", 'Station " + std::to_string(s) + "', 0, 'x.lst', '" + path.toStdString() + "', " +
        std::to_string(s) + ", 1)";
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "source");
  }
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO History (Pressure, InTemperature, InHumidity, OutTemperature, OutHumidity,"
                           " Dewpoint, Windchill, WindSpeed, WindDir, RainTotal, TimeText, DateText, DateRead,"
                           " Rain1Hr, Rain24Hr, BarTrend, Stability, Storm, SourceID)"
                           " VALUES (?, 21, 45, ?, ?, 7, ?, 8, 'NNE', 100, ?, ?, ?, 0.2, 3.4, 1, 2, 0, ?)",
                           -1, &insert, nullptr),
        db, "prepare");
  const DateTime first = DateTime::fromCivil(start.year(), start.month(), start.day()).value();
  int written = 0;
  for (int s = 0; written < rows; ++s) {
    for (int i = 0; i < kTraceRows && written < rows; ++i, ++written) {
      const DateTime t = first.addMinutes(static_cast<double>(i) * 5);
      const auto c = t.civil();
      char time[8];
      char date[16];
      char stamp[24];
      std::snprintf(time, sizeof time, "%02d:%02d", c.hour, c.minute);
      std::snprintf(date, sizeof date, "%02d.%02d.%04d", c.day, c.month, c.year);
      std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:00", c.year, c.month, c.day, c.hour, c.minute);
      // Values with fractions, so the numbers' text is not trivially short.
      const double temperature = 10 + 8 * std::sin(i / 288.0 * 6.283) + s;
      sqlite3_bind_double(insert, 1, 1013 + 12 * std::cos(i / 2016.0 * 6.283));
      sqlite3_bind_double(insert, 2, temperature);
      sqlite3_bind_double(insert, 3, 70 + 20 * std::sin(i / 577.0));
      sqlite3_bind_double(insert, 4, temperature - 2);
      sqlite3_bind_text(insert, 5, time, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 6, date, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 7, stamp, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 8, s);
      check(sqlite3_step(insert), db, "insert");
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

struct Point {
  std::string time;  // "YYYY-MM-DDTHH:MM:SS"
  double value;      // NaN for null
};

// The reference: the narrow statement for one type (its value and DateRead),
// straight through the C API, its points written as the API writes them.
std::string referenceJson(sqlite3* db, const Trace& trace, const std::string& from, const std::string& to) {
  const std::string sql = std::string("SELECT ") + trace.column +
                          ", DateRead From History Where SourceID =0 AND DateRead between '" + from +
                          " 00:00:00' AND '" + to + " 23:59:00' order by DateRead";
  sqlite3_stmt* q = nullptr;
  check(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), db, "prepare");
  std::string out;
  out.reserve(4 << 20);
  out += "{\"source\":0,\"type\":\"";
  out += trace.type;
  out += "\",\"unit\":\"\",\"points\":[";
  bool first = true;
  char point[64];
  while (sqlite3_step(q) == SQLITE_ROW) {
    char* end = point;
    if (!first) *end++ = ',';
    first = false;
    *end++ = '[';
    *end++ = '"';
    const auto* stamp = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
    std::memcpy(end, stamp, 19);
    end[10] = 'T';
    end += 19;
    *end++ = '"';
    *end++ = ',';
    if (sqlite3_column_type(q, 0) == SQLITE_NULL) {
      std::memcpy(end, "null", 4);
      end += 4;
    } else {
      end = std::to_chars(end, point + sizeof point - 1, sqlite3_column_double(q, 0)).ptr;
    }
    *end++ = ']';
    out.append(point, end);
  }
  sqlite3_finalize(q);
  out += "]}";
  return out;
}

// The points of a series answer, read back from its JSON.
std::vector<Point> pointsOf(const std::string& json) {
  std::vector<Point> points;
  std::size_t at = json.find("\"points\":[");
  if (at == std::string::npos) fail("no points in the answer: " + json.substr(0, 200));
  at += 10;
  while (at < json.size() && json[at] == '[') {
    const std::size_t quote = json.find('"', at + 2);
    if (quote == std::string::npos) fail("a broken point");
    Point p{json.substr(at + 2, quote - at - 2), std::nan("")};
    const char* v = json.data() + quote + 2;
    if (std::strncmp(v, "null", 4) != 0) {
      const auto parsed = std::from_chars(v, json.data() + json.size(), p.value);
      if (parsed.ec != std::errc()) fail("a point without a number");
    }
    points.push_back(std::move(p));
    at = json.find(']', quote) + 1;
    if (at < json.size() && json[at] == ',') ++at;
  }
  return points;
}

// One GET over loopback, read to the end; the body, or failure.
std::string get(int port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("connect");
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) fail("send");
  std::string reply;
  reply.reserve(4 << 20);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) fail("recv");
    if (n == 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const std::size_t head = reply.find("\r\n\r\n");
  if (head == std::string::npos || reply.compare(0, 12, "HTTP/1.1 200") != 0)
    fail("GET " + target + ": " + reply.substr(0, 300));
  std::string body = reply.substr(head + 4);
  const std::string headers = reply.substr(0, head);
  if (headers.find("chunked") != std::string::npos) {
    // Joined back from its chunks.
    std::string joined;
    std::size_t at = 0;
    for (;;) {
      const std::size_t line = body.find("\r\n", at);
      const std::size_t size = std::strtoul(body.c_str() + at, nullptr, 16);
      if (line == std::string::npos || size == 0) break;
      joined.append(body, line + 2, size);
      at = line + 2 + size + 2;
    }
    body = std::move(joined);
  }
  return body;
}

double seconds(Timer::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F>
double best(int runs, F&& f) {
  double b = 1e99;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Timer::now();
    f();
    b = std::min(b, seconds(Timer::now() - t0));
  }
  return b;
}

int run(const QString& nephelon, const QString& conf, int runs, const QString& db, QDate start) {
  const std::string from = start.toString(Qt::ISODate).toStdString();
  const std::string to = start.addDays(364).toString(Qt::ISODate).toStdString();

  QProcess web;
  web.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  web.start(nephelon,
            {QStringLiteral("web"), QStringLiteral("--config"), conf, QStringLiteral("--port"), QStringLiteral("0")});
  int port = 0;
  const QRegularExpression at(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/"));
  while (port == 0 && web.waitForReadyRead(20000)) {
    const auto m = at.match(QString::fromUtf8(web.readAll()));
    if (m.hasMatch()) port = m.captured(1).toInt();
  }
  if (port == 0) fail("nephelon web printed no address");

  std::vector<std::string> served(3);
  const auto fetchAll = [&] {
    for (std::size_t k = 0; k < 3; ++k) {
      QString type = QString::fromLatin1(kTraces[k].type);
      type.replace(u' ', QStringLiteral("%20"));
      served[k] = get(port, "/api/series?source=0&type=" + type.toStdString() + "&from=" + from + "&to=" + to);
    }
  };
  sqlite3* handle = nullptr;
  check(sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr), handle, "open");
  std::vector<std::string> written(3);
  const auto referenceAll = [&] {
    for (std::size_t k = 0; k < 3; ++k) written[k] = referenceJson(handle, kTraces[k], from, to);
  };
  fetchAll();  // the first call opens the server and warms the page cache
  referenceAll();
  // In turns, one of each after the other, so that the shared machine's
  // load falls on both alike: the median of each.
  std::vector<double> servedTimes;
  std::vector<double> referenceTimes;
  for (int i = 0; i < runs; ++i) {
    servedTimes.push_back(best(1, fetchAll));
    referenceTimes.push_back(best(1, referenceAll));
  }
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double server = median(servedTimes);
  const double reference = median(referenceTimes);
  sqlite3_close(handle);
  web.terminate();
  web.waitForFinished(5000);

  // The same points, or the figure means nothing.
  std::size_t total = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::vector<Point> got = pointsOf(served[k]);
    const std::vector<Point> want = pointsOf(written[k]);
    if (got.size() != want.size() || want.size() < kTraceRows - 288)
      fail(std::string(kTraces[k].type) + ": " + std::to_string(got.size()) + " points served, " +
           std::to_string(want.size()) + " read by hand");
    for (std::size_t i = 0; i < got.size(); ++i) {
      const bool same = got[i].time == want[i].time &&
                        (got[i].value == want[i].value || (std::isnan(got[i].value) && std::isnan(want[i].value)));
      if (!same)
        fail(std::string(kTraces[k].type) + ": point " + std::to_string(i) + " is [" + got[i].time + ", " +
             std::to_string(got[i].value) + "], by hand [" + want[i].time + ", " + std::to_string(want[i].value) + "]");
    }
    total += got.size();
    std::printf("  %s: %zu points, %zu bytes served, first [%s, %g], last [%s, %g]\n", kTraces[k].type, got.size(),
                served[k].size(), got.front().time.c_str(), got.front().value, got.back().time.c_str(),
                got.back().value);
  }
  std::printf(
      "  /api/series, three traces (%zu points, %s to %s): server %.1f ms, sqlite3 C API + to_chars %.1f ms,"
      " ratio %.2f (aim: within 1.5)\n",
      total, from.c_str(), to.c_str(), server * 1000, reference * 1000, server / reference);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString dir;
  QString nephelon;
  int rows = 1000000;
  int runs = 15;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--dir")) dir = args[i + 1];
    if (args[i] == QLatin1String("--nephelon")) nephelon = args[i + 1];
    if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toInt();
    if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
  }
  if (dir.isEmpty() || nephelon.isEmpty()) fail("usage: web_bench --dir FOLDER --nephelon PATH [--rows N] [--runs N]");
  rows = std::max(rows, kTraceRows);
  QDir().mkpath(dir);
  const QString db = QDir(dir).filePath(QStringLiteral("web.db"));
  const QString conf = QDir(dir).filePath(QStringLiteral("Nephelon.conf"));
  const QString madeFile = QDir(dir).filePath(QStringLiteral("made"));
  // The year ends today, so the page's range of yesterday and today holds readings.
  const QDate start = QDate::currentDate().addDays(-364);
  const QByteArray made = QByteArray::number(rows) + " rows from " + start.toString(Qt::ISODate).toLatin1();
  QFile madeStamp(madeFile);
  const bool kept = QFile::exists(db) && madeStamp.open(QIODevice::ReadOnly) && madeStamp.readAll() == made;
  madeStamp.close();
  if (!kept) {
    QFile::remove(db);
    if (Status created = createDatabase(db); !created) fail(created.error().toStdString());
    const auto t0 = Timer::now();
    fill(db, rows, start);
    std::printf("  database: %d rows in %.1f s\n", rows, seconds(Timer::now() - t0));
    QFile settings(conf);
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail("cannot write " + conf.toStdString());
    settings.write(QStringLiteral("[Misc]\nFirstRun=False\nErrorLog=%1\n\n[Data]\nDatabase=%2\nInterval=0\n")
                       .arg(QDir(dir).filePath(QStringLiteral("ErrorLog.txt")), db)
                       .toUtf8());
    settings.close();
    // The page's first graph: the same three traces as a favourite.
    QStringList add{QStringLiteral("favourite"), QStringLiteral("add"), QStringLiteral("Year")};
    for (const Trace& t : kTraces) add << QStringLiteral("--trace") << QStringLiteral("Station 0:%1").arg(t.type);
    add << QStringLiteral("--config") << conf;
    QProcess favourite;
    favourite.setStandardOutputFile(QProcess::nullDevice());
    favourite.start(nephelon, add);
    if (!favourite.waitForFinished(30000) || favourite.exitCode() != 0) fail("nephelon favourite add failed");
    if (!madeStamp.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail("cannot write the stamp");
    madeStamp.write(made);
  }
  return run(nephelon, conf, runs, db, start);
}
