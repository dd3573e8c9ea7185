/*
 * Looks up query parameters and builds JSON responses, with errors wrapped as an object under
 * "error".
 */
#include "web/WebExchange.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace nephelon {

std::optional<QString> WebRequest::parameter(const QString& name) const {
  // The first match wins when a name is repeated, and a parameter given without text is still
  // present.
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

WebResponse WebResponse::json(QByteArray body, int status) {
  return WebResponse{status, QByteArrayLiteral("application/json"), std::move(body)};
}

WebResponse WebResponse::error(int status, const QString& message) {
  return json(QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact), status);
}

}  // namespace nephelon
