#pragma once
// The words of one command line after the command name: options ("--name
// value" or "--flag") and positional arguments, in any order. Each command
// says which options take a value; anything it does not know is a usage
// error.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace nephelon {

class Arguments {
 public:
  // valueOptions take the next word as their value; flags take none. An
  // option may be given more than once (values() returns all).
  Arguments(const QStringList& words, const QSet<QString>& valueOptions, const QSet<QString>& flags);

  [[nodiscard]] bool ok() const { return error_.isEmpty(); }
  [[nodiscard]] const QString& error() const { return error_; }

  [[nodiscard]] bool has(const QString& option) const { return values_.contains(option); }
  [[nodiscard]] QString value(const QString& option) const;
  [[nodiscard]] QStringList values(const QString& option) const { return values_.value(option); }
  [[nodiscard]] const QStringList& positional() const { return positional_; }

 private:
  QHash<QString, QStringList> values_;
  QStringList positional_;
  QString error_;
};

}  // namespace nephelon
