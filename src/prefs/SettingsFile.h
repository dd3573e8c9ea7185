#pragma once
// The text of a settings file, read the way people type it and written back
// with everything they typed kept.
//
// A line ends at LF, CR LF or CR. Blanks and tabs around a line do not count.
//   - an empty line, or one starting with ";" or "#", is a comment;
//   - "[Name]" starts the section Name (text after the "]" is ignored);
//   - "Key=value" sets Key in the current section: the value is the text
//     after the first "=", blanks and tabs trimmed at both ends, and nothing
//     else removed or changed (";", "#", "\", quotes and further "=" are
//     part of it);
//   - any other line is ignored, as are settings before the first section.
// Section and key names match without regard to case. When a key appears
// twice in a section (or a section twice), the first one counts.
//
// Writing a value changes only the text after the "=" of that line; a new
// key goes after the last setting of its section, a new section at the end.
// Comments, ignored lines, line ends and the order of everything stay as
// they were. Values are UTF-8; a value is one line, so a line break in a
// written value becomes a blank.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace nephelon {

class SettingsFile {
 public:
  SettingsFile() = default;
  explicit SettingsFile(const QByteArray& bytes);

  [[nodiscard]] std::optional<QString> value(const QString& section, const QString& key) const;
  // The keys of section's settings, in the file's order, each once.
  [[nodiscard]] QStringList keys(const QString& section) const;
  // Creates or replaces section/key.
  void setValue(const QString& section, const QString& key, const QString& value);

  // The file's bytes.
  [[nodiscard]] QByteArray bytes() const;

 private:
  struct Line {
    QByteArray text;    // as in the file, without its line end
    QByteArray ending;  // "\n", "\r\n", "\r" or empty for the last line
    enum Kind { Other, Section, Setting } kind = Other;
    QString name;           // the section's name, or the setting's key
    QString section;        // a setting's section
    qsizetype valueAt = 0;  // a setting's value starts here in text
  };

  [[nodiscard]] static Line parse(QByteArray text, QByteArray ending, const QString& section);
  [[nodiscard]] std::vector<Line>::iterator find(const QString& section, const QString& key);
  [[nodiscard]] std::vector<Line>::const_iterator find(const QString& section, const QString& key) const;
  [[nodiscard]] QByteArray newLine() const;
  // A line end for the line before one that is added after it.
  void endLine(Line& line) const;

  std::vector<Line> lines_;
};

}  // namespace nephelon
