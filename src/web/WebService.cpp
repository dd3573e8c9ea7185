/*
 * Joins the live feed to the event stream the HTTP server serves, and keeps the order in which
 * server and feed start and stop.
 */
#include "web/WebService.h"

namespace nephelon {

WebService::WebService(Clock& clock, const Settings& settings, const QString& alarmStatePath)
    : site_(clock, settings, alarmStatePath),
      feed_(clock, settings,
            [this](const QByteArray& event, const QByteArray& json) { events_.publish(event, json); }) {
  feed_.watchAlarms(alarmStatePath);
}

Status WebService::start(const QString& listen, quint16 port) {
  listen_ = listen.trimmed().isEmpty() ? QString::fromLatin1(kDefaultListen) : listen.trimmed();
  // Before the feed, so that a failed listen returns with no feed started.
  if (Status started = server_.start(listen_, port, site_, events_, HttpServer::Limits{}); !started) return started;
  feed_.start();
  return success();
}

void WebService::stop() {
  feed_.stop();
  server_.stop();
}

QString WebService::address() const {
  // An IPv6 address needs brackets before its port: ::1 becomes [::1].
  const QString host = listen_.contains(u':') && !listen_.startsWith(u'[') ? u'[' + listen_ + u']' : listen_;
  return QStringLiteral("http://%1:%2/").arg(host).arg(server_.port());
}

}  // namespace nephelon
