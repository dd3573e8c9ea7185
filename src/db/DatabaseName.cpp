/*
 * Tells PostgreSQL names from SQLite paths by their scheme, and keeps passwords out of both the
 * names shown in messages and the addresses accepted.
 */
#include "db/DatabaseName.h"

#include <QUrl>
#include <QUrlQuery>
#include <libpq-fe.h>

namespace nephelon {

bool isPostgresName(QStringView name) {
  return name.startsWith(u"postgresql://", Qt::CaseInsensitive) || name.startsWith(u"postgres://", Qt::CaseInsensitive);
}

QString shownDatabaseName(const QString& name) {
  if (!isPostgresName(name)) return name;
  QUrl url(name, QUrl::TolerantMode);
  // A name that cannot be parsed may still contain a password that cannot be located, so none of
  // it is shown.
  if (!url.isValid()) return QStringLiteral("postgresql://...");
  QUrlQuery query(url);
  const bool inQuery = query.hasQueryItem(QStringLiteral("password"));
  // Shown as written unless a password must come out of it.
  if (url.password().isEmpty() && !inQuery) return name;
  // A password can stand in the user part, in the query or in both, so each place is cleared.
  url.setPassword(QString());
  if (inQuery) {
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
  }
  return url.toString();
}

Status checkPostgresName(const QString& name) {
  char* error = nullptr;
  // This only parses and does not connect. On failure the result is null, and error stays null too
  // when memory ran out.
  PQconninfoOption* options = PQconninfoParse(name.toUtf8().constData(), &error);
  if (options == nullptr) {
    const QString why = error != nullptr ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
    PQfreemem(error);
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("Not a PostgreSQL address libpq can read: %1 (%2)").arg(why, shownDatabaseName(name)));
  }
  bool password = false;
  // The list ends at a null keyword. Parsing fills in no defaults, so only a password written in
  // the name itself is found, and an empty one does not count.
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (qstrcmp(o->keyword, "password") == 0 && o->val != nullptr && o->val[0] != '\0') password = true;
  }
  PQconninfoFree(options);
  if (password) {
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("A password may not be written into the database address; put it into "
                                "libpq's password file (~/.pgpass) instead (%1)")
                     .arg(shownDatabaseName(name)));
  }
  return success();
}

}  // namespace nephelon
