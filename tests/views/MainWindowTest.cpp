// The main window's wiring: each control and menu item reaches the logic and
// the screen shows the result. The models' own behaviour is tested with them.

#include "views/MainWindow.h"

#include "AtomicFile.h"
#include "SectionedFileWriter.h"
#include "db/Database.h"
#include "db/HistoryDays.h"
#include "graph/ClimateReport.h"
#include "db/Schema.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "support/TestEnv.h"
#include "views/ChartMenu.h"
#include "views/DarkLook.h"
#include "views/ElidedLabel.h"
#include "views/ManageFavouritesDialog.h"
#include "views/WindowDialogs.h"
#include "support/WidgetApplication.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStatusBar>
#include <QTabWidget>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qcustomplot.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

namespace nephelon::testing {
namespace {

class RecordingTray final : public TrayIcon {
 public:
  void install() override { ++installed; }
  void setTrayState(int) override {}
  void setTip(const QString& text) override { tip = text; }
  void remove() override { ++removed; }
  QString tip;
  int installed = 0;
  int removed = 0;
};

// Records each dialog opened, and whether the cycle's timer ran meanwhile.
class RecordingDialogs final : public WindowDialogs {
 public:
  std::optional<TraceChoice> editTrace(int next) override {
    opened << QStringLiteral("trace %1").arg(next);
    return trace;
  }
  void showAbout() override { opened << QStringLiteral("about"); }
  void showPreferences() override {
    opened << QStringLiteral("preferences");
    timerRanDuringDialog = timerRunning && timerRunning();
    if (duringPreferences) duringPreferences();
  }
  void showRemoteClient() override {
    opened << QStringLiteral("remote");
    timerRanDuringDialog = timerRunning && timerRunning();
  }
  void showDayDiary(DateTime day) override { opened << QStringLiteral("diary %1").arg(day.dayNumber()); }
  QString chooseCsvFile() override {
    opened << QStringLiteral("csv");
    return csvFile;
  }
  QString chooseReportFile(const QString& proposedName) override {
    opened << QStringLiteral("report ") + proposedName;
    return reportFile;
  }
  QString csvFile;
  QString reportFile;

  QStringList opened;
  std::optional<TraceChoice> trace;
  std::function<bool()> timerRunning;
  std::function<void()> duringPreferences;
  bool timerRanDuringDialog = true;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nephelon::testing::widgetApplication();
    dbPath = t.path(QStringLiteral("weather.db"));
    ASSERT_TRUE(createDatabase(dbPath).ok());
    configPath = t.path(QStringLiteral("Nephelon.conf"));
  }

  void TearDown() override {
    window.reset();
    preferences.reset();
    mapper.reset();
    store.reset();
  }

  void exec(const QString& sql) const {
    auto db = Database::open(dbPath);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db.value().execute(sql).ok()) << sql.toStdString();
  }

  void writeSettings(const QString& firstRun, const QString& database) {
    SettingsStore seed(configPath);
    seed.write(QStringLiteral("Misc"), QStringLiteral("FirstRun"), firstRun);
    seed.write(QStringLiteral("Misc"), QStringLiteral("ErrorLog"), t.path(QStringLiteral("ErrorLog.txt")));
    seed.write(QStringLiteral("Data"), QStringLiteral("Database"), database);
    seed.write(QStringLiteral("Data"), QStringLiteral("Interval"), QStringLiteral("0"));
    ASSERT_TRUE(seed.sync());
  }

  // One source with a current-data file, readings on 17 and 18 December
  // 2026 (the test clock's day), and a favourite "Garden temp" of one
  // temperature trace over two days.
  void station() {
    sim::StationSample s;
    s.epochSeconds = at(2026, 12, 18, 11, 50).toQDateTime().toSecsSinceEpoch();
    s.temperatureOut = 12.5;
    s.windSpeedKnots = 8.1;
    s.pressure = 1013.2;
    s.tendency = 1;
    s.picture = 2;
    const QString file = t.path(QStringLiteral("currdat.lst"));
    ASSERT_TRUE(sim::AtomicFile::write(file, sim::SectionedFileWriter::render(s)).ok());
    exec(QStringLiteral("INSERT INTO Sources (SourceID, SourceName, SourceType, SourceFileName, SourceDatabase,"
                        " DataID, LogMultiple) VALUES (1, 'Garden', 0, '%1', '%2', 1, 1)")
             .arg(file, dbPath));
    for (int day : {17, 18}) {
      for (int hour = 0; hour < 12; hour += 3) {
        exec(QStringLiteral("INSERT INTO History (Pressure, OutTemperature, OutHumidity, WindSpeed, WindDir,"
                            " RainTotal, TimeText, DateText, DateRead, Stability, SourceID) VALUES"
                            " (1010, %1, 70, %2, 'SW', %3, '%4:00', '%5.12.2026', '2026-12-%5 %4:00:00', 2, 1)")
                 .arg(5 + hour)
                 .arg(hour + 1)
                 .arg(100 + day + hour * 0.1)
                 .arg(hour, 2, 10, QLatin1Char('0'))
                 .arg(day));
      }
    }
    exec(QStringLiteral("INSERT INTO Favorites (FavName, DayOnly, DateRange) VALUES ('Garden temp', 0, 1)"));
    exec(
        QStringLiteral("INSERT INTO Traces (TraceID, FavID, SourceID, TraceColor, DataType, Offset, ShowNotes)"
                       " VALUES (1, 1, 1, 255, 1, 0, 0)"));
  }

  void open(const QString& helpAddress = {}) {
    store = std::make_unique<SettingsStore>(configPath);
    settings = Settings();
    mapper = std::make_unique<SettingsMapper>(t.env, *store);
    preferences = std::make_unique<PreferencesPresenter>(t.env, settings, *mapper);
    (void)preferences->loadAtCreation();
    // As the window run does: the look first, then the window over it.
    const bool dark = followDesktopLook && useDesktopLook(settings.misc().appearance, std::chrono::milliseconds(300));
    window = std::make_unique<MainWindow>(t.env, settings, preferences->exports(), tray, dialogs, helpAddress);
    window->setChartsFollowPalette(dark);
    dialogs.timerRunning = [this] { return window->program().timerEnabled(); };
    window->resize(windowSize);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->startUp();
  }

  void openStation(const QString& helpAddress = {}) {
    station();
    writeSettings(QStringLiteral("False"), dbPath);
    open(helpAddress);
  }

  template <typename T>
  T* find(const QString& name) const {
    return namedChild<T>(*window, name);
  }
  QCustomPlot* plot(const char* name) const { return find<QCustomPlot>(QString::fromLatin1(name)); }
  QAction* action(const QString& name) const { return find<QAction>(name); }
  void click(const char* button) const {
    QTest::mouseClick(find<QPushButton>(QString::fromLatin1(button)), Qt::LeftButton);
  }
  [[nodiscard]] QDate picked(int i) const { return find<QDateEdit>(QStringLiteral("DPick_%1").arg(i))->date(); }
  [[nodiscard]] int lines(const char* chart) const { return plot(chart)->graphCount(); }
  [[nodiscard]] QStringList favouriteCaptions() const {
    QStringList captions;
    for (QAction* a : find<QMenu>(QStringLiteral("mnuFavors"))->actions()) {
      // The text as read, without its mnemonic's mark; Manage… stands
      // beside "add to Favourites" whatever the list holds.
      if (a->isSeparator() || a->objectName() == QLatin1String("mnuFavorManage")) continue;
      captions << QString(a->text()).remove(QRegularExpression(QStringLiteral("&(?!&)")));
    }
    return captions;
  }
  [[nodiscard]] std::size_t messagesTitled(const QString& title) const {
    return static_cast<std::size_t>(std::count_if(t.ui.messages.begin(), t.ui.messages.end(),
                                                  [&](const ShownMessage& m) { return m.title == title; }));
  }

  TestEnv t;
  QSize windowSize{900, 600};  // as open() shows it
  // open() takes the look as the window run does.
  bool followDesktopLook = false;
  QString dbPath;
  QString configPath;
  RecordingTray tray;
  RecordingDialogs dialogs;
  std::unique_ptr<SettingsStore> store;
  Settings settings;
  std::unique_ptr<SettingsMapper> mapper;
  std::unique_ptr<PreferencesPresenter> preferences;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartUpShowsTheSourcesTheReadingAndTheFirstFavourite) {
  openStation();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Nephelon"));
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  ASSERT_EQ(tabs->count(), 8);
  EXPECT_EQ(tabs->tabText(4), QStringLiteral("Max && Mins"));
  EXPECT_EQ(tabs->tabText(6), QStringLiteral("Records"));

  for (const char* combo :
       {"cboCurrSource", "cboWindSource", "cboMaxSource", "cboTestSource", "cboRainSource", "cboRecordsSource"}) {
    auto* box = find<QComboBox>(QString::fromLatin1(combo));
    ASSERT_EQ(box->count(), 1) << combo;
    EXPECT_EQ(box->itemText(0), QStringLiteral("Garden"));
    EXPECT_EQ(box->itemData(0).toInt(), 1);
    // Every list starts on its first source, the rainfall's too.
    EXPECT_EQ(box->currentIndex(), 0) << combo;
  }
  EXPECT_EQ(find<QLabel>(QStringLiteral("lblCur_1"))->text(), QStringLiteral("12.5"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("lblCur_5"))->text(), QStringLiteral("8.1"));
  EXPECT_FALSE(find<QLabel>(QStringLiteral("Img_0"))->pixmap().isNull());  // rising
  EXPECT_FALSE(find<QLabel>(QStringLiteral("Img_1"))->pixmap().isNull());  // stable
  EXPECT_EQ(find<QLabel>(QStringLiteral("tempout"))->text(), QStringLiteral("Temp Out: 12.5 C"));
  EXPECT_EQ(window->statusBar()->findChildren<QLabel*>().size(), 14);

  EXPECT_EQ(favouriteCaptions(), (QStringList{QStringLiteral("add to Favourites"), QStringLiteral("Garden temp")}));
  EXPECT_EQ(lines("Chart"), 1);
  EXPECT_EQ(plot("Chart")->graph(0)->dataCount(), 8);  // two days of four readings
  EXPECT_EQ(picked(1), QDate(2026, 12, 18));
  EXPECT_EQ(picked(0), QDate(2026, 12, 17));
  auto* grid = find<QTableView>(QStringLiteral("ChartGrid1"));
  EXPECT_FALSE(grid->isHidden());
  EXPECT_EQ(grid->model()->rowCount(), 8);
  EXPECT_EQ(grid->model()->columnCount(), 3);

  EXPECT_TRUE(action(QStringLiteral("mnuOption_0"))->isChecked());
  EXPECT_FALSE(action(QStringLiteral("mnuOption_1"))->isChecked());
  EXPECT_FALSE(action(QStringLiteral("mnuOption_2"))->isChecked());  // the favourite is a range
  EXPECT_TRUE(find<QDateEdit>(QStringLiteral("DPick_0"))->isEnabled());
  EXPECT_TRUE(window->program().timerEnabled());
  EXPECT_EQ(tray.installed, 1);
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
}

// Appearance=dark gives the window Fusion and a dark palette, and its charts
// the palette's background and texts; a trace keeps its own colour.
TEST_F(MainWindowTest, ForcedDarkGivesADarkWindowWhoseChartsFollowItsPalette) {
  // The application outlives the test: its look goes back as it was.
  struct RestoreLook {
    QString style = QApplication::style()->name();
    QPalette palette = QApplication::palette();
    ~RestoreLook() {
      QApplication::setStyle(style);
      QApplication::setPalette(palette);
    }
  } restore;
  station();
  writeSettings(QStringLiteral("False"), dbPath);
  {
    SettingsStore seed(configPath);
    seed.write(QStringLiteral("Misc"), QStringLiteral("Appearance"), QStringLiteral("dark"));
    ASSERT_TRUE(seed.sync());
  }
  followDesktopLook = true;
  open();
  ASSERT_EQ(settings.misc().appearance, Appearance::Dark);

  EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
  const QPalette& palette = window->palette();
  EXPECT_LT(palette.color(QPalette::Window).lightness(), 80);
  EXPECT_GT(palette.color(QPalette::WindowText).lightness(), 180);
  QCustomPlot* chart = plot("Chart");
  ASSERT_EQ(chart->graphCount(), 1);
  EXPECT_EQ(chart->graph(0)->pen().color(), QColor(255, 0, 0));  // TraceColor 255
  EXPECT_EQ(chart->xAxis->tickLabelColor(), palette.color(QPalette::Text));
  EXPECT_EQ(chart->yAxis->tickLabelColor(), palette.color(QPalette::Text));
  EXPECT_EQ(chart->yAxis->basePen().color(), palette.color(QPalette::Text));
  EXPECT_EQ(chart->grab().toImage().pixelColor(2, 2), palette.color(QPalette::Base));
  // The summaries follow it too.
  find<QTabWidget>(QStringLiteral("Tabs"))->setCurrentIndex(4);
  QCustomPlot* maxMin = plot("MaxChart");
  EXPECT_EQ(maxMin->xAxis->tickLabelColor(), palette.color(QPalette::Text));
  EXPECT_EQ(maxMin->grab().toImage().pixelColor(2, 2), palette.color(QPalette::Base));
}

TEST_F(MainWindowTest, FirstRunWelcomesOnceAndFillsNothing) {
  station();
  writeSettings(QStringLiteral("True"), dbPath);
  open();
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("New Setup"));
  for (const char* combo :
       {"cboCurrSource", "cboWindSource", "cboMaxSource", "cboTestSource", "cboRainSource", "cboRecordsSource"}) {
    EXPECT_EQ(find<QComboBox>(QString::fromLatin1(combo))->count(), 0) << combo;
  }
  EXPECT_EQ(lines("Chart"), 0);
  EXPECT_EQ(find<QLabel>(QStringLiteral("tempout"))->text(), QStringLiteral("Temp Out:"));
  EXPECT_TRUE(window->program().timerEnabled());
}

TEST_F(MainWindowTest, ADatabaseThatIsGoneIsReportedAndTheWindowStillOpens) {
  writeSettings(QStringLiteral("False"), t.path(QStringLiteral("gone.db")));
  open();
  EXPECT_EQ(std::count_if(t.errors.reports.begin(), t.errors.reports.end(),
                          [](const QString& r) { return r.startsWith(QStringLiteral("Get INI Error: ")); }),
            1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(find<QComboBox>(QStringLiteral("cboCurrSource"))->count(), 0);
  EXPECT_TRUE(window->program().timerEnabled());
}

// The favourite's source was deleted after it was saved: its trace has no
// source to read, and the window carries on with the rest.
TEST_F(MainWindowTest, AFavouriteWhoseSourceIsGoneLeavesTheWindowUsable) {
  station();
  exec(QStringLiteral("DELETE FROM Sources"));
  writeSettings(QStringLiteral("False"), dbPath);
  open();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(find<QComboBox>(QStringLiteral("cboCurrSource"))->count(), 0);
  EXPECT_EQ(favouriteCaptions().size(), 2);  // "add to Favourites" and the favourite
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  for (int i = 0; i < tabs->count(); ++i) tabs->setCurrentIndex(i);
  click("cmdRefresh");
  EXPECT_TRUE(window->program().timerEnabled());
}

// Another program holds the database's write lock while Max & Mins is
// brought forward: the read gives up with the report, and the window draws
// again once the lock is gone.
TEST_F(MainWindowTest, ALockedDatabaseAtASummaryTabIsReportedAndTheTabRecovers) {
  openStation();
  t.errors.reports.clear();
  QProcess writer;
  writer.start(QStringLiteral("sqlite3"), {dbPath});
  ASSERT_TRUE(writer.waitForStarted());
  writer.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
  ASSERT_TRUE(writer.waitForReadyRead(5000));
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  tabs->setCurrentIndex(4);
  writer.write(".quit\n");
  writer.closeWriteChannel();
  ASSERT_TRUE(writer.waitForFinished(5000));
  ASSERT_EQ(t.errors.reports.size(), 1u);
  EXPECT_TRUE(t.errors.reports[0].startsWith(QStringLiteral("Read Database Error: ")))
      << t.errors.reports[0].toStdString();
  tabs->setCurrentIndex(0);
  tabs->setCurrentIndex(4);
  EXPECT_EQ(lines("MaxChart"), 2);
  EXPECT_EQ(t.errors.reports.size(), 1u);
}

// Before any reading (a first run, nothing set up) every control and every
// menu item may be used without harm.
TEST_F(MainWindowTest, EveryControlWorksBeforeTheFirstReading) {
  writeSettings(QStringLiteral("True"), QString());
  open();
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  for (int i = 0; i < tabs->count(); ++i) tabs->setCurrentIndex(i);
  for (QPushButton* button : window->findChildren<QPushButton*>()) QTest::mouseClick(button, Qt::LeftButton);
  for (QDateEdit* picker : window->findChildren<QDateEdit*>()) picker->setDate(picker->date().addDays(-3));
  find<QCheckBox>(QStringLiteral("chk"))->click();
  find<QComboBox>(QStringLiteral("cboType"))->setCurrentIndex(3);
  for (const char* name : {"mnuFile_0", "mnuFile_1", "mnuFavor_0", "mnuOption_0", "mnuOption_1", "mnuOption_2",
                           "mnuOption_5", "mnuOption_6", "mnuHelp_0", "mnuHelp_1"}) {
    action(QString::fromLatin1(name))->trigger();
  }
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(lines("Chart"), 0);
  EXPECT_EQ(dialogs.opened,
            (QStringList{QStringLiteral("diary %1").arg(t.clock.now().date().dayNumber()), QStringLiteral("trace 1"),
                         QStringLiteral("preferences"), QStringLiteral("remote"), QStringLiteral("about")}));
  // "New Setup" and "Notes"; nothing else asked or said.
  EXPECT_EQ(t.ui.messages.size(), 2u);
}

TEST_F(MainWindowTest, DateButtonsMoveTheGraphsDatesAndRedraw) {
  openStation();
  struct Case {
    const char* button;
    int fromDays;
    int toDays;
  };
  // From 17 December, To 18 December at start.
  const Case cases[] = {
      {"cmdDate_0", -1, 0}, {"cmdDate_1", 0, 0},    {"cmdDate2_1", 0, 1},
      {"cmdDate2_0", 0, 0}, {"cmdDate3_0", -1, -1}, {"cmdDate3_1", 0, 0},
  };
  for (const Case& c : cases) {
    click(c.button);
    EXPECT_EQ(picked(0), QDate(2026, 12, 17).addDays(c.fromDays)) << c.button;
    EXPECT_EQ(picked(1), QDate(2026, 12, 18).addDays(c.toDays)) << c.button;
    EXPECT_EQ(window->program().graphTo().civil().day, 18 + c.toDays) << c.button;
  }
  // A To date a day earlier leaves only the 17th's readings drawn.
  click("cmdDate3_0");
  EXPECT_EQ(plot("Chart")->graph(0)->dataCount(), 4);
  find<QDateEdit>(QStringLiteral("DPick_1"))->setDate(QDate(2026, 12, 18));
  EXPECT_EQ(plot("Chart")->graph(0)->dataCount(), 8);

  // A To date before the From date is refused once and the picker shows the
  // From date the logic put there.
  find<QDateEdit>(QStringLiteral("DPick_1"))->setDate(QDate(2026, 12, 10));
  EXPECT_EQ(messagesTitled(QStringLiteral("Nephelon")), 1u);
  EXPECT_EQ(picked(1), QDate(2026, 12, 16));
}

TEST_F(MainWindowTest, EachTabRedrawsWhatItShowsWhenBroughtForward) {
  openStation();
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  auto* type = find<QComboBox>(QStringLiteral("cboType"));
  EXPECT_TRUE(find<QPlainTextEdit>(QStringLiteral("Txt_2"))->toPlainText().isEmpty());
  EXPECT_EQ(lines("MaxChart"), 0);

  tabs->setCurrentIndex(3);
  EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("Txt_2"))->toPlainText(),
            QStringLiteral("Max: 10\nMax Time: 09:00\nDir: SW"));

  tabs->setCurrentIndex(4);
  EXPECT_EQ(type->currentIndex(), 0);
  EXPECT_EQ(lines("MaxChart"), 2);  // Max and Min
  type->setCurrentIndex(1);         // a second pair: "Clear previous" is clear
  EXPECT_EQ(lines("MaxChart"), 4);

  // Other tabs draw nothing; coming back resets the type and draws again.
  for (int other : {0, 1, 2, 6, 7}) {
    tabs->setCurrentIndex(other);
    EXPECT_EQ(lines("MaxChart"), 4) << other;
  }
  find<QCheckBox>(QStringLiteral("chk"))->setChecked(true);
  tabs->setCurrentIndex(4);
  EXPECT_EQ(type->currentIndex(), 0);
  EXPECT_EQ(lines("MaxChart"), 2);

  // The rainfall list starts on the first source, drawn when brought forward.
  tabs->setCurrentIndex(5);
  EXPECT_GT(plot("RChart")->plottableCount(), 0);
  EXPECT_EQ(window->rainSummary().chart().title.value(0),
            QStringLiteral("Rainfall for December 2026.    Total is 1.9mm"));
  click("cmdDate5_0");
  EXPECT_EQ(picked(5).month(), 11);
}

// The Records tab reads the chosen source's records when brought forward
// and at each change of its period: this year at first, then a month, a
// month without readings, every reading.
TEST_F(MainWindowTest, RecordsShowTheSourcesRecordsOfThePeriodChosen) {
  openStation();
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  auto* table = find<QTableWidget>(QStringLiteral("RecordsTable"));
  auto* period = find<QComboBox>(QStringLiteral("cboRecordsPeriod"));
  auto* year = find<QSpinBox>(QStringLiteral("spnRecordsYear"));
  auto* month = find<QComboBox>(QStringLiteral("cboRecordsMonth"));
  EXPECT_EQ(table->rowCount(), 0);
  tabs->setCurrentIndex(6);
  EXPECT_EQ(find<QComboBox>(QStringLiteral("cboRecordsSource"))->currentText(), QStringLiteral("Garden"));
  EXPECT_EQ(period->currentText(), QStringLiteral("Year"));
  EXPECT_EQ(year->value(), 2026);
  EXPECT_TRUE(year->isEnabled());
  EXPECT_FALSE(month->isEnabled());
  EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);

  // Record -> value and when, as the table shows them.
  const auto shown = [table](const char* name) {
    for (int row = 0; row < table->rowCount(); ++row) {
      if (table->item(row, 0)->text() == QLatin1String(name))
        return table->item(row, 1)->text() + u' ' + table->item(row, 2)->text();
    }
    return QStringLiteral("no row");
  };
  struct Case {
    const char* record;
    const char* shown;
  };
  // Readings at 00, 03, 06 and 09 on 17 and 18 December: the temperature
  // 5 + the hour, the wind the hour + 1, the rain counter 100 + the day +
  // a tenth of the hour.
  const Case december[] = {
      {"Highest Temperature Out", "14 2026-12-17 09:00"},
      {"Lowest Temperature Out", "5 2026-12-17 00:00"},
      {"Highest Windspeed", "10 2026-12-17 09:00"},
      {"Lowest Windchill", "- -"},
      {"Most rain in a day", "1 2026-12-18"},
  };
  const auto expectShown = [&](const char* what) {
    for (const Case& c : december) EXPECT_EQ(shown(c.record), QString::fromLatin1(c.shown)) << what << ": " << c.record;
  };
  ASSERT_GT(table->rowCount(), 0);
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Highest Temperature Out"));
  expectShown("this year");

  period->setCurrentIndex(2);  // Month: this one at first
  EXPECT_TRUE(month->isEnabled());
  EXPECT_EQ(month->currentText(), QStringLiteral("December"));
  expectShown("December");
  month->setCurrentIndex(10);
  EXPECT_EQ(shown("Highest Temperature Out"), QStringLiteral("- -"));
  EXPECT_EQ(window->recordsSummary().period(), RecordsPeriod::ofMonth(2026, 11));

  period->setCurrentIndex(0);  // every reading
  EXPECT_FALSE(year->isEnabled());
  EXPECT_FALSE(month->isEnabled());
  expectShown("every reading");
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
}

// The Records tab's report pane follows the period (the year's report, the
// month's, a note for every reading) on the bases of [Reports], whole lines
// side by side with the table at the window's first size; Save As… writes
// the text shown, and a write that fails is told in a box. Tab goes from the
// source to the Save As… button in the order the controls are read.
TEST_F(MainWindowTest, TheRecordsReportFollowsThePeriodAndSavesAsText) {
  station();
  writeSettings(QStringLiteral("False"), dbPath);
  {
    SettingsStore reports(configPath);
    reports.write(QStringLiteral("Reports"), QStringLiteral("HeatBase"), QStringLiteral("15"));
    ASSERT_TRUE(reports.sync());
  }
  windowSize = QSize(1024, 640);  // the form's
  open();
  find<QTabWidget>(QStringLiteral("Tabs"))->setCurrentIndex(6);
  auto* pane = find<QPlainTextEdit>(QStringLiteral("RecordsReport"));
  auto* save = find<QPushButton>(QStringLiteral("cmdRecordsSaveReport"));
  auto* period = find<QComboBox>(QStringLiteral("cboRecordsPeriod"));
  EXPECT_TRUE(pane->isReadOnly());
  EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::NoWrap);

  const DegreeDayBases bases{15, DegreeDayBases::kDefault};
  const auto report = [&](std::optional<int> month) {
    auto db = Database::open(dbPath);
    if (!db) return db.error();
    auto text = month ? monthReport(db.value(), 1, QStringLiteral("Garden"), 2026, *month, bases)
                      : yearReport(db.value(), 1, QStringLiteral("Garden"), 2026, bases);
    return text ? text.value() : text.error();
  };
  EXPECT_EQ(pane->toPlainText(), report(std::nullopt));
  EXPECT_TRUE(save->isEnabled());
  period->setCurrentIndex(2);  // this month
  const QString december = report(12);
  EXPECT_EQ(pane->toPlainText(), december);
  // 17 December by hand: 5, 8, 11 and 14 degrees at 00, 03, 06 and 09,
  // 15 - 9.5 heating degrees.
  const QRegularExpression day17(QStringLiteral("\n +17 +9\\.5 +14\\.0 +09:00 +5\\.0 +00:00 +5\\.5 +0\\.0 [^\n]*"));
  const QString line = day17.match(december).captured().mid(1);
  ASSERT_FALSE(line.isEmpty()) << december.toStdString();
  QApplication::processEvents();
  EXPECT_GE(pane->viewport()->width(), pane->fontMetrics().horizontalAdvance(line)) << line.toStdString();

  dialogs.reportFile = t.path(QStringLiteral("report.txt"));
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(dialogs.opened.value(dialogs.opened.size() - 1), QStringLiteral("report climate-report-2026-12.txt"));
  QFile saved(dialogs.reportFile);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(saved.readAll()), december);
  dialogs.reportFile = t.path(QStringLiteral("missing/report.txt"));
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(messagesTitled(QStringLiteral("Save As")), 1u);

  QApplication::setActiveWindow(window.get());
  find<QComboBox>(QStringLiteral("cboRecordsSource"))->setFocus();
  QStringList order;
  for (int step = 0; step < 6; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order, (QStringList{"cboRecordsPeriod", "spnRecordsYear", "cboRecordsMonth", "RecordsTable",
                                "RecordsReport", "cmdRecordsSaveReport"}));

  period->setCurrentIndex(0);  // every reading
  EXPECT_EQ(pane->toPlainText(), QStringLiteral("Choose a year or a month for its climate report."));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
}

// A database made before the daily summary gets it at the first max and
// min drawing, with its progress in a dialog that goes when it is done.
TEST_F(MainWindowTest, MaxAndMinsMakesAMissingDailySummaryShowingItsProgress) {
  station();
  for (const char* drop :
       {"DROP TRIGGER HistoryDaysOnInsert", "DROP TRIGGER HistoryDaysOnUpdate", "DROP TRIGGER HistoryDaysOnDelete",
        "DROP TABLE HistoryDays", "DROP TABLE HistoryDaysStale"}) {
    exec(QString::fromLatin1(drop));
  }
  writeSettings(QStringLiteral("False"), dbPath);
  open();
  find<QTabWidget>(QStringLiteral("Tabs"))->setCurrentIndex(4);
  EXPECT_EQ(lines("MaxChart"), 2);
  auto db = Database::open(dbPath);
  ASSERT_TRUE(db.ok());
  const Result<bool> has = hasHistoryDays(db.value());
  ASSERT_TRUE(has.ok());
  EXPECT_TRUE(has.value());
  auto* progress = window->findChild<QProgressDialog*>();
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(progress->isVisible());
}

TEST_F(MainWindowTest, ChartsFollowTheWindowAndATinyWindowComesBack) {
  openStation();
  const QSize before = plot("Chart")->size();
  window->resize(1200, 800);
  QApplication::processEvents();
  const QSize bigger = plot("Chart")->size();
  EXPECT_GT(bigger.width(), before.width() + 250);
  EXPECT_GT(bigger.height(), before.height() + 150);
  EXPECT_EQ(window->graph().chart().width, bigger.width());

  window->showMinimized();
  QApplication::processEvents();
  EXPECT_EQ(plot("Chart")->size(), bigger);
  window->showNormal();

  window->resize(10, 10);
  QApplication::processEvents();
  window->resize(1200, 800);
  QApplication::processEvents();
  EXPECT_EQ(plot("Chart")->size(), bigger);
  EXPECT_EQ(lines("Chart"), 1);
}

TEST_F(MainWindowTest, RestingOnAPointShowsItsValue) {
  openStation();
  QCustomPlot* chart = plot("Chart");
  // The reading of 18 December 03:00 (8 degrees) lies at X = 27.
  const QPoint onPoint(static_cast<int>(chart->xAxis->coordToPixel(27)),
                       static_cast<int>(chart->yAxis->coordToPixel(8)));
  QTest::mouseMove(chart, onPoint);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Garden: Temperature Out, 18-Dec 03:00, 8"));
  QTest::mouseMove(chart, onPoint + QPoint(0, 40));
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 1000));
}

// The wheel zooms the time axis about the mouse (Ctrl: the value axis),
// dragging pans, and a double click, Home or a new drawing returns to the
// range drawn.
TEST_F(MainWindowTest, TheHistoryChartZoomsAndPans) {
  openStation();
  QCustomPlot* chart = plot("Chart");
  const QCPRange drawnX = chart->xAxis->range();
  const QCPRange drawnY = chart->yAxis->range();
  const auto wheel = [chart](double x, Qt::KeyboardModifiers modifiers) {
    const QPointF at(chart->xAxis->coordToPixel(x), chart->yAxis->coordToPixel(chart->yAxis->range().center()));
    QWheelEvent event(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(chart, &event);
  };
  // Closer about X = 30: that point keeps its place, the range narrows.
  const double pixelOf30 = chart->xAxis->coordToPixel(30);
  wheel(30, Qt::NoModifier);
  EXPECT_LT(chart->xAxis->range().size(), drawnX.size() * 0.9);
  EXPECT_NEAR(chart->xAxis->coordToPixel(30), pixelOf30, 1.0);
  EXPECT_EQ(chart->yAxis->range(), drawnY);
  wheel(30, Qt::ControlModifier);
  EXPECT_LT(chart->yAxis->range().size(), drawnY.size() * 0.9);

  // Dragging 100 pixels to the right shows what lay to the left.
  const QCPRange beforeDrag = chart->xAxis->range();
  const QPoint from(chart->width() / 2, chart->height() / 2);
  QTest::mousePress(chart, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(100, 0)),
                   chart->mapToGlobal(QPointF(from + QPoint(100, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(chart, &move);
  QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, from + QPoint(100, 0));
  EXPECT_LT(chart->xAxis->range().lower, beforeDrag.lower);
  EXPECT_NEAR(chart->xAxis->range().size(), beforeDrag.size(), 1e-9);

  QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, from);
  EXPECT_EQ(chart->xAxis->range(), drawnX);
  EXPECT_EQ(chart->yAxis->range(), drawnY);

  wheel(30, Qt::NoModifier);
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Home);
  EXPECT_EQ(chart->xAxis->range(), drawnX);

  // A new drawing (a day on) is the range to return to.
  wheel(30, Qt::NoModifier);
  click("cmdDate_0");
  const QCPRange redrawn = chart->xAxis->range();
  EXPECT_NE(redrawn, drawnX);
  wheel(30, Qt::NoModifier);
  QTest::keyClick(chart, Qt::Key_Home);
  EXPECT_EQ(chart->xAxis->range(), redrawn);
}

// Every chart's picture can be saved as PNG, SVG or PDF and copied.
TEST_F(MainWindowTest, EveryChartSavesAndCopiesItsPicture) {
  openStation();
  for (const char* name : {"Chart", "WChart", "MaxChart", "RChart"}) {
    SCOPED_TRACE(name);
    QCustomPlot* chart = plot(name);
    chart->resize(500, 300);
    auto* menu = chart->findChild<ChartMenu*>();
    ASSERT_NE(menu, nullptr);
    struct Case {
      const char* file;
      const char* written;
      QByteArray start;
    };
    const Case cases[] = {{"picture.png", "picture.png", "\x89PNG"},
                          {"picture.svg", "picture.svg", "<?xml"},
                          {"picture.pdf", "picture.pdf", "%PDF"},
                          {"picture", "picture.png", "\x89PNG"}};
    for (const Case& c : cases) {
      const QString base = t.path(QString::fromLatin1(name) + QStringLiteral("-"));
      menu->setAskForFile([&](QWidget*) { return base + QString::fromLatin1(c.file); });
      menu->saveWithDialog();
      QFile written(base + QString::fromLatin1(c.written));
      ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.file;
      EXPECT_TRUE(written.read(c.start.size()) == c.start) << c.file;
      EXPECT_GT(written.size(), 200) << c.file;
    }
    QApplication::clipboard()->clear();
    menu->copyPicture();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(500, 300));
  }
}

// Ctrl+C in History Data copies the selected cells as tab-separated text,
// a gap in the selection left as an empty cell.
TEST_F(MainWindowTest, CopyInHistoryDataGivesTheSelectedCellsAsTabSeparatedText) {
  openStation();
  find<QTabWidget>(QStringLiteral("Tabs"))->setCurrentWidget(find<QWidget>(QStringLiteral("tabHistoryData")));
  auto* grid = find<QTableView>(QStringLiteral("ChartGrid1"));
  QItemSelectionModel* selection = grid->selectionModel();
  const auto cell = [grid](int row, int column) { return grid->model()->index(row, column); };
  selection->select(QItemSelection(cell(0, 1), cell(1, 2)), QItemSelectionModel::Select);
  selection->select(cell(3, 2), QItemSelectionModel::Select);
  grid->setFocus();
  QApplication::clipboard()->clear();
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  const auto text = [&](int row, int column) { return cell(row, column).data().toString(); };
  EXPECT_EQ(QApplication::clipboard()->text(),
            text(0, 1) + "\t" + text(0, 2) + "\n" + text(1, 1) + "\t" + text(1, 2) + "\n\t\n\t" + text(3, 2) + "\n");
  EXPECT_EQ(text(0, 2), QStringLiteral("5"));  // the first reading's temperature
}

// Beside the tabs the window says when the cycle logged and is next due,
// and that it is paused while the tray's Pause is ticked.
TEST_F(MainWindowTest, TheWindowShowsTheCycleState) {
  openStation();
  auto* state = find<QLabel>(QStringLiteral("CycleState"));
  EXPECT_TRUE(state->isVisible());
  EXPECT_EQ(state->text(), cycleStatusText(window->program().cycleStatus()));
  EXPECT_TRUE(state->text().startsWith(QStringLiteral("Not logged yet, next "))) << state->text().toStdString();
  window->togglePause();
  EXPECT_TRUE(state->text().startsWith(QStringLiteral("Paused"))) << state->text().toStdString();
  EXPECT_TRUE(tray.tip.endsWith(QStringLiteral("paused"))) << tray.tip.toStdString();
  window->togglePause();
  EXPECT_TRUE(state->text().startsWith(QStringLiteral("Not logged yet, next "))) << state->text().toStdString();
}

// History Data's "Save as CSV…" writes every point: its series, the time
// it is drawn at and its value.
TEST_F(MainWindowTest, SaveAsCsvWritesEveryPointWithItsTime) {
  openStation();
  dialogs.csvFile = t.path(QStringLiteral("points.csv"));
  auto* grid = find<QTableView>(QStringLiteral("ChartGrid1"));
  QAction* save = nullptr;
  for (QAction* a : grid->actions()) {
    if (a->objectName() == QLatin1String("mnuSaveCsv")) save = a;
  }
  ASSERT_NE(save, nullptr);
  save->trigger();
  QFile csv(dialogs.csvFile);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
  // The favourite shows 17 and 18 December: four readings a day.
  ASSERT_EQ(lines.size(), 9) << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Series,Time,Value"));
  EXPECT_EQ(lines[1], QStringLiteral("Garden: Temperature Out,2026-12-17T00:00:00,5"));
  EXPECT_EQ(lines[6], QStringLiteral("Garden: Temperature Out,2026-12-18T03:00:00,8"));
}

// The Rainfall tab opens on the first source with its month drawn, and
// every day of a month is labelled, with readings or without.
TEST_F(MainWindowTest, RainfallOpensOnTheFirstSourceAndLabelsEveryDay) {
  openStation();
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  tabs->setCurrentWidget(find<QWidget>(QStringLiteral("tabRainfall")));
  QCustomPlot* chart = plot("RChart");
  EXPECT_GT(chart->plottableCount(), 0);
  const auto labels = [chart] {
    auto ticker = chart->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    return ticker ? QStringList(ticker->ticks().values()) : QStringList();
  };
  QStringList days;
  for (int day = 1; day <= 31; ++day) days << QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(labels(), days);
  // A month without a reading, and a shorter one.
  for (int step = 0; step < 2; ++step) click("cmdDate5_1");
  EXPECT_EQ(labels(), days.mid(0, 28));  // February 2027
}

// Favourites > Manage… renames and deletes favourites; the menu follows,
// a name another favourite has is refused, and the preferences' export
// list, read again when they open, shows the favourites as they are now.
TEST_F(MainWindowTest, ManageFavouritesRenamesAndDeletesAndTheListsFollow) {
  openStation();
  ASSERT_EQ(window->graph().addFavouriteNamed(QStringLiteral("Added now")) > 0, true);
  preferences->setVisible(true);
  QStringList exported;
  for (const auto& e : preferences->exports().entries()) exported << e.name;
  EXPECT_EQ(exported, (QStringList{"Garden temp", "Added now"}));
  preferences->setVisible(false);

  ManageFavouritesDialog dialog(window->graph(), window.get());
  auto* list = namedChild<QListWidget>(dialog, QStringLiteral("lstFavourites"));
  ASSERT_EQ(list->count(), 2);
  list->setCurrentRow(0);
  dialog.setAskForName([](QWidget*, const QString&) { return std::optional<QString>(QStringLiteral("Added now")); });
  dialog.renameChosen();
  EXPECT_EQ(messagesTitled(QStringLiteral("Favourite Exists")), 1U);
  dialog.setAskForName([](QWidget*, const QString&) { return std::optional<QString>(QStringLiteral("Garden week")); });
  dialog.renameChosen();
  EXPECT_EQ(favouriteCaptions(), (QStringList{"add to Favourites", "Garden week", "Added now"}));
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Garden week"));

  list->setCurrentRow(1);
  dialog.setConfirm([](QWidget*, const QString&) { return false; });
  dialog.deleteChosen();
  EXPECT_EQ(list->count(), 2);
  dialog.setConfirm([](QWidget*, const QString&) { return true; });
  dialog.deleteChosen();
  EXPECT_EQ(favouriteCaptions(), (QStringList{"add to Favourites", "Garden week"}));
  preferences->setVisible(true);
  ASSERT_EQ(preferences->exports().entries().size(), 1U);
  EXPECT_EQ(preferences->exports().entries()[0].name, QStringLiteral("Garden week"));
}

TEST_F(MainWindowTest, AddToFavouritesRefusesANameThatExists) {
  openStation();
  t.ui.nextInput = QStringLiteral("Garden temp");
  action(QStringLiteral("mnuFavor_0"))->trigger();
  EXPECT_EQ(messagesTitled(QStringLiteral("Favourite Exists")), 1u);
  EXPECT_EQ(favouriteCaptions().size(), 2);

  t.ui.nextInput = QStringLiteral("Garden again");
  action(QStringLiteral("mnuFavor_0"))->trigger();
  EXPECT_EQ(favouriteCaptions().back(), QStringLiteral("Garden again"));
  EXPECT_EQ(find<QAction>(QStringLiteral("mnuFavor_3"))->text(), QStringLiteral("Garden again"));

  // Choosing an entry loads it and redraws.
  action(QStringLiteral("mnuFile_1"))->trigger();
  EXPECT_EQ(lines("Chart"), 0);
  action(QStringLiteral("mnuFavor_3"))->trigger();
  EXPECT_EQ(lines("Chart"), 1);
}

TEST_F(MainWindowTest, TraceAndGraphOptionItems) {
  openStation();
  dialogs.trace = TraceChoice{1, QStringLiteral("Garden"), 5, QStringLiteral("Windspeed"), 0xFF0000, false, 0};
  action(QStringLiteral("mnuFile_0"))->trigger();
  EXPECT_EQ(dialogs.opened.back(), QStringLiteral("trace 2"));
  EXPECT_EQ(lines("Chart"), 2);
  dialogs.trace.reset();
  action(QStringLiteral("mnuFile_0"))->trigger();
  EXPECT_EQ(lines("Chart"), 2);
  action(QStringLiteral("mnuFile_1"))->trigger();
  EXPECT_EQ(lines("Chart"), 0);
  action(QStringLiteral("mnuFavor_2"))->trigger();
  ASSERT_EQ(lines("Chart"), 1);

  action(QStringLiteral("mnuOption_0"))->trigger();
  EXPECT_FALSE(action(QStringLiteral("mnuOption_0"))->isChecked());
  EXPECT_FALSE(plot("Chart")->legend->visible());
  action(QStringLiteral("mnuOption_0"))->trigger();
  EXPECT_TRUE(plot("Chart")->legend->visible());

  action(QStringLiteral("mnuOption_1"))->trigger();
  EXPECT_TRUE(window->graph().showStability());
  EXPECT_TRUE(action(QStringLiteral("mnuOption_1"))->isChecked());

  action(QStringLiteral("mnuOption_2"))->trigger();  // single day: the 18th alone
  EXPECT_TRUE(action(QStringLiteral("mnuOption_2"))->isChecked());
  EXPECT_FALSE(find<QDateEdit>(QStringLiteral("DPick_0"))->isEnabled());
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("cmdDate_0"))->isEnabled());
  EXPECT_EQ(plot("Chart")->graph(0)->dataCount(), 4);
}

TEST_F(MainWindowTest, PreferencesAndRemoteRunWithTheCycleStopped) {
  openStation();
  // The dialog changes the screen colours; the graph takes them afterwards.
  dialogs.duringPreferences = [this] {
    preferences->editSettings([](Settings& s) { s.colour().screenBack = 0x00FF00; });
  };
  action(QStringLiteral("mnuOption_5"))->trigger();
  EXPECT_FALSE(dialogs.timerRanDuringDialog);
  EXPECT_TRUE(window->program().timerEnabled());
  EXPECT_EQ(window->graph().chart().panelColour, 0x00FF00);
  EXPECT_EQ(window->program().sources().size(), 1u);  // loaded again

  dialogs.timerRanDuringDialog = true;
  action(QStringLiteral("mnuOption_6"))->trigger();
  EXPECT_FALSE(dialogs.timerRanDuringDialog);
  EXPECT_TRUE(window->program().timerEnabled());
  EXPECT_EQ(dialogs.opened, (QStringList{QStringLiteral("preferences"), QStringLiteral("remote")}));
}

TEST_F(MainWindowTest, PrintPreviewShowsTheHistoryChart) {
  openStation();
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    shown = preview != nullptr && preview->objectName() == QLatin1String("TeePreviewer1");
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  action(QStringLiteral("mnuOption_4"))->trigger();
  EXPECT_TRUE(shown);
}

TEST_F(MainWindowTest, NotesNamesTheHelpAddressSetting) {
  openStation(QStringLiteral("help@example.org"));
  action(QStringLiteral("mnuHelp_0"))->trigger();
  ASSERT_EQ(t.ui.messages.size(), 1u);
  EXPECT_EQ(t.ui.messages[0].title, QStringLiteral("Nephelon"));
  EXPECT_EQ(t.ui.messages[0].icon, MessageIcon::None);
  EXPECT_TRUE(t.ui.messages[0].text.contains(QStringLiteral("help@example.org")));
  action(QStringLiteral("mnuHelp_1"))->trigger();
  EXPECT_EQ(dialogs.opened, QStringList{QStringLiteral("about")});
}

TEST_F(MainWindowTest, ExitAndTheCloseBoxShutDownOnce) {
  openStation();
  QSignalSpy closed(window.get(), &MainWindow::closed);
  window->togglePause();
  EXPECT_FALSE(window->program().timerEnabled());
  window->togglePause();
  EXPECT_TRUE(window->program().timerEnabled());

  action(QStringLiteral("mnuExit"))->trigger();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(tray.removed, 1);
  EXPECT_FALSE(window->program().timerEnabled());

  // Shown again from the tray and closed by its box: no second shutdown.
  window->showAndRaise();
  EXPECT_TRUE(window->isVisible());
  window->close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(tray.removed, 1);
}

// The letter after a single "&" of a text, or none.
QChar mnemonicOf(const QString& text) {
  static const QRegularExpression mark(QStringLiteral("(?:^|[^&])&([^&])"));
  const auto m = mark.match(text);
  return m.hasMatch() ? m.captured(1).at(0).toLower() : QChar();
}

// Alt and a letter reach every menu and every lettered button of a tab;
// within a menu, and among a tab's buttons and the menu bar, no letter is
// used twice.
TEST_F(MainWindowTest, MenusAndButtonsHaveMnemonicsOfTheirOwn) {
  openStation();
  QMenuBar* bar = window->menuBar();
  QString barLetters;
  for (QAction* top : bar->actions()) {
    const QChar letter = mnemonicOf(top->text());
    EXPECT_FALSE(letter.isNull()) << top->text().toStdString();
    EXPECT_FALSE(barLetters.contains(letter)) << top->text().toStdString();
    barLetters += letter;
    if (QMenu* menu = top->menu()) {
      QString letters;
      for (QAction* item : menu->actions()) {
        // The favourites' entries are the user's captions.
        if (item->isSeparator() || favouriteCaptions().contains(item->text())) continue;
        const QChar itemLetter = mnemonicOf(item->text());
        EXPECT_FALSE(itemLetter.isNull()) << item->text().toStdString();
        EXPECT_FALSE(letters.contains(itemLetter)) << item->text().toStdString();
        letters += itemLetter;
      }
    }
  }
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  static const QRegularExpression lettered(QStringLiteral("[A-Za-z]"));
  for (int i = 0; i < tabs->count(); ++i) {
    QString letters = barLetters;
    for (QAbstractButton* button : tabs->widget(i)->findChildren<QAbstractButton*>()) {
      if (!button->text().contains(lettered)) continue;
      const QChar letter = mnemonicOf(button->text());
      EXPECT_FALSE(letter.isNull()) << button->objectName().toStdString();
      EXPECT_FALSE(letters.contains(letter)) << button->objectName().toStdString();
      letters += letter;
    }
  }

  // Alt+T opens Traces.
  QApplication::setActiveWindow(window.get());
  QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 1000));
  EXPECT_EQ(QApplication::activePopupWidget(), find<QMenu>(QStringLiteral("mnuFiles")));
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// The tab keys step through the tabs from wherever the focus is in a page.
TEST_F(MainWindowTest, ControlTabAndControlPageKeysChangeTabsFromInsideAPage) {
  openStation();
  QApplication::setActiveWindow(window.get());
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  struct Case {
    int from;
    const char* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int to;
  };
  const Case cases[] = {
      {0, "DPick_0", Qt::Key_Tab, Qt::ControlModifier, 1},
      {1, "ChartGrid1", Qt::Key_Tab, Qt::ControlModifier, 2},
      {3, "Txt_2", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
      {4, "cboType", Qt::Key_PageDown, Qt::ControlModifier, 5},
      {5, "DPick_5", Qt::Key_PageUp, Qt::ControlModifier, 4},
      {6, "RecordsTable", Qt::Key_PageDown, Qt::ControlModifier, 7},
      {6, "RecordsReport", Qt::Key_PageUp, Qt::ControlModifier, 5},
      {7, "cmdTest_0", Qt::Key_Tab, Qt::ControlModifier, 0},
      {0, "cmdRefresh", Qt::Key_PageUp, Qt::ControlModifier, 7},
  };
  for (const Case& c : cases) {
    tabs->setCurrentIndex(c.from);
    auto* focus = find<QWidget>(QString::fromLatin1(c.focus));
    focus->setFocus();
    QTest::keyClick(focus, c.key, c.modifiers);
    EXPECT_EQ(tabs->currentIndex(), c.to) << c.focus;
  }
}

// F5 refreshes the graph, Ctrl+P previews it, Ctrl+, opens the preferences
// and Ctrl+Q ends the program, from any tab.
TEST_F(MainWindowTest, ShortcutKeysReachTheirCommands) {
  openStation();
  QApplication::setActiveWindow(window.get());
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  tabs->setCurrentIndex(2);
  QSignalSpy drawn(&window->graph(), &HistoryGraph::chartChanged);
  QTest::keyClick(window.get(), Qt::Key_F5);
  EXPECT_GE(drawn.count(), 1);

  bool previewed = false;
  QTimer::singleShot(0, [&] {
    previewed = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget()) != nullptr;
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(previewed);
  QApplication::setActiveWindow(window.get());  // back from the preview

  QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(dialogs.opened, QStringList{QStringLiteral("preferences")});

  QSignalSpy closed(window.get(), &MainWindow::closed);
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(closed.count(), 1);
}

// The Options menu's separator is a plain line, with no text drawn beside it.
TEST_F(MainWindowTest, TheOptionsSeparatorHasNoText) {
  openStation();
  QAction* separator = action(QStringLiteral("mnuOption_3"));
  EXPECT_TRUE(separator->isSeparator());
  EXPECT_TRUE(separator->text().isEmpty()) << separator->text().toStdString();
}

// The words of a PDF file with their text heights in points, by pdftotext -bbox.
std::vector<std::pair<QString, double>> pdfWords(const QString& pdf) {
  QProcess tool;
  tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return {};
  const QString html = QString::fromUtf8(tool.readAllStandardOutput());
  static const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re"));
  std::vector<std::pair<QString, double>> words;
  for (auto m = word.globalMatch(html); m.hasNext();) {
    const auto w = m.next();
    // The box's short side: a word's height, written across or turned.
    const double width = w.captured(3).toDouble() - w.captured(1).toDouble();
    const double height = w.captured(4).toDouble() - w.captured(2).toDouble();
    words.emplace_back(w.captured(5), std::min(width, height));
  }
  return words;
}

// Printed (as the preview prints) to a PDF, the chart keeps its texts at
// their point sizes: the axes' tick labels are there and of a text's height.
TEST_F(MainWindowTest, PrintingTheChartKeepsItsTextsAtTheirPointSizes) {
  openStation();
  const QString pdf = t.path(QStringLiteral("chart.pdf"));
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageOrientation(QPageLayout::Landscape);
    window->printChart(printer);
  }
  const auto words = pdfWords(pdf);
  ASSERT_FALSE(words.empty());
  for (const auto& [text, height] : words) {
    EXPECT_GE(height, 4.0) << text.toStdString();
    EXPECT_LE(height, 20.0) << text.toStdString();
  }
  QCustomPlot* chart = plot("Chart");
  QStringList ticks = chart->yAxis->tickVectorLabels().toList();
  ticks << chart->xAxis->tickVectorLabels().toList();
  ASSERT_FALSE(ticks.isEmpty());
  for (const QString& tick : ticks) {
    for (const QString& part : tick.split(u' ', Qt::SkipEmptyParts)) {  // the PDF's words
      EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const auto& w) { return w.first == part; }))
          << tick.toStdString();
    }
  }
}

TEST_F(MainWindowTest, StatusBarPanelsShowWholeAtTheFirstSizeAndElideWhenNarrower) {
  windowSize = QSize(1024, 640);  // the form's first size
  openStation();                  // the readings' texts come after the window is shown
  QApplication::processEvents();
  std::vector<QLabel*> panels;
  for (QLabel* label : window->statusBar()->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) panels.push_back(label);
  }
  ASSERT_EQ(panels.size(), 7u);
  for (QLabel* label : panels) {
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
        << label->text().toStdString();
    EXPECT_TRUE(label->toolTip().isEmpty()) << label->text().toStdString();
  }
  window->resize(window->minimumSizeHint().width(), 560);
  QApplication::processEvents();
  int elided = 0;
  for (QLabel* label : panels) {
    auto* panel = qobject_cast<ElidedLabel*>(label);
    ASSERT_NE(panel, nullptr) << label->text().toStdString();
    const QString shown = panel->shownText();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width()) << shown.toStdString();
    if (shown == label->text()) continue;
    ++elided;
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_EQ(label->toolTip(), label->text());
  }
  EXPECT_GT(elided, 0);
}

// Every control of every tab, and the status bar, can be reached in a window
// of 800 x 500: inside the window, or inside a scroll area that scrolls to it.
TEST_F(MainWindowTest, EveryControlIsReachableInASmallWindow) {
  openStation();
  {
    // A new window's first size fits its screen (the offscreen one is 800 x 600).
    MainWindow fresh(t.env, settings, preferences->exports(), tray, dialogs);
    const QSize screen = fresh.screen()->availableGeometry().size();
    EXPECT_EQ(fresh.size().boundedTo(screen), fresh.size());
  }
  window->resize(800, 500);
  QApplication::processEvents();
  ASSERT_EQ(window->size(), QSize(800, 500));
  auto* tabs = find<QTabWidget>(QStringLiteral("Tabs"));
  const auto reachable = [this](QWidget* w) {
    const QRect inWindow(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    if (window->rect().contains(inWindow)) return true;
    for (QWidget* up = w->parentWidget(); up != nullptr; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(up)) {
        const QRect viewport(area->viewport()->mapTo(window.get(), QPoint(0, 0)), area->viewport()->size());
        return window->rect().contains(viewport) && area->widget()->isAncestorOf(w) &&
               w->width() <= area->viewport()->width() + area->horizontalScrollBar()->maximum() + 1;
      }
    }
    return false;
  };
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    for (QWidget* w : tabs->widget(i)->findChildren<QWidget*>()) {
      if (!w->isVisible() || (w->focusPolicy() == Qt::NoFocus && qobject_cast<QLabel*>(w) == nullptr)) continue;
      if (qobject_cast<QScrollBar*>(w) != nullptr || qobject_cast<QAbstractScrollArea*>(w->parentWidget())) {
        continue;  // a scroll area's own parts
      }
      EXPECT_TRUE(reachable(w)) << tabs->tabText(i).toStdString() << ": " << w->objectName().toStdString() << " at "
                                << w->mapTo(window.get(), QPoint(0, 0)).x() << ","
                                << w->mapTo(window.get(), QPoint(0, 0)).y() << " " << w->width() << "x" << w->height();
    }
  }
  EXPECT_TRUE(reachable(window->statusBar()));
  for (QWidget* w : window->statusBar()->findChildren<QWidget*>()) {
    if (w->isVisible()) {
      EXPECT_TRUE(reachable(w)) << w->objectName().toStdString();
    }
  }
}

// With [Units] chosen the window converts what a person reads: a stored 0 °C
// is 32 °F on the current panel and the status bar, the history graph's
// axis, points and grid are in °F, and the pressure in inHg.
TEST_F(MainWindowTest, ValuesAreShownInTheUnitsChosen) {
  station();
  sim::StationSample s;
  s.epochSeconds = at(2026, 12, 18, 11, 50).toQDateTime().toSecsSinceEpoch();
  s.temperatureOut = 0;
  s.windSpeedKnots = 10;
  s.pressure = 1013.2;
  ASSERT_TRUE(sim::AtomicFile::write(t.path(QStringLiteral("currdat.lst")), sim::SectionedFileWriter::render(s)).ok());
  writeSettings(QStringLiteral("False"), dbPath);
  {
    SettingsStore units(configPath);
    units.write(QStringLiteral("Units"), QStringLiteral("Temperature"), QStringLiteral("F"));
    units.write(QStringLiteral("Units"), QStringLiteral("Pressure"), QStringLiteral("inHg"));
    units.write(QStringLiteral("Units"), QStringLiteral("Wind"), QStringLiteral("km/h"));
    ASSERT_TRUE(units.sync());
  }
  open();

  EXPECT_EQ(find<QLabel>(QStringLiteral("lblCur_1"))->text(), QStringLiteral("32 °F"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("lblCur_0"))->text(), QStringLiteral("29.92 inHg"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("lblCur_5"))->text(), QStringLiteral("18.5 km/h"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("tempout"))->text(), QStringLiteral("Temp Out: 32 °F"));
  EXPECT_EQ(tray.tip, QStringLiteral("Nephelon: 32 °F"));

  QCustomPlot* chart = plot("Chart");
  EXPECT_EQ(chart->yAxis->label(), QStringLiteral("°F"));
  ASSERT_EQ(chart->graph(0)->dataCount(), 8);
  EXPECT_DOUBLE_EQ(chart->graph(0)->data()->at(0)->value, 41);  // 5 °C stored
  // The band 0 .. 45 °C, the default, in °F.
  EXPECT_DOUBLE_EQ(chart->yAxis->range().lower, 32);
  EXPECT_DOUBLE_EQ(chart->yAxis->range().upper, 113);
  auto* grid = find<QTableView>(QStringLiteral("ChartGrid1"));
  EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Garden: Temperature Out (°F)"));
  EXPECT_EQ(grid->model()->index(0, 2).data().toString(), QStringLiteral("41"));
  EXPECT_TRUE(t.errors.reports.empty()) << t.errors.reports.front().toStdString();
}

}  // namespace
}  // namespace nephelon::testing
