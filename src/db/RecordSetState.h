#pragma once
// Internal to src/db: what a RecordSet handle shares. The connection is
// declared first so that it outlives the query (members are destroyed in
// reverse order).

#include "db/Connection.h"
#include "db/RecordSet.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace nephelon {

struct RecordSet::State {
  explicit State(std::shared_ptr<Connection> c) : connection(std::move(c)), query(connection->handle()) {}
  std::shared_ptr<Connection> connection;
  QSqlQuery query;
  QSqlRecord columns;
  bool onRow = false;
  // Counts the runs of a prepared statement; a RecordSet remembers its own.
  quint64 run = 0;
};

}  // namespace nephelon
