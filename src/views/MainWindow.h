#pragma once
// The main window `Main`: the eight tabs, the menus and the status bar over
// the program's logic. The window owns the logic objects it shows (Main,
// the history graph, the three summaries, the records) and does nothing of its own but
// lay them out, show their state and forward its events to them; what they
// change is shown when their signals say so.
//
// Whoever builds it passes the Env (whose user interface shows the boxes),
// the settings in force, the favourites' picture exports, the tray icon and
// the dialogs. startUp() runs the
// program's start-up; closing the window by any way (close box, Exit, the
// tray's Exit) shuts the program down once and emits closed().

#include "app/Main.h"
#include "graph/HistoryGraph.h"
#include "app/MainGraphHost.h"
#include "graph/MaxMinSummary.h"
#include "graph/RainSummary.h"
#include "graph/RecordsSummary.h"
#include "graph/WindSummary.h"
#include "render/ChartPalette.h"
#include "render/ChartPictureFile.h"

#include <QMainWindow>
#include <array>
#include <memory>

class QAction;
class QComboBox;
class QCustomPlot;
class QDateEdit;
class QLabel;
class QPrinter;
class QProgressDialog;

namespace Ui {
class MainWindow;
}

namespace nephelon {

class ElidedLabel;
class SeriesTableModel;
class WindowDialogs;

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // helpAddress: where "Notes" sends people for help; empty points to the
  // installed README.
  MainWindow(const Env& env, const Settings& settings, const FavouriteExports& exports, TrayIcon& tray,
             WindowDialogs& dialogs, QString helpAddress = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The program's start-up, then everything it set shown.
  void startUp();

  // The charts' background, frame, grid and texts in the window's palette
  // (a dark one) instead of the [Colour] screen colours; every chart is
  // drawn again, and again whenever the palette changes. Series keep their
  // colours.
  void setChartsFollowPalette(bool follow);

  [[nodiscard]] Main& program() { return main_; }
  [[nodiscard]] HistoryGraph& graph() { return graph_; }
  [[nodiscard]] WindSummary& windSummary() { return wind_; }
  [[nodiscard]] MaxMinSummary& maxMinSummary() { return maxMin_; }
  [[nodiscard]] RainSummary& rainSummary() { return rain_; }
  [[nodiscard]] RecordsSummary& recordsSummary() { return records_; }

  // Draws the history chart laid out at printer's page size, its texts at
  // their point sizes (what Print Preview shows and prints).
  void printChart(QPrinter& printer);

 public slots:
  // What the tray menu does.
  void showAndRaise();
  void togglePause();
  void showAbout();
  void exitProgram();

 signals:
  // The window closed and the program was shut down.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void connectHistoryGraph();
  void connectCurrentWeather();
  void connectSummaries();
  void connectMenus();
  void addShortcuts();

  void tabShown(int index);
  void sizeGridColumns();
  // The records' table and report side by side, once, when first shown.
  void sizeRecordsSplit();
  // The daily summary's build, in a progress dialog while it lasts.
  void showSummaryBuild(int done, int total);
  void optionChosen(int index);
  void notes();
  void printPreview();
  // Stops the cycle around a modal dialog.
  template <typename Dialog>
  void withTimerStopped(Dialog&& dialog);

  void drawWindSummary();
  // The wind rose and its maximum as the summary holds them.
  void showWindSummary();
  void drawMaxMinChart();
  void drawRainChart();
  void readRecords();
  // The period as the Records tab's controls choose it, read.
  void recordsPeriodPicked();
  void showRecordsPeriod();
  void showRecords();

  // Showing state.
  void showGraph();
  void showGraphControls();
  void showFavouritesMenu();
  void showPanel();
  void showSelectors();
  void showDates();
  // Draws the model at the plot's size (the size the renderer lays out for).
  void render(ChartModel& chart, QCustomPlot& plot) const;

  // Shows day in picker without its dateChanged.
  static void showDate(QDateEdit& picker, DateTime day);

  const Env& env_;
  const Settings& settings_;
  WindowDialogs& dialogs_;
  QString helpAddress_;
  std::unique_ptr<Ui::MainWindow> ui_;
  ChartPictureFile pictures_;
  HistoryGraph graph_;
  Main main_;
  MainGraphHost host_;
  WindSummary wind_;
  MaxMinSummary maxMin_;
  RainSummary rain_;
  RecordsSummary records_;
  SeriesTableModel* gridModel_ = nullptr;  // owned by the window
  std::array<ElidedLabel*, 7> panelTexts_{};
  std::array<QLabel*, 7> panelPictures_{};
  std::vector<QAction*> favouriteActions_;
  bool shutDown_ = false;
  bool gridColumnsSized_ = false;
  bool recordsSplitSized_ = false;
  bool chartsFollowPalette_ = false;
  ChartPalette chartPalette_;                // the plain look unless the charts follow the palette
  QProgressDialog* summaryBuild_ = nullptr;  // owned by the window
};

}  // namespace nephelon
