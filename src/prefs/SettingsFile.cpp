#include "prefs/SettingsFile.h"

#include <QStringDecoder>
#include <algorithm>
#include <utility>

namespace nephelon {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The range [begin, end) of text without the blanks around it.
std::pair<qsizetype, qsizetype> trimmedRange(const QByteArray& text, qsizetype begin, qsizetype end) {
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return {begin, end};
}

QString trimmedText(const QByteArray& text, qsizetype begin, qsizetype end) {
  const auto [b, e] = trimmedRange(text, begin, end);
  // QString::fromUtf8 drops a leading U+FEFF as a byte order mark; here it
  // is a character of the value (the file's own mark is skipped in parse).
  // Stateless: a sequence cut at the end is U+FFFD, not held for more bytes.
  QStringDecoder utf8(QStringConverter::Utf8,
                      QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  return utf8.decode(QByteArrayView(text.constData() + b, e - b));
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QByteArray oneLine(const QString& value) {
  QString line = value;
  line.replace(QLatin1String("\r\n"), QLatin1String(" "));
  line.replace(QLatin1Char('\r'), QLatin1Char(' '));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return line.toUtf8();
}

}  // namespace

SettingsFile::SettingsFile(const QByteArray& bytes) {
  QString section;
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = start;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    qsizetype next = end;
    if (next < bytes.size())
      next += (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n') ? 2 : 1;
    lines_.push_back(parse(bytes.mid(start, end - start), bytes.mid(end, next - end), section));
    if (lines_.back().kind == Line::Section) section = lines_.back().name;
    start = next;
  }
}

SettingsFile::Line SettingsFile::parse(QByteArray text, QByteArray ending, const QString& section) {
  Line line;
  line.text = std::move(text);
  line.ending = std::move(ending);
  const QByteArray& t = line.text;
  // A byte order mark belongs at the start of the file; one that starts a
  // later line (two files joined into one) is passed over as well.
  const qsizetype from = t.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const auto [begin, end] = trimmedRange(t, from, t.size());
  if (begin == end || t[begin] == ';' || t[begin] == '#') return line;

  if (t[begin] == '[') {
    const qsizetype close = t.indexOf(']', begin);
    if (close < 0) return line;
    line.kind = Line::Section;
    line.name = trimmedText(t, begin + 1, close);
    return line;
  }

  const qsizetype equals = t.indexOf('=', begin);
  if (equals < 0 || section.isEmpty()) return line;
  line.name = trimmedText(t, begin, equals);
  if (line.name.isEmpty()) return line;
  line.kind = Line::Setting;
  line.section = section;
  line.valueAt = trimmedRange(t, equals + 1, end).first;
  return line;
}

std::vector<SettingsFile::Line>::const_iterator SettingsFile::find(const QString& section, const QString& key) const {
  return std::find_if(lines_.begin(), lines_.end(), [&](const Line& l) {
    return l.kind == Line::Setting && sameName(l.name, key) && sameName(l.section, section);
  });
}

std::vector<SettingsFile::Line>::iterator SettingsFile::find(const QString& section, const QString& key) {
  const auto found = std::as_const(*this).find(section, key);
  return lines_.begin() + (found - lines_.cbegin());
}

std::optional<QString> SettingsFile::value(const QString& section, const QString& key) const {
  const auto line = find(section, key);
  if (line == lines_.end()) return std::nullopt;
  return trimmedText(line->text, line->valueAt, line->text.size());
}

QStringList SettingsFile::keys(const QString& section) const {
  QStringList found;
  for (const Line& l : lines_) {
    if (l.kind != Line::Setting || !sameName(l.section, section)) continue;
    if (!found.contains(l.name, Qt::CaseInsensitive)) found << l.name;
  }
  return found;
}

QByteArray SettingsFile::newLine() const {
  // The file's own line end, so a file kept with CR LF stays that way.
  for (const Line& l : lines_) {
    if (!l.ending.isEmpty()) return l.ending;
  }
  return QByteArrayLiteral("\n");
}

void SettingsFile::endLine(Line& line) const {
  if (line.ending.isEmpty()) line.ending = newLine();
}

void SettingsFile::setValue(const QString& section, const QString& key, const QString& value) {
  const QByteArray written = oneLine(value);
  if (const auto line = find(section, key); line != lines_.end()) {
    *line = parse(line->text.left(line->valueAt) + written, line->ending, line->section);
    return;
  }

  const QByteArray setting = key.toUtf8() + '=' + written;
  const auto header = std::find_if(lines_.begin(), lines_.end(),
                                   [&](const Line& l) { return l.kind == Line::Section && sameName(l.name, section); });
  if (header != lines_.end()) {
    // After the section's last setting, so comments that lead into the next
    // section stay in front of it.
    auto after = header + 1;
    for (auto l = after; l != lines_.end() && l->kind != Line::Section; ++l) {
      if (l->kind == Line::Setting) after = l + 1;
    }
    endLine(*(after - 1));
    const QString name = header->name;
    lines_.insert(after, parse(setting, newLine(), name));
    return;
  }

  if (!lines_.empty()) {
    endLine(lines_.back());
    if (!lines_.back().text.trimmed().isEmpty()) lines_.push_back(parse({}, newLine(), {}));
  }
  lines_.push_back(parse('[' + section.toUtf8() + ']', newLine(), {}));
  lines_.push_back(parse(setting, newLine(), section));
}

QByteArray SettingsFile::bytes() const {
  QByteArray out;
  for (const Line& l : lines_) out += l.text + l.ending;
  return out;
}

}  // namespace nephelon
