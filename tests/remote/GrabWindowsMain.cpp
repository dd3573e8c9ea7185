// Pictures of the remote data window (before and after connecting to a
// server on loopback), the day diary and the import progress dialog, as a
// user sees them: grab_remote_diary_import OUTDIR writes frmClient.png,
// frmClient-connected.png, frmDayDiary.png and ImportProgressDialog.png.
// Run it on the offscreen platform (or under Xvfb).

#include "RemoteFixture.h"
#include "diary/DayDiaryWindow.h"
#include "import/ImportProgressDialog.h"
#include "prefs/SettingsStore.h"
#include "remote/RemoteClientWindow.h"
#include "remote/RemoteServer.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>

using namespace nephelon;
using namespace nephelon::testing;

namespace {

// The events are processed between show and grab so that the layout and painting queued by show
// are done before the picture is taken. The name's suffix chooses the image format. A file that
// cannot be written is named on stderr and gives false; a written one is named on stdout.
bool save(QWidget& w, const QString& dir, const char* name) {
  w.show();
  QApplication::processEvents();
  const QString file = QDir(dir).filePath(QString::fromLatin1(name));
  if (!w.grab().save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  // The result of mkpath is not looked at: a directory that could not be made shows up as a
  // failing save, and so as exit code 1.
  QDir().mkpath(out);
  bool ok = true;
  TestEnv t;

  const QString serverDb = makeDatabase(t, QStringLiteral("server.db"));
  addSource(serverDb, 0, QStringLiteral("Backyard"));
  addSource(serverDb, 1, QStringLiteral("Roof"));
  addSource(serverDb, 2, QStringLiteral("Hill top paddock"));
  const QString localDb = makeDatabase(t, QStringLiteral("local.db"));
  RemoteServer server(t.env, serverDb, [](const QString&) {});
  // Port 0 lets the system pick a free port, so serverPort() has a real number to offer only after
  // listen has succeeded. That number goes into the settings before the window is built on them.
  if (!server.listen(QHostAddress::LocalHost, 0)) return 1;
  SettingsStore settings(t.path(QStringLiteral("settings.conf")));
  settings.write(QStringLiteral("Data"), QStringLiteral("LocalPort"), QStringLiteral("0"));
  settings.write(QStringLiteral("Data"), QStringLiteral("RemotePort"), QString::number(server.serverPort()));

  RemoteClientWindow remote(t.env, settings, [&] { return localDb; });
  // save stands left of && so that it runs even when ok is already false: one failed picture does
  // not keep the later ones from being written.
  ok = save(remote, out, "frmClient.png") && ok;
  remote.findChild<QPushButton*>(QStringLiteral("cmd_0"))->click();
  (void)waitUntil([&] { return remote.client().state() == RemoteClient::State::Connected; });
  // The wait that follows ends when the three sources added above are in the list. Its result is
  // dropped, so after a timeout the picture is still taken, and the count check below keeps
  // item(0) from being a null pointer.
  remote.findChild<QPushButton*>(QStringLiteral("cmd_1"))->click();
  auto* lst = remote.findChild<QListWidget*>(QStringLiteral("lst"));
  (void)waitUntil([&] { return lst->count() == 3; });
  if (lst->count() > 0) lst->item(0)->setCheckState(Qt::Checked);
  ok = save(remote, out, "frmClient-connected.png") && ok;

  // The clock is set before the diary window is built, to the same day as the inserted row: 5
  // March 2004. The date literal in the SQL puts the month first.
  t.clock.set(at(2004, 3, 5, 14, 30));
  execSql(localDb, QStringLiteral("INSERT INTO DayDiary (DiaryDate, Details, Rain, Storm, Hail, Frost) "
                                  "VALUES (#03/05/2004#, 'Thunder from the west at noon, then hail for ten minutes.', "
                                  "-1, -1, -1, 0)"));
  DayDiaryWindow diary(t.env, [&] { return localDb; });
  ok = save(diary, out, "frmDayDiary.png") && ok;

  ImportProgressDialog progress(t.path(QStringLiteral("History.txt")));
  (void)progress.update({0.45, 12345});
  ok = save(progress, out, "ImportProgressDialog.png") && ok;
  return ok ? 0 : 1;
}
