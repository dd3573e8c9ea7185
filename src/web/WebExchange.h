#pragma once
// One exchange of the web page's server with a browser, as the server hands
// it to the site: the request already parsed, bounded and limited to GET and
// HEAD by the server (web/HttpServer.h), and the whole response.
//
// WebSite answers what the server does not answer itself (its embedded
// assets and the event stream). The server calls it from several worker
// threads at once, so an implementation is thread-safe and opens its own
// database connections.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace nephelon {

struct WebRequest {
  QByteArray method;  // "GET" or "HEAD"
  QString path;       // percent-decoded: "/", "/api/current"
  // The query's pairs, percent-decoded, in their order.
  QList<std::pair<QString, QString>> query;

  // The first value of the named parameter; nullopt when absent.
  [[nodiscard]] std::optional<QString> parameter(const QString& name) const;
};

struct WebResponse {
  int status = 200;
  QByteArray contentType;  // "application/json", "text/html; charset=utf-8"
  QByteArray body;

  [[nodiscard]] static WebResponse json(QByteArray body, int status = 200);
  // {"error": message} with the status (400 a bad parameter, 404 no such thing).
  [[nodiscard]] static WebResponse error(int status, const QString& message);
};

class WebSite {
 public:
  virtual ~WebSite() = default;
  [[nodiscard]] virtual WebResponse answer(const WebRequest& request) = 0;
};

}  // namespace nephelon
