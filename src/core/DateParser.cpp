#include "core/DateParser.h"

#include "core/DateFormat.h"

#include <vector>

namespace nephelon {

namespace {

// The text is first cut into tokens: runs of ASCII digits, runs of ASCII
// letters and the five marks / . - : , ; blanks only separate tokens. Any
// other character refuses the text. The rules below then read the tokens
// from left to right, each rule either taking its tokens or leaving the
// position where it was.

struct Token {
  enum class Type { Number, Word, Mark };
  Type type;
  QStringView text;
  int value = -1;  // Number: its value, -1 when too long to be a date part
};

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isMark(QChar c) { return c == u'/' || c == u'.' || c == u'-' || c == u':' || c == u','; }

std::optional<std::vector<Token>> tokenize(QStringView text) {
  std::vector<Token> tokens;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    if (c.isSpace()) {
      ++i;
    } else if (isMark(c)) {
      tokens.push_back({Token::Type::Mark, text.mid(i, 1)});
      ++i;
    } else if (isAsciiDigit(c) || isAsciiLetter(c)) {
      const bool digits = isAsciiDigit(c);
      qsizetype end = i + 1;
      while (end < text.size() && (digits ? isAsciiDigit(text[end]) : isAsciiLetter(text[end]))) ++end;
      Token t{digits ? Token::Type::Number : Token::Type::Word, text.mid(i, end - i)};
      if (digits && t.text.size() <= 4) t.value = t.text.toInt();
      tokens.push_back(t);
      i = end;
    } else {
      return std::nullopt;
    }
  }
  return tokens;
}

// English month name, full or abbreviated to three letters, any case; 0 if none.
int monthFromName(QStringView word) {
  for (int m = 1; m <= 12; ++m) {
    if (word.compare(monthName(m), Qt::CaseInsensitive) == 0 ||
        word.compare(monthAbbreviation(m), Qt::CaseInsensitive) == 0)
      return m;
  }
  return 0;
}

struct Date {
  int year = 0, month = 0, day = 0;
};
struct Time {
  int hour = 0, minute = 0, second = 0;
};

class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  [[nodiscard]] bool atEnd() const { return pos_ == tokens_.size(); }

  // d/m/y d.m.y d-m-y, yyyy-m-d yyyy/m/d, d Mmm y, d-Mmm-y, Mmm d yyyy, Mmm d, yyyy
  bool date(Date& out) {
    const size_t start = pos_;
    if (numericDate(out) || dayMonthNameYear(out) || monthNameDayYear(out)) return true;
    pos_ = start;
    return false;
  }

  // h:mm, h:mm:ss, each with an optional am/pm or a/p; h am
  bool time(Time& out) {
    const size_t start = pos_;
    if (!number(1, 2, out.hour)) return false;
    bool colon = false;
    out.minute = out.second = 0;
    if (mark(u':')) {
      colon = true;
      if (!number(1, 2, out.minute)) return reset(start);
      if (mark(u':') && !number(1, 2, out.second)) return reset(start);
    }
    const int marker = amPm();
    if (marker == 0) return colon || reset(start);
    if (out.hour < 1 || out.hour > 12) return reset(start);  // 13:00 pm, 0 am
    out.hour = out.hour % 12 + (marker == 2 ? 12 : 0);
    return true;
  }

 private:
  bool numericDate(Date& out) {
    const size_t start = pos_;
    const Token* first = peek(Token::Type::Number);
    if (!first) return false;
    ++pos_;
    const Token* separator = peek(Token::Type::Mark);
    if (!separator || separator->text == u":" || separator->text == u",") return reset(start);
    ++pos_;
    const QChar sep = separator->text.front();
    int middle = 0;
    const Token* last = nullptr;
    if (!number(1, 2, middle) || !mark(sep) || !(last = peek(Token::Type::Number))) return reset(start);
    ++pos_;
    if (first->text.size() == 4 && sep != u'.') {  // a four-digit first part is the year
      if (last->text.size() > 2) return reset(start);
      out = {first->value, middle, last->value};
      return true;
    }
    if (first->text.size() > 2 || !year(*last, out.year)) return reset(start);
    out.month = middle;
    out.day = first->value;
    return true;
  }

  bool dayMonthNameYear(Date& out) {
    const size_t start = pos_;
    if (!number(1, 2, out.day)) return false;
    const bool dashed = mark(u'-');
    const Token* word = peek(Token::Type::Word);
    if (!word || (out.month = monthFromName(word->text)) == 0) return reset(start);
    ++pos_;
    if (dashed != mark(u'-')) return reset(start);
    const Token* last = peek(Token::Type::Number);
    if (!last || !year(*last, out.year)) return reset(start);
    ++pos_;
    return true;
  }

  bool monthNameDayYear(Date& out) {
    const size_t start = pos_;
    const Token* word = peek(Token::Type::Word);
    if (!word || (out.month = monthFromName(word->text)) == 0) return false;
    ++pos_;
    if (!number(1, 2, out.day)) return reset(start);
    mark(u',');
    if (!number(4, 4, out.year)) return reset(start);
    return true;
  }

  // Two digits: 00-29 are 20yy, 30-99 are 19yy; or four digits.
  static bool year(const Token& t, int& out) {
    if (t.text.size() == 4) {
      out = t.value;
      return true;
    }
    if (t.text.size() != 2) return false;
    out = t.value + (t.value < 30 ? 2000 : 1900);
    return true;
  }

  // 1 for am / a, 2 for pm / p, 0 (nothing taken) otherwise.
  int amPm() {
    const Token* word = peek(Token::Type::Word);
    if (!word) return 0;
    int marker = 0;
    if (word->text.compare(u"am", Qt::CaseInsensitive) == 0 || word->text.compare(u"a", Qt::CaseInsensitive) == 0)
      marker = 1;
    else if (word->text.compare(u"pm", Qt::CaseInsensitive) == 0 || word->text.compare(u"p", Qt::CaseInsensitive) == 0)
      marker = 2;
    if (marker != 0) ++pos_;
    return marker;
  }

  const Token* peek(Token::Type type) const {
    return pos_ < tokens_.size() && tokens_[pos_].type == type ? &tokens_[pos_] : nullptr;
  }

  bool number(qsizetype minDigits, qsizetype maxDigits, int& out) {
    const Token* t = peek(Token::Type::Number);
    if (!t || t->text.size() < minDigits || t->text.size() > maxDigits) return false;
    out = t->value;
    ++pos_;
    return true;
  }

  bool mark(QChar c) {
    const Token* t = peek(Token::Type::Mark);
    if (!t || t->text.front() != c) return false;
    ++pos_;
    return true;
  }

  bool reset(size_t start) {
    pos_ = start;
    return false;
  }

  const std::vector<Token>& tokens_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<DateTime> parseDateTime(QStringView text) {
  const auto tokens = tokenize(text);
  if (!tokens || tokens->empty()) return std::nullopt;

  // At most one date and one time, in either order, and nothing else.
  Parser parser(*tokens);
  std::optional<Date> date;
  std::optional<Time> time;
  while (!parser.atEnd()) {
    Date d;
    Time t;
    if (!date && parser.date(d)) date = d;
    else if (!time && parser.time(t)) time = t;
    else return std::nullopt;
  }

  const Time at = time.value_or(Time{});
  const Date on = date.value_or(Date{1899, 12, 30});  // a time alone falls on day 0
  return DateTime::fromCivil(on.year, on.month, on.day, at.hour, at.minute, at.second);
}

}  // namespace nephelon
