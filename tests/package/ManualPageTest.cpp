// nephelon --help and nephelon(1) against each other: every command of the
// one is in the other with the same options, so neither lags behind. Only
// the command names and options are compared, not the prose.

#include "support/RunProgram.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

// A command's synopsis as its name ("source add", "--headless") and the
// options it names.
struct Synopsis {
  QString name;
  QSet<QString> options;
  QString text;
};

Synopsis synopsisOf(const QString& text) {
  static const QRegularExpression commandWord(QStringLiteral("^[a-z][a-z0-9|-]*$"));
  static const QRegularExpression option(QStringLiteral("--[a-z][a-z0-9-]*"));
  const QStringList words = text.simplified().split(u' ');
  Synopsis s{{}, {}, text.simplified()};
  qsizetype i = 0;
  if (words.front().startsWith(QLatin1String("--"))) {
    s.name = words[i++];
  } else {
    QStringList name;
    while (i < words.size() && commandWord.match(words[i]).hasMatch()) name << words[i++];
    s.name = name.join(u' ');
  }
  for (auto m = option.globalMatch(words.mid(i).join(u' ')); m.hasNext();) s.options.insert(m.next().captured());
  return s;
}

struct Page {
  QMap<QString, Synopsis> commands;
  QSet<QString> commonOptions;  // those of every command
};

// --help: a command's synopsis at two spaces (continued by lines at eight
// or more that start with "["), its summary at six; the options of every
// command in their own section.
Page fromHelp(const QString& help) {
  Page page;
  enum { None, Commands, Options } section = None;
  QString current;
  const auto flush = [&] {
    if (current.isEmpty()) return;
    const Synopsis s = synopsisOf(current);
    page.commands.insert(s.name, s);
    current.clear();
  };
  static const QRegularExpression continued(QStringLiteral("^ {8,}\\["));
  for (const QString& line : help.split(u'\n')) {
    if (line == u"commands:") {
      section = Commands;
    } else if (line.startsWith(QLatin1String("options of every command"))) {
      flush();
      section = Options;
    } else if (line.startsWith(QLatin1String("exit status"))) {
      section = None;
    } else if (section == Commands && line.startsWith(QLatin1String("  ")) && line.size() > 2 && line[2] != u' ') {
      flush();
      current = line;
    } else if (section == Commands && continued.match(line).hasMatch()) {
      current += u' ' + line;
    } else if (section == Commands) {
      flush();
    } else if (section == Options && line.startsWith(QLatin1String("  --"))) {
      page.commonOptions.insert(line.simplified().section(u' ', 0, 0));
    }
  }
  flush();
  return page;
}

// The manual page as scdoc writes it: under COMMANDS each entry's synopsis
// (lines joined by .br) before its indented description (.RS ... .RE);
// under OPTIONS each option at the start of its entry.
Page fromManualPage(const QString& roff) {
  Page page;
  QString section;
  QString current;
  bool joinNext = false;
  int indent = 0;
  const auto flush = [&] {
    if (current.isEmpty()) return;
    const Synopsis s = synopsisOf(current.mid(QStringLiteral("nephelon ").size()));
    page.commands.insert(s.name, s);
    current.clear();
  };
  static const QRegularExpression fonts(QStringLiteral("\\\\f[BIRP]|\\\\&"));
  for (QString line : roff.split(u'\n')) {
    line.remove(fonts).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    if (line.startsWith(QLatin1String(".SH "))) {
      flush();
      section = line.mid(4).remove(u'"');
    } else if (line.startsWith(QLatin1String(".RS"))) {
      flush();
      ++indent;
    } else if (line.startsWith(QLatin1String(".RE"))) {
      --indent;
    } else if (line == u".br") {
      joinNext = true;
    } else if (line.startsWith(u'.') || indent > 0) {
      continue;
    } else if (section == u"COMMANDS" && joinNext && !current.isEmpty()) {
      current += u' ' + line;
      joinNext = false;
    } else if (section == u"COMMANDS" && line.startsWith(QLatin1String("nephelon "))) {
      flush();
      current = line;
    } else if (section == u"OPTIONS" && line.startsWith(QLatin1String("--"))) {
      page.commonOptions.insert(line.simplified().section(u' ', 0, 0));
    }
  }
  flush();
  return page;
}

QString listed(QSet<QString> options) {
  QStringList sorted(options.begin(), options.end());
  sorted.sort();
  return sorted.join(u' ');
}

// What the one page has that the other lacks, a line each, saying where to
// add it.
QStringList differences(const Page& help, const Page& manual) {
  const QString source = QStringLiteral(NEPHELON_MANUAL_PAGE_SOURCE);
  QStringList problems;
  for (const Synopsis& h : help.commands) {
    if (!manual.commands.contains(h.name)) {
      problems << QStringLiteral(
                      "nephelon(1) has no entry for the command \"%1\": add \"*nephelon %1* ...\" with its "
                      "options under COMMANDS in %2 (--help gives: %3)")
                      .arg(h.name, source, h.text);
      continue;
    }
    const Synopsis& m = manual.commands[h.name];
    if (const QSet<QString> lacking = h.options - m.options; !lacking.isEmpty()) {
      problems << QStringLiteral("nephelon(1)'s entry for \"%1\" lacks %2, which --help gives it (%3)")
                      .arg(h.name, listed(lacking), source);
    }
    if (const QSet<QString> extra = m.options - h.options; !extra.isEmpty()) {
      problems << QStringLiteral("nephelon(1)'s entry for \"%1\" has %2, which --help does not give it")
                      .arg(h.name, listed(extra));
    }
  }
  for (const Synopsis& m : manual.commands) {
    if (!help.commands.contains(m.name)) {
      problems
          << QStringLiteral("nephelon(1) has the command \"%1\", which --help does not list (%2)").arg(m.name, source);
    }
  }
  if (const QSet<QString> lacking = help.commonOptions - manual.commonOptions; !lacking.isEmpty()) {
    problems << QStringLiteral("nephelon(1)'s OPTIONS lack %1 (%2)").arg(listed(lacking), source);
  }
  if (const QSet<QString> extra = manual.commonOptions - help.commonOptions; !extra.isEmpty()) {
    problems << QStringLiteral("nephelon(1)'s OPTIONS have %1, which --help does not list").arg(listed(extra));
  }
  return problems;
}

TEST(ManualPage, ListsWhatHelpListsAndNothingElse) {
  testing::TestEnv t;
  const testing::ProgramRun run =
      testing::runProgram(QStringLiteral(NEPHELON_BIN), {QStringLiteral("--help")}, t.path(QStringLiteral("home")));
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QFile file(QStringLiteral(NEPHELON_MANUAL_PAGE));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << NEPHELON_MANUAL_PAGE;
  const Page help = fromHelp(run.out);
  const Page manual = fromManualPage(QString::fromUtf8(file.readAll()));

  // Both were read as pages of commands, not as nothing.
  for (const Page* page : {&help, &manual}) {
    ASSERT_TRUE(page->commands.contains(QStringLiteral("source add")));
    EXPECT_TRUE(page->commands[QStringLiteral("source add")].options.contains(QStringLiteral("--log-multiple")));
    EXPECT_TRUE(page->commands.contains(QStringLiteral("--headless")));
    EXPECT_TRUE(page->commonOptions.contains(QStringLiteral("--config")));
  }
  const QStringList problems = differences(help, manual);
  EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

}  // namespace
}  // namespace nephelon
