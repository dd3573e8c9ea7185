// The bash and zsh completions of nephelon, run in the real shells against
// the built program and a weather database with two sources and a
// favourite. bash runs its completion function as readline would call it;
// zsh runs its function with compadd, compset and _files standing in for
// the completion system's, each printing what it was given that the word
// typed so far matches.

#include "cli/ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

using testing::ProgramRun;

// The line as the shell's words: blanks split them unless escaped by "\";
// for bash, a ":" is a word of its own too (COMP_WORDBREAKS).
QStringList shellWords(const QString& line, bool colonSplits) {
  // The list starts with one empty word, so words.back() is valid from the first character on. A
  // line that ends in a blank ends in an empty word, which is then the one to complete: "favourite
  // " gives "favourite" and "".
  QStringList words{QString()};
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == u'\\' && i + 1 < line.size()) {
      words.back() += c;
      words.back() += line[++i];
    } else if (c == u' ') {
      if (!words.back().isEmpty()) words << QString();
    } else if (c == u':' && colonSplits) {
      // "Garden:Wind" becomes "Garden", ":" and "Wind". After a blank or another ":" the last word
      // is still empty and is itself turned into the ":", so no empty word is left before it.
      if (!words.back().isEmpty()) words << QString();
      words.back() = QStringLiteral(":");
      words << QString();
    } else {
      words.back() += c;
    }
  }
  return words;
}

// The arguments are the words of the line, the last being completed. For "Garden:Wind" the replies
// hold only what follows the ":", so "Garden:" is put before each of them. Backslashes are dropped
// from the output so that it compares with plain names.
const char* const kBashDriver = R"(
source /usr/share/bash-completion/bash_completion
source "$COMPLETION"
compopt() { :; }  # readline's, for a completion it runs itself
COMP_LINE=$LINE
COMP_POINT=${#COMP_LINE}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
_nephelon nephelon "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
# What the word becomes: readline puts back the part before a ":".
cur=$(_get_cword :)
before=
[[ $cur == *:* ]] && before=${cur%"${cur##*:}"}
for c in "${COMPREPLY[@]}"; do printf '%s\n' "${before//\\/}${c//\\/}"; done
)";

const char* const kZshDriver = R"(
compadd() {
  local suffix= c
  while [[ $1 == -* && $1 != -- ]]; do
    [[ $1 == -S ]] && { suffix=$2; shift; }
    shift
  done
  [[ $1 == -- ]] && shift
  for c in "$@"; do [[ $c == ${PREFIX}* ]] && print -r -- "$IPREFIX$c$suffix"; done
}
compset() {
  [[ $1 == -P ]] || return 1
  local m=${(M)PREFIX##${~2}}
  [[ -n $m ]] || return 1
  IPREFIX+=$m
  PREFIX=${PREFIX#$m}
}
_files() { compadd -- *(N) }
fpath=("${COMPLETION:h}" $fpath)
autoload -Uz _nephelon
words=("$@")
CURRENT=$#
PREFIX=${words[CURRENT]}
IPREFIX=
_nephelon
)";

// The expected set is the complete offer: a candidate too many fails the case just as a missing
// one does, and the order does not count.
struct Case {
  const char* line;  // after "nephelon "; CONF is the settings file
  QSet<QString> expected;
};

class Completion : public testing::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    // Both sources read the same empty file, since only their names matter here. "Back Garden" has
    // a blank in it, which shows whether a name survives the shell's word splitting in one piece.
    const QString station = t.writeFile(QStringLiteral("station.lst"), "");
    for (const char* name : {"Garden", "Back Garden"}) {
      const ProgramRun added = run({QStringLiteral("source"), QStringLiteral("add"), QStringLiteral("--name"),
                                    QString::fromUtf8(name), QStringLiteral("--file"), station});
      ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    }
    const ProgramRun favourite =
        run({QStringLiteral("favourite"), QStringLiteral("add"), QStringLiteral("Garden today"),
             QStringLiteral("--trace"), QStringLiteral("Garden:1")});
    ASSERT_EQ(favourite.exitCode, 0) << favourite.err.toStdString();
    // complete() runs the shell in this folder, so currdat.lst is the one file that completing
    // "read " can find. The temporary QFile creates it empty and closes it at the end of the
    // statement.
    ASSERT_TRUE(QDir().mkpath(t.path(QStringLiteral("work"))));
    QFile(t.path(QStringLiteral("work/currdat.lst"))).open(QIODevice::WriteOnly);
  }

  // The candidates the shell offers for the last word of the line.
  QSet<QString> complete(const QString& shell, const QString& script, const char* typed) {
    // CONF is replaced before the line is split, so LINE and the separate words given to the shell
    // name the same settings file.
    const QString line = QStringLiteral("%1 %2")
                             .arg(QStringLiteral(NEPHELON_BIN), QString::fromUtf8(typed))
                             .replace(QStringLiteral("CONF"), config);
    const bool bash = shell == u"bash";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With both variables pointing into the test's folder, a line without --config cannot pick up
    // the sources of whoever runs the test; the case that expects no names depends on this.
    env.insert(QStringLiteral("HOME"), t.path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.path(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("COMPLETION"), script);
    env.insert(QStringLiteral("LINE"), line);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(t.path(QStringLiteral("work")));
    // The argument after the script becomes $0, so the shell's name is passed there and "$@" holds
    // exactly the words of the line.
    QStringList args{bash ? QStringLiteral("--norc") : QStringLiteral("-f"), QStringLiteral("-c"),
                     QString::fromUtf8(bash ? kBashDriver : kZshDriver), shell};
    p.start(shell, args + shellWords(line, bash));
    // A shell that does not start or hangs yields a candidate that no case expects, so the case
    // fails instead of passing for an empty offer.
    if (!p.waitForFinished(60000)) return {QStringLiteral("(did not finish)")};
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // An error in the completion script could otherwise look like "nothing to offer", which is a
    // right answer for one of the cases.
    EXPECT_TRUE(err.isEmpty()) << shell.toStdString() << ": " << err.toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return {lines.begin(), lines.end()};
  }
};

TEST_F(Completion, OffersCommandsOptionsNamesAndTypes) {
  const std::vector<Case> cases{
      {"--config CONF sum", {QStringLiteral("summary")}},
      {"--config CONF favourite ",
       {QStringLiteral("list"), QStringLiteral("add"), QStringLiteral("export"), QStringLiteral("rename"),
        QStringLiteral("delete")}},
      {"--config CONF summary maxmin --",
       {QStringLiteral("--source"), QStringLiteral("--type"), QStringLiteral("--from"), QStringLiteral("--to"),
        QStringLiteral("--out"), QStringLiteral("--units"), QStringLiteral("--config"), QStringLiteral("--help")}},
      {"--config CONF export-rss --source ", {QStringLiteral("Garden"), QStringLiteral("Back Garden")}},
      // The names of the settings file the line names, wherever it stands;
      // without one, the user's (here none).
      {"records --config CONF --source Ba", {QStringLiteral("Back Garden")}},
      {"export-rss --source ", {}},
      {"--config CONF summary maxmin --type Rain",
       {QStringLiteral("Rain 1hr"), QStringLiteral("Rain 24hr"), QStringLiteral("Rain Total")}},
      {"--config CONF source add --type ", {QStringLiteral("0"), QStringLiteral("1")}},
      {"--config CONF graph --trace Gar", {QStringLiteral("Garden:")}},
      {"--config CONF graph --trace Garden:Wind",
       {QStringLiteral("Garden:Windspeed"), QStringLiteral("Garden:Windchill"),
        QStringLiteral("Garden:Wind Direction")}},
      {"--config CONF favourite export ", {QStringLiteral("Garden today")}},
      {"--config CONF favourite export Garden\\ today ", {QStringLiteral("on"), QStringLiteral("off")}},
      {"--config CONF records --units ", {QStringLiteral("settings")}},
      {"--config CONF read ", {QStringLiteral("currdat.lst")}},
  };
  const QString dir = QStringLiteral(NEPHELON_COMPLETIONS);
  for (const auto& [shell, script] : {std::pair{QStringLiteral("bash"), dir + QStringLiteral("/nephelon")},
                                      std::pair{QStringLiteral("zsh"), dir + QStringLiteral("/_nephelon")}}) {
    // A missing shell fails the test rather than skipping it, and the loop goes on so that the
    // other shell is still tried.
    if (QStandardPaths::findExecutable(shell).isEmpty()) {
      ADD_FAILURE() << shell.toStdString() << " is missing: run scripts/setup";
      continue;
    }
    for (const Case& c : cases) {
      const QSet<QString> offered = complete(shell, script, c.line);
      EXPECT_TRUE(offered == c.expected) << shell.toStdString() << ": nephelon " << c.line << "\n  offered:  "
                                         << QStringList(offered.begin(), offered.end()).join(u'|').toStdString()
                                         << "\n  expected: "
                                         << QStringList(c.expected.begin(), c.expected.end()).join(u'|').toStdString();
    }
  }
}

}  // namespace
}  // namespace nephelon
