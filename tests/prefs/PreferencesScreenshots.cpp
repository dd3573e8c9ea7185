// Pictures of the preferences dialog, one PNG per tab, for the screenshots
// script: prefs_screenshots FOLDER. The dialog shows a small database of its
// own (two sources, two favourites) and a settings file made here, so the
// pictures never depend on the user's own settings.

#include "db/Database.h"
#include "db/Schema.h"
#include "prefs/PreferencesDialog.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // A wrong argument count ends with 2; the failures further down end with 1, so a script can tell
  // misuse from a run that broke.
  if (argc != 2) {
    std::fprintf(stderr, "usage: prefs_screenshots FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }

  using namespace nephelon;
  testing::TestEnv t;
  // Set before the database and the preferences are made, so that a data path worked out from this
  // variable falls under the TestEnv folder.
  qputenv("XDG_DATA_HOME", QFile::encodeName(t.path(QStringLiteral("data"))));
  const QString db = t.path(QStringLiteral("weather.db"));
  if (!createDatabase(db).ok()) return 1;
  {
    // The inner block ends this handle's life before the preferences are loaded from the same
    // database file.
    auto open = Database::open(db);
    if (!open.ok()) return 1;
    for (const char* sql :
         {"INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, SourceDatabase, DataID,"
          " ImportFilename, ExportFilename, LogMultiple) VALUES (0, 'Garden', 0,"
          " '/var/lib/station/currdat.lst', '/home/me/weather.db', 0, '/home/me/History.txt',"
          " '/srv/www/garden.xml', 1)",
          "INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, DataID, LogMultiple)"
          " VALUES (1, 'Airport', 1, '/home/me/airport.xml', 1, 3)",
          "INSERT INTO Favorites (FavName, DateRange, Export) VALUES ('Garden today', 1, 1)",
          "INSERT INTO Favorites (FavName, DateRange, Export) VALUES ('Pressure this week', 7, 0)"}) {
      if (!open.value().execute(QString::fromLatin1(sql)).ok()) return 1;
    }
  }
  // The three Auto ticks go together with the Graphic folder here and with the two file names of
  // source 0 above. Alarm3 has no line, so the numbering has a gap.
  t.writeFile(QStringLiteral("Nephelon.conf"),
              "[Data]\nDatabase=" + QFile::encodeName(db) +
                  "\nGraphic=/srv/www/images\nAutoRefresh=1\nAutoGraph=1\nAutoPicture=1\n"
                  "[Misc]\nRSSFile=/home/me/template.xml\nErrorSMTP=mail.example.org\n"
                  "ErrorUser=station\nErrorFrom=station@example.org\nErrorTo=me@example.org\n"
                  "[Alarms]\nAlarm1=Temperature Out below 0\nAlarm2=Windspeed above 30 clear at 25 for Garden\n"
                  "Alarm4=Barometer below 990 clear at 995\nAlarmMail=1\n");
  SettingsStore store(t.path(QStringLiteral("Nephelon.conf")));
  Settings settings;
  SettingsMapper mapper(t.env, store);
  PreferencesPresenter preferences(t.env, settings, mapper);
  (void)preferences.loadAtCreation();
  // Set after the load and straight in memory: the file above has no ErrorPass line, so the load
  // has no password to give.
  settings.mail().password = QStringLiteral("secret");

  // The callback does nothing and answers false, so whatever the dialog hands it goes nowhere.
  PreferencesDialog dialog(t.env, preferences, [](const QString&, const QString&) { return false; });
  dialog.show();
  auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabOptions"));
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    // Changing the tab queues layout and paint work; running it now lets the new page settle
    // before it is grabbed.
    QApplication::processEvents();
    QString name = tabs->tabText(i).toLower();
    // A second tab titled "Data Files" would give preferences-2-data-files.png. The number keeps
    // the files in tab order.
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString file = QStringLiteral("%1/preferences-%2-%3.png").arg(folder).arg(i + 1).arg(name);
    // The .png ending selects the image format, and save answers false when the file cannot be
    // written.
    if (!dialog.grab().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
    std::printf("%s\n", qPrintable(file));
  }
  return 0;
}
