/*
 * Sorts a command's words into options and positional words in one pass from left to right. It
 * stops at the first error and keeps what was gathered until then, so ok() is to be asked before
 * the rest is used.
 */
#include "cli/Arguments.h"

namespace nephelon {

Arguments::Arguments(const QStringList& words, const QSet<QString>& valueOptions, const QSet<QString>& flags) {
  bool optionsEnded = false;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QString& word = words[i];
    if (optionsEnded || !word.startsWith(QLatin1String("--")) || word == QLatin1String("-")) {
      positional_ << word;
      continue;
    }
    if (word == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    QString name = word;
    QString inlineValue;
    const bool hasInlineValue = word.contains(QLatin1Char('='));
    // Split at the first equals sign: "--for=a=b" gives the option "--for" and the value "a=b".
    if (hasInlineValue) {
      name = word.section(QLatin1Char('='), 0, 0);
      inlineValue = word.section(QLatin1Char('='), 1);
    }
    if (flags.contains(name) && !hasInlineValue) {
      // The empty entry makes has() true for a flag.
      values_[name] << QString();
    } else if (valueOptions.contains(name)) {
      if (hasInlineValue) {
        values_[name] << inlineValue;
      } else if (i + 1 < words.size()) {
        // The next word is taken whatever it looks like, even one starting with "--", and skipped
        // by the loop.
        values_[name] << words[++i];
      } else {
        error_ = QStringLiteral("option %1 needs a value").arg(name);
        return;
      }
    } else {
      error_ = QStringLiteral("unknown option %1").arg(name);
      return;
    }
  }
}

QString Arguments::value(const QString& option) const {
  const QStringList all = values_.value(option);
  return all.isEmpty() ? QString() : all.last();
}

}  // namespace nephelon
