#include "db/PreparedStatement.h"

#include "db/RecordSetState.h"

#include <QSqlError>

namespace nephelon {

Status PreparedStatement::run(std::span<const SqlValue> values) const {
  // Every position is bound on every run: the driver keeps the values of
  // the last run, so a short list would silently reuse them.
  if (static_cast<qsizetype>(values.size()) != names_.size()) {
    return Error(QStringLiteral("The statement takes %1 values; %2 were given.")
                     .arg(names_.size())
                     .arg(values.size()));
  }
  for (const SqlValue& v : values) {
    if (!v.bindable()) return Error(errors::overflow());
  }
  RecordSet::State& s = *state_;
  // Whatever the last run's RecordSet still reads is over.
  ++s.run;
  s.onRow = false;
  for (qsizetype i = 0; i < names_.size(); ++i) s.query.bindValue(names_[i], values[i].variant());
  if (!s.query.exec()) return Error(describe(s.query.lastError()));
  return success();
}

Result<RecordSet> PreparedStatement::query(std::span<const SqlValue> values) const {
  if (auto ran = run(values); !ran) return Error(ran.error());
  RecordSet::State& s = *state_;
  // The columns of a prepared statement never change; read them once.
  if (s.columns.isEmpty()) s.columns = s.query.record();
  s.onRow = s.query.next();
  if (!s.onRow && s.query.lastError().isValid()) return Error(describe(s.query.lastError()));
  return RecordSet(state_, s.run);
}

Result<int> PreparedStatement::execute(std::span<const SqlValue> values) const {
  if (auto ran = run(values); !ran) return Error(ran.error());
  // The driver has stepped the statement to its end and reset it.
  return state_->query.numRowsAffected();
}

void PreparedStatement::release() const {
  ++state_->run;
  state_->onRow = false;
  state_->query.finish();
}

}  // namespace nephelon
