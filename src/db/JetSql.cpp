#include "db/JetSql.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace nephelon {

namespace {

bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

QString quoteForMessage(QStringView text) { return u'\'' + text.toString() + u'\''; }

// m/d/yyyy or m-d-yyyy, then optionally h:mm or h:mm:ss.
Result<QString> isoFromDateLiteral(QStringView literal) {
  static const QRegularExpression form(
      QStringLiteral(R"(^\s*(\d{1,2})([/-])(\d{1,2})\2(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
  const auto bad = [&] {
    return Error(ErrorKind::InvalidInput,
                 QStringLiteral("Syntax error in date in query expression ") +
                     quoteForMessage(QLatin1Char('#') + literal.toString() + QLatin1Char('#')) + u'.');
  };
  const auto m = form.match(literal);
  if (!m.hasMatch()) return bad();
  const QDate date(m.capturedView(4).toInt(), m.capturedView(1).toInt(), m.capturedView(3).toInt());
  const int hour = m.capturedView(5).isEmpty() ? 0 : m.capturedView(5).toInt();
  const int minute = m.capturedView(6).isEmpty() ? 0 : m.capturedView(6).toInt();
  const int second = m.capturedView(7).isEmpty() ? 0 : m.capturedView(7).toInt();
  if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return bad();
  return QStringLiteral("'%1-%2-%3 %4:%5:%6'")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(hour, 2, 10, QLatin1Char('0'))
      .arg(minute, 2, 10, QLatin1Char('0'))
      .arg(second, 2, 10, QLatin1Char('0'));
}

// The positions outside quotes ('...', "..." and, with brackets, [...])
// where at(sql, i) holds. A doubled quote closes and opens again.
template <typename At>
std::vector<qsizetype> positionsOutsideQuotes(QStringView sql, bool brackets, At at) {
  std::vector<qsizetype> found;
  QChar close;
  for (qsizetype i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (!close.isNull()) {
      if (c == close) close = QChar();
    } else if (c == u'\'' || c == u'"') {
      close = c;
    } else if (brackets && c == u'[') {
      close = u']';
    } else if (at(sql, i)) {
      found.push_back(i);
    }
  }
  return found;
}

// The ? outside quotes of a translated statement. Quoting is what it was in
// the Jet text, copied unchanged.
std::vector<qsizetype> placeholderPositions(QStringView sql) {
  return positionsOutsideQuotes(sql, true, [](QStringView s, qsizetype i) { return s[i] == u'?'; });
}

// The $n outside quotes of a statement translated for PostgreSQL.
std::vector<qsizetype> numberedPlaceholderPositions(QStringView sql) {
  return positionsOutsideQuotes(
      sql, false, [](QStringView s, qsizetype i) { return s[i] == u'$' && i + 1 < s.size() && s[i + 1].isDigit(); });
}

class Translator {
 public:
  Translator(QStringView text, SqlDialect dialect) : s_(text), pg_(dialect == SqlDialect::PostgreSQL) {}

  Result<QString> run() {
    QString out;
    if (auto failed = sequence(false, out)) return Error(ErrorKind::Database, *failed);
    return out;
  }

 private:
  using Failure = std::optional<QString>;

  // Translates into out up to the end, or, inside a function's argument
  // list, up to the ',' or ')' that ends the current argument (left unread).
  Failure sequence(bool argument, QString& out) {
    int depth = 0;
    while (pos_ < s_.size()) {
      const QChar c = s_[pos_];
      if (argument && depth == 0 && (c == u',' || c == u')')) return {};
      if (c == u'\'' || c == u'"') {
        // PostgreSQL reads E'..', U&'..' and the like with escapes: a quote
        // right after a name is refused, so quoting stays what it seems.
        if (pg_ && pos_ > 0 && isWordChar(s_[pos_ - 1])) {
          return QStringLiteral("A quote may not follow a name directly in the statement.");
        }
        if (auto f = copyQuoted(c, c, out)) return f;
      } else if (c == u'[') {
        if (auto f = copyQuoted(u'[', u']', out)) return f;
      } else if (c == u'#') {
        if (auto f = dateLiteral(out)) return f;
      } else if (c == u'$' && pg_) {
        // $1 and $tag$ quoting are PostgreSQL's own: values come through ?.
        return QStringLiteral("The statement may take its values only through ?.");
      } else if (c == u'?' && pg_) {
        out += u'$' + QString::number(++placeholders_);
        ++pos_;
      } else if (c == u'+' && pg_ && unaryPlus(out)) {
        // SQLite's "+column" (a planner hint) is no operator on text there.
        ++pos_;
      } else if (c == u'&') {
        out += QStringLiteral("||");
        ++pos_;
      } else if ((c == u'-' || c == u'/') && pos_ + 1 < s_.size() && s_[pos_ + 1] == (c == u'-' ? u'-' : u'*')) {
        out += c;
        out += u' ';
        ++pos_;
      } else if (isWordStart(c)) {
        if (auto f = word(out)) return f;
      } else if (c.isDigit()) {
        // A number, possibly with letters (1e5): never a keyword.
        while (pos_ < s_.size() && (isWordChar(s_[pos_]) || s_[pos_] == u'.')) {
          if (pg_ && s_[pos_] == u'$') return QStringLiteral("The statement may take its values only through ?.");
          out += s_[pos_++];
        }
      } else {
        if (c == u'(') ++depth;
        if (c == u')' && depth > 0) --depth;
        out += c;
        ++pos_;
      }
    }
    return {};
  }

  // Whether a + just read stands before an operand rather than between two:
  // at the start, after an opening bracket, a comma, a comparison or a
  // keyword.
  static bool unaryPlus(const QString& out) {
    qsizetype i = out.size();
    while (i > 0 && out[i - 1].isSpace()) --i;
    if (i == 0) return true;
    const QChar last = out[i - 1];
    if (QStringView(u"(,=<>").contains(last)) return true;
    if (!isWordChar(last)) return false;
    qsizetype start = i;
    while (start > 0 && isWordChar(out[start - 1])) --start;
    const QString word = out.sliced(start, i - start).toUpper();
    static const QStringList keywords{u"BY"_qs, u"SELECT"_qs, u"WHERE"_qs, u"AND"_qs,  u"OR"_qs,      u"NOT"_qs,
                                      u"ON"_qs, u"WHEN"_qs,   u"THEN"_qs,  u"ELSE"_qs, u"BETWEEN"_qs, u"IN"_qs};
    return keywords.contains(word);
  }

  // Copies a quoted run; the closing character doubled stands for itself.
  Failure copyQuoted(QChar open, QChar close, QString& out) {
    const qsizetype start = pos_;
    ++pos_;
    while (pos_ < s_.size()) {
      if (s_[pos_] == close) {
        if (open == close && pos_ + 1 < s_.size() && s_[pos_ + 1] == close) {
          pos_ += 2;
          continue;
        }
        ++pos_;
        if (pg_ && open != u'\'') {
          // A quoted or bracketed name: PostgreSQL's quoted form, folded as
          // its unquoted names are.
          QString name = s_.sliced(start + 1, pos_ - start - 2).toString().toLower();
          if (open == u'"') name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
          name.replace(u'"', QStringLiteral("\"\""));
          out += u'"' + name + u'"';
        } else {
          out += s_.sliced(start, pos_ - start);
        }
        return {};
      }
      ++pos_;
    }
    return open == u'\'' ? QStringLiteral("Unterminated text literal in the statement.")
                         : QStringLiteral("Unterminated quoted name in the statement.");
  }

  Failure dateLiteral(QString& out) {
    const qsizetype end = s_.indexOf(u'#', pos_ + 1);
    if (end < 0) {
      return QStringLiteral("Syntax error in date in query expression ") + quoteForMessage(s_.sliced(pos_)) + u'.';
    }
    auto iso = isoFromDateLiteral(s_.sliced(pos_ + 1, end - pos_ - 1));
    if (!iso) return iso.error();
    out += iso.value();
    pos_ = end + 1;
    return {};
  }

  Failure word(QString& out) {
    const qsizetype start = pos_;
    while (pos_ < s_.size() && isWordChar(s_[pos_])) ++pos_;
    const QStringView name = s_.sliced(start, pos_ - start);
    // A qualified name (T.True) is a column, never a literal or a function.
    const bool qualified = start > 0 && s_[start - 1] == u'.';
    qsizetype after = pos_;
    while (after < s_.size() && s_[after].isSpace()) ++after;
    const bool call = after < s_.size() && s_[after] == u'(';
    // OFFSET 10 (or OFFSET ?) is the keyword; anywhere else Offset is the column.
    const bool keyword = after < s_.size() && (s_[after].isDigit() || s_[after] == u'?');
    if (pg_ && !call && !keyword && name.compare(u"Offset", Qt::CaseInsensitive) == 0) {
      out += QStringLiteral("\"offset\"");
      return {};
    }
    if (pg_ && !qualified && name.compare(u"INDEXED", Qt::CaseInsensitive) == 0 &&
        s_.sliced(after).startsWith(u"BY", Qt::CaseInsensitive)) {
      // SQLite's choice of index, a hint without meaning there: the name
      // after it goes too.
      pos_ = after + 2;
      while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
      while (pos_ < s_.size() && isWordChar(s_[pos_])) ++pos_;
      return {};
    }
    if (pg_ && !qualified && name.compare(u"CROSS", Qt::CaseInsensitive) == 0 &&
        s_.sliced(after).startsWith(u"JOIN", Qt::CaseInsensitive) &&
        (after + 4 >= s_.size() || !isWordChar(s_[after + 4]))) {
      out += QStringLiteral("INNER");
      return {};
    }
    if (!qualified) {
      if (name.compare(u"True", Qt::CaseInsensitive) == 0) {
        out += u'1';
        return {};
      }
      if (name.compare(u"False", Qt::CaseInsensitive) == 0) {
        out += u'0';
        return {};
      }
      qsizetype next = pos_;
      while (next < s_.size() && s_[next].isSpace()) ++next;
      if (next < s_.size() && s_[next] == u'(' &&
          (name.compare(u"Left", Qt::CaseInsensitive) == 0 || name.compare(u"Right", Qt::CaseInsensitive) == 0 ||
           name.compare(u"Mid", Qt::CaseInsensitive) == 0)) {
        pos_ = next + 1;
        return textFunction(name, start, out);
      }
    }
    out += name;
    return {};
  }

  Failure textFunction(QStringView name, qsizetype start, QString& out) {
    // Each nested call is a level of recursion: a bound keeps the stack safe.
    if (nesting_ == kMaxNesting) {
      return QStringLiteral("Query is too complex: text functions nested more than %1 deep.").arg(kMaxNesting);
    }
    ++nesting_;
    const auto failure = textFunctionBody(name, start, out);
    --nesting_;
    return failure;
  }

  Failure textFunctionBody(QStringView name, qsizetype start, QString& out) {
    std::vector<QString> args;
    for (;;) {
      QString arg;
      if (auto f = sequence(true, arg)) return f;
      args.push_back(arg.trimmed());
      if (pos_ >= s_.size()) {
        return QStringLiteral("Missing ) in query expression ") + quoteForMessage(s_.sliced(start)) + u'.';
      }
      if (s_[pos_++] == u')') break;  // else a ',' and another argument
    }
    const auto wrongCount = [&] {
      return QStringLiteral("Wrong number of arguments used with function in query expression ") +
             quoteForMessage(s_.sliced(start, pos_ - start)) + u'.';
    };
    for (const QString& a : args) {
      if (a.isEmpty()) return wrongCount();
    }
    if (pg_) {
      // PostgreSQL's text functions take text only: Jet's convert a number.
      const QString text = QStringLiteral("(") + args[0] + QStringLiteral(")::text");
      if (name.compare(u"Left", Qt::CaseInsensitive) == 0 || name.compare(u"Right", Qt::CaseInsensitive) == 0) {
        if (args.size() != 2) return wrongCount();
        if (name.compare(u"Right", Qt::CaseInsensitive) == 0 && !numberedPlaceholderPositions(args[1]).empty()) {
          // Refused as on SQLite, so a statement is good on both or neither.
          return QStringLiteral("A parameter cannot give the length of Right in query expression ") +
                 quoteForMessage(s_.sliced(start, pos_ - start)) + u'.';
        }
        out += (name.compare(u"Left", Qt::CaseInsensitive) == 0 ? QStringLiteral("left(") : QStringLiteral("right(")) +
               text + QStringLiteral(", ") + args[1] + u')';
      } else if (args.size() == 2 || args.size() == 3) {
        out += QStringLiteral("substr(") + text + QStringLiteral(", ") + args[1] +
               (args.size() == 3 ? QStringLiteral(", ") + args[2] : QString()) + u')';
      } else {
        return wrongCount();
      }
      return {};
    }
    if (name.compare(u"Left", Qt::CaseInsensitive) == 0) {
      if (args.size() != 2) return wrongCount();
      out += QStringLiteral("substr(") + args[0] + QStringLiteral(", 1, ") + args[1] + u')';
    } else if (name.compare(u"Right", Qt::CaseInsensitive) == 0) {
      if (args.size() != 2) return wrongCount();
      // The length is written twice: a placeholder in it would become two
      // and shift every value bound after it.
      if (!placeholderPositions(args[1]).empty()) {
        return QStringLiteral("A parameter cannot give the length of Right in query expression ") +
               quoteForMessage(s_.sliced(start, pos_ - start)) + u'.';
      }
      out += QStringLiteral("substr(") + args[0] + QStringLiteral(", -(") + args[1] + QStringLiteral("), ") + args[1] +
             u')';
    } else {
      if (args.size() == 2) {
        out += QStringLiteral("substr(") + args[0] + QStringLiteral(", ") + args[1] + u')';
      } else if (args.size() == 3) {
        out += QStringLiteral("substr(") + args[0] + QStringLiteral(", ") + args[1] + QStringLiteral(", ") + args[2] +
               u')';
      } else {
        return wrongCount();
      }
    }
    return {};
  }

  static constexpr int kMaxNesting = 64;

  QStringView s_;
  bool pg_;
  qsizetype pos_ = 0;
  int nesting_ = 0;
  int placeholders_ = 0;
};

}  // namespace

Result<QString> translateJetSql(QStringView statement, std::vector<qsizetype>* placeholders, SqlDialect dialect) {
  auto out = Translator(statement, dialect).run();
  if (out && placeholders) {
    *placeholders = dialect == SqlDialect::PostgreSQL ? numberedPlaceholderPositions(out.value())
                                                      : placeholderPositions(out.value());
  }
  return out;
}

}  // namespace nephelon
