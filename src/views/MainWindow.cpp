#include "views/MainWindow.h"

#include "ui_MainWindow.h"

#include "app/HelpNotes.h"
#include "core/PublishedFile.h"
#include "core/DataTypes.h"
#include "core/ListControl.h"
#include "core/Numbers.h"
#include "prefs/Settings.h"
#include "render/ChartRenderer.h"
#include "views/ChartMenu.h"
#include "views/ChartZoom.h"
#include "views/ElidedLabel.h"
#include "views/ManageFavouritesDialog.h"
#include "views/SeriesTableModel.h"
#include "views/TableCopy.h"
#include "views/WeatherPictures.h"
#include "views/WindowDialogs.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPicture>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QToolTip>
#include <QUrl>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace nephelon {

namespace {

constexpr int kHistoryDataTab = 1;
constexpr int kRecordsTab = 6;

constexpr int kPictureSize = 64;
constexpr int kPanelPictureSize = 16;
// A point is under the mouse when it is this close, in pixels.
constexpr double kTipReach = 6.0;

QDate toQDate(DateTime day) {
  const auto c = day.civil();
  return {c.year, c.month, c.day};
}

DateTime fromQDate(QDate date) {
  return DateTime::fromCivil(date.year(), date.month(), date.day()).value_or(DateTime());
}

QFont valueFont(const QFont& base) {
  // The value labels' heavy face: the classic one where it is installed, else
  // Debian's heaviest sans.
  QFont font(base);
  font.setFamilies({QStringLiteral("Arial Black"), QStringLiteral("Lato"), QStringLiteral("DejaVu Sans")});
  font.setWeight(QFont::Black);
  font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 1.5 : 14);
  return font;
}

void fillCombo(QComboBox& combo, const SourceSelector& selector) {
  const QSignalBlocker quiet(combo);
  combo.clear();
  for (const ItemList::Item& item : selector.list.items) combo.addItem(item.text, item.itemData);
  combo.setCurrentIndex(selector.selected);
}

// What a hover tip says of a point of a series, by its position there.
using PointTip = std::function<QString(const ChartSeries&, std::size_t)>;

// The tip of the line point nearest to pos, if one is within reach.
QString hoverTip(const ChartModel& chart, const QCustomPlot& plot, QPointF pos, const PointTip& tipOf) {
  if (!chart.hoverTip) return {};
  double best = kTipReach;
  std::optional<std::size_t> found;
  const ChartSeries* foundIn = nullptr;
  // Points in x order (the graph's traces are) are looked at only within
  // reach of the mouse: a ten-year trace has a million of them.
  const double left = plot.xAxis->pixelToCoord(pos.x() - kTipReach);
  const double right = plot.xAxis->pixelToCoord(pos.x() + kTipReach);
  const auto byX = [](const ChartPoint& p, double x) { return p.x < x; };
  const auto xBefore = [](double x, const ChartPoint& p) { return x < p.x; };
  for (const ChartSeries& s : chart.series) {
    if (s.kind != SeriesKind::Line) continue;
    auto first = s.points.begin();
    auto last = s.points.end();
    if (s.points.sorted()) {
      first = std::lower_bound(first, last, std::min(left, right), byX);
      last = std::upper_bound(first, last, std::max(left, right), xBefore);
    }
    for (auto p = first; p != last; ++p) {
      const double dx = plot.xAxis->coordToPixel(p->x) - pos.x();
      const double dy = plot.yAxis->coordToPixel(p->value) - pos.y();
      if (const double d = std::hypot(dx, dy); d < best) {
        best = d;
        found = static_cast<std::size_t>(p - s.points.begin());
        foundIn = &s;
      }
    }
  }
  if (!found) return {};
  return tipOf(*foundIn, *found);
}

// A point's value with its series' unit, where the series has one.
QString valueWithUnit(const ChartSeries& s, const ChartPoint& p) {
  return generalNumber(p.value) + (s.unit.isEmpty() ? QString() : QStringLiteral(" ") + s.unit);
}

// The summaries' tip: the point's label (its day) and value.
QString labelAndValue(const ChartSeries& s, std::size_t i) {
  const QString label = s.points.label(i);
  if (!label.isEmpty()) return label + QStringLiteral(" ") + valueWithUnit(s, s.points[i]);
  return valueWithUnit(s, s.points[i]);
}

// The models report their failures to the user themselves and announce what
// they drew through their signals, so a handler has nothing to do with an
// outcome: false is a failure already reported, or nothing to draw.
void reportedByModel(bool /*succeeded*/) {}

// Shows the hover tip for the mouse over plot, or hides it when none is near.
void showHoverTip(const ChartModel& chart, QCustomPlot& plot, const QMouseEvent& event, const PointTip& tipOf) {
  const QString tip = hoverTip(chart, plot, event.position(), tipOf);
  if (tip.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(event.globalPosition().toPoint(), tip, &plot);
  }
}

}  // namespace

// ------------------------------------------------------------------------

MainWindow::MainWindow(const Env& env, const Settings& settings, const FavouriteExports& exports, TrayIcon& tray,
                       WindowDialogs& dialogs, QString helpAddress, QWidget* parent)
    : QMainWindow(parent),
      env_(env),
      settings_(settings),
      dialogs_(dialogs),
      helpAddress_(std::move(helpAddress)),
      ui_(std::make_unique<Ui::MainWindow>()),
      graph_(env, settings, pictures_),
      main_(env, settings, exports, graph_, tray),
      host_(main_),
      wind_(env),
      maxMin_(env, settings),
      rain_(env),
      records_(env, settings) {
  ui_->setupUi(this);
  // The form's first size, within the screen: a large scale factor leaves a
  // small screen in logical pixels.
  if (const QScreen* shownOn = screen()) resize(size().boundedTo(shownOn->availableGeometry().size()));
  graph_.attach(host_);
  // Zoom and pan on the history chart; a picture menu on every chart.
  new ChartZoom(*ui_->Chart);
  const std::pair<QCustomPlot*, const char*> charts[] = {{ui_->Chart, "history-graph.png"},
                                                         {ui_->WChart, "wind-rose.png"},
                                                         {ui_->MaxChart, "max-and-min.png"},
                                                         {ui_->RChart, "rainfall.png"}};
  for (const auto& [plot, name] : charts) new ChartMenu(*plot, QString::fromLatin1(name));
  // Favourites > Manage…, after "add to Favourites" and before the list.
  auto* manage = new QAction(QStringLiteral("&Manage…"), this);
  manage->setObjectName(QStringLiteral("mnuFavorManage"));
  ui_->mnuFavors->addAction(manage);
  connect(manage, &QAction::triggered, this, [this] {
    withTimerStopped([this] {
      ManageFavouritesDialog dialog(graph_, this);
      dialog.exec();
    });
  });
  ui_->mnuOption_3->setSeparator(true);
  // A database made before the daily summary gets it at its first max and
  // min drawing, which takes a while on years of readings.
  maxMin_.setBuildProgress([this](int done, int total) { showSummaryBuild(done, total); });
  records_.setBuildProgress([this](int done, int total) { showSummaryBuild(done, total); });
  enableTableCopy(*ui_->RecordsTable);
  ui_->RecordsTable->horizontalHeader()->setStretchLastSection(true);
  ui_->RecordsTable->verticalHeader()->setDefaultSectionSize(ui_->RecordsTable->fontMetrics().height() + 6);
  // Tab leaves the table for the report rather than stepping through cells.
  ui_->RecordsTable->setTabKeyNavigation(false);
  // The report's columns line up only in a fixed-width face, a little
  // smaller than the window's text so that a day's line fits beside the table.
  QFont reportFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  reportFont.setPointSizeF(ui_->RecordsReport->font().pointSizeF() * 0.85);
  ui_->RecordsReport->setFont(reportFont);
  ui_->cmdRecordsSaveReport->setEnabled(false);
  // A wider or narrower window widens or narrows the report, not the table.
  ui_->splitRecords->setStretchFactor(0, 0);
  ui_->splitRecords->setStretchFactor(1, 1);

  gridModel_ = new SeriesTableModel(graph_.chart(), this);
  ui_->ChartGrid1->setModel(gridModel_);
  enableTableCopy(*ui_->ChartGrid1);
  auto* saveCsv = new QAction(QStringLiteral("&Save as CSV…"), ui_->ChartGrid1);
  saveCsv->setObjectName(QStringLiteral("mnuSaveCsv"));
  connect(saveCsv, &QAction::triggered, this, [this] {
    const QString path = dialogs_.chooseCsvFile();
    if (path.isEmpty()) return;
    if (const Status written = replacePublishedFile(path, graph_.pointsAsCsv().toUtf8()); !written) {
      env_.ui().messageBox(written.error(), QStringLiteral("Save as CSV"), MessageIcon::Exclamation);
    }
  });
  ui_->ChartGrid1->addAction(saveCsv);
  ui_->ChartGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  ui_->ChartGrid1->setWordWrap(false);
  ui_->ChartGrid1->verticalHeader()->setDefaultSectionSize(ui_->ChartGrid1->fontMetrics().height() + 6);
  ui_->ChartGrid1->setVisible(false);  // until the first complete drawing

  const QFont heavy = valueFont(ui_->lblCur_0->font());
  for (int i = 0; i < 10; ++i) findChild<QLabel*>(QStringLiteral("lblCur_%1").arg(i))->setFont(heavy);

  // The status bar's panels, in key order, each a picture and a text, a
  // little smaller than the window's text so that seven fit.
  QFont panelFont = statusBar()->font();
  panelFont.setPointSizeF(panelFont.pointSizeF() * 0.9);
  statusBar()->setFont(panelFont);
  for (std::size_t i = 0; i < panelTexts_.size(); ++i) {
    const QString key = main_.panel().panels()[i].key;
    auto* picture = new QLabel(this);
    picture->setObjectName(key + QStringLiteral("Picture"));
    picture->setFixedWidth(kPanelPictureSize + 2);
    // Whole texts while there is room; a narrow window shows them cut
    // with an ellipsis, whole in the tool tip.
    auto* text = new ElidedLabel(main_.panel().panels()[i].text, this);
    text->setObjectName(key);
    statusBar()->addWidget(picture);
    statusBar()->addWidget(text);
    panelPictures_[i] = picture;
    panelTexts_[i] = text;
  }

  ItemList types;
  fillDataTypeList(types);
  for (const ItemList::Item& item : types.items) ui_->cboType->addItem(item.text, item.itemData);
  ui_->cboType->setCurrentIndex(-1);

  for (QCustomPlot* plot : {ui_->Chart, ui_->WChart, ui_->MaxChart, ui_->RChart}) plot->setMouseTracking(true);

  connectHistoryGraph();
  connectCurrentWeather();
  connectSummaries();
  connectMenus();
  addShortcuts();
  connect(ui_->Tabs, &QTabWidget::currentChanged, this, &MainWindow::tabShown);
  connect(&main_.panel(), &CurrentPanel::changed, this, &MainWindow::showPanel);
  connect(&main_, &Main::datesChanged, this, &MainWindow::showDates);
  // The cycle's state, beside the tabs: the status bar's room is the panels'.
  auto* cycleState = new QLabel(this);
  cycleState->setObjectName(QStringLiteral("CycleState"));
  cycleState->setContentsMargins(8, 0, 8, 0);
  ui_->Tabs->setCornerWidget(cycleState, Qt::TopRightCorner);
  connect(&main_, &Main::cycleStatusChanged, cycleState,
          [this, cycleState] { cycleState->setText(cycleStatusText(main_.cycleStatus())); });
  connect(&graph_, &HistoryGraph::chartChanged, this, &MainWindow::showGraph);
  connect(&graph_, &HistoryGraph::controlsChanged, this, &MainWindow::showGraphControls);
  connect(&graph_, &HistoryGraph::favouritesChanged, this, &MainWindow::showFavouritesMenu);
  connect(&wind_, &WindSummary::changed, this, &MainWindow::showWindSummary);
  connect(&maxMin_, &MaxMinSummary::changed, this, [this] { render(maxMin_.chart(), *ui_->MaxChart); });
  connect(&rain_, &RainSummary::changed, this, [this] { render(rain_.chart(), *ui_->RChart); });
  connect(&records_, &RecordsSummary::changed, this, &MainWindow::showRecords);
}

MainWindow::~MainWindow() {
  // The grid's model reads the history graph, which goes before the widgets
  // do; a grid shown while they are hidden would still ask it.
  ui_->ChartGrid1->setModel(nullptr);
}

void MainWindow::startUp() {
  // A person reads the window: its values are in the units they chose.
  const ShownUnits& units = settings_.units().shown;
  graph_.setUnits(units);
  main_.panel().setUnits(units);
  wind_.setUnits(units);
  maxMin_.setUnits(units);
  rain_.setUnits(units);
  records_.setUnits(units);
  main_.startUp();  // draws the graph through ShownGraph
  showSelectors();
  showDates();
  showRecordsPeriod();
  showGraphControls();
  showPanel();
  setChartColours(maxMin_.chart(), settings_.colour().screenText, settings_.colour().screenBack);
  render(maxMin_.chart(), *ui_->MaxChart);
  render(wind_.chart(), *ui_->WChart);
  render(rain_.chart(), *ui_->RChart);
}

void MainWindow::setChartsFollowPalette(bool follow) {
  chartsFollowPalette_ = follow;
  chartPalette_ = follow ? ChartPalette::of(palette()) : ChartPalette();
  render(graph_.chart(), *ui_->Chart);
  render(wind_.chart(), *ui_->WChart);
  render(maxMin_.chart(), *ui_->MaxChart);
  render(rain_.chart(), *ui_->RChart);
}

// --- History Graph -------------------------------------------------------

void MainWindow::connectHistoryGraph() {
  connect(ui_->DPick_0, &QDateEdit::dateChanged, this, [this](QDate date) { graph_.datePicked(0, fromQDate(date)); });
  connect(ui_->DPick_1, &QDateEdit::dateChanged, this, [this](QDate date) { graph_.datePicked(1, fromQDate(date)); });
  const auto dateButton = [this](QPushButton* button, void (HistoryGraph::*step)(int), int days) {
    connect(button, &QPushButton::clicked, this, [this, step, days] { (graph_.*step)(days); });
  };
  dateButton(ui_->cmdDate_0, &HistoryGraph::stepFrom, -1);
  dateButton(ui_->cmdDate_1, &HistoryGraph::stepFrom, 1);
  dateButton(ui_->cmdDate2_0, &HistoryGraph::stepTo, -1);
  dateButton(ui_->cmdDate2_1, &HistoryGraph::stepTo, 1);
  dateButton(ui_->cmdDate3_0, &HistoryGraph::stepBoth, -1);
  dateButton(ui_->cmdDate3_1, &HistoryGraph::stepBoth, 1);
  connect(ui_->cmdRefresh, &QPushButton::clicked, this, [this] { graph_.refresh(); });
  connect(ui_->Chart, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
    showHoverTip(graph_.chart(), *ui_->Chart, *event,
                 [this](const ChartSeries& s, std::size_t i) { return graph_.pointTip(s, s.points[i]); });
  });
  // The renderer lays a chart out for the model's size, which follows the
  // widget (the picture export dresses a size of its own).
  for (QCustomPlot* plot : {ui_->Chart, ui_->WChart, ui_->MaxChart, ui_->RChart}) plot->installEventFilter(this);
}

// --- Current Weather ------------------------------------------------------

void MainWindow::connectCurrentWeather() {
  connect(ui_->cboCurrSource, &QComboBox::currentIndexChanged, this,
          [this](int index) { main_.currentSourceClicked(index); });
  connect(ui_->cmdDayLog, &QPushButton::clicked, this, [this] { dialogs_.showDayDiary(env_.clock().now().date()); });
}

void MainWindow::showPanel() {
  const CurrentPanel& panel = main_.panel();
  for (int i = 0; i < CurrentPanel::kValueCount; ++i) {
    findChild<QLabel*>(QStringLiteral("lblCur_%1").arg(i))->setText(panel.valueText(i));
  }
  ui_->Img_0->setPixmap(weatherPicture(panel.tendencyPicture(), kPictureSize));
  ui_->Img_1->setPixmap(weatherPicture(panel.weatherPicture(), kPictureSize));
  for (std::size_t i = 0; i < panelTexts_.size(); ++i) {
    panelTexts_[i]->setWholeText(panel.panels()[i].text);
    panelPictures_[i]->setPixmap(weatherPicture(panel.panels()[i].picture, kPanelPictureSize));
  }
}

// --- Summaries -------------------------------------------------------------

void MainWindow::connectSummaries() {
  connect(ui_->cboWindSource, &QComboBox::currentIndexChanged, this, [this](int index) {
    main_.windSourceSelector().selected = index;
    if (isVisible()) drawWindSummary();
  });
  connect(ui_->DPick_2, &QDateEdit::dateChanged, this, [this](QDate date) {
    main_.setWindDay(fromQDate(date));
    drawWindSummary();
  });
  for (const auto& [button, days] : {std::pair{ui_->cmdDate4_0, -1}, std::pair{ui_->cmdDate4_1, 1}}) {
    connect(button, &QPushButton::clicked, this, [this, days = days] {
      DateTime day = main_.windDay();
      reportedByModel(wind_.stepDay(days, day, main_.sources(), main_.windSourceSelector().selectedSourceID()));
      main_.setWindDay(day);
    });
  }

  connect(ui_->cboMaxSource, &QComboBox::currentIndexChanged, this, [this](int index) {
    main_.maxMinSourceSelector().selected = index;
    drawMaxMinChart();
  });
  connect(ui_->cboType, &QComboBox::currentIndexChanged, this, [this] { drawMaxMinChart(); });
  connect(ui_->DPick_3, &QDateEdit::dateChanged, this, [this](QDate date) {
    main_.setMaxMinFrom(fromQDate(date));
    drawMaxMinChart();
  });
  connect(ui_->DPick_4, &QDateEdit::dateChanged, this, [this](QDate date) {
    main_.setMaxMinTo(fromQDate(date));
    drawMaxMinChart();
  });
  connect(ui_->chk, &QCheckBox::toggled, this, [this](bool ticked) { maxMin_.setClearPrevious(ticked); });
  connect(ui_->MaxChart, &QCustomPlot::mouseMove, this,
          [this](QMouseEvent* event) { showHoverTip(maxMin_.chart(), *ui_->MaxChart, *event, labelAndValue); });

  connect(ui_->cboRainSource, &QComboBox::currentIndexChanged, this, [this](int index) {
    main_.rainSourceSelector().selected = index;
    drawRainChart();
  });
  connect(ui_->DPick_5, &QDateEdit::dateChanged, this, [this](QDate date) {
    main_.setRainMonth(fromQDate(date));
    drawRainChart();
  });
  for (const auto& [button, months] : {std::pair{ui_->cmdDate5_0, -1}, std::pair{ui_->cmdDate5_1, 1}}) {
    connect(button, &QPushButton::clicked, this, [this, months = months] {
      DateTime month = main_.rainMonth();
      reportedByModel(rain_.stepMonth(months, month, main_.sources(), main_.rainSourceSelector().selectedSourceID()));
      main_.setRainMonth(month);
    });
  }

  connect(ui_->cboRecordsSource, &QComboBox::currentIndexChanged, this, [this](int index) {
    main_.recordsSourceSelector().selected = index;
    readRecords();
  });
  connect(ui_->cboRecordsPeriod, &QComboBox::currentIndexChanged, this, &MainWindow::recordsPeriodPicked);
  connect(ui_->spnRecordsYear, &QSpinBox::valueChanged, this, &MainWindow::recordsPeriodPicked);
  connect(ui_->cboRecordsMonth, &QComboBox::currentIndexChanged, this, &MainWindow::recordsPeriodPicked);
  connect(ui_->cmdRecordsSaveReport, &QPushButton::clicked, this, [this] {
    const QString path = dialogs_.chooseReportFile(records_.reportFileName());
    if (path.isEmpty()) return;
    if (const Status written = records_.saveReport(path); !written) {
      env_.ui().messageBox(written.error(), QStringLiteral("Save As"), MessageIcon::Exclamation);
    }
  });

  connect(ui_->cboTestSource, &QComboBox::currentIndexChanged, this,
          [this](int index) { main_.testSourceSelector().selected = index; });
  // The picture is silent, as the cycle's are: a folder missing or not
  // writable shows as no file.
  connect(ui_->cmdTest_0, &QPushButton::clicked, this, [this] { reportedByModel(graph_.exportGraphPicture(0)); });
  connect(ui_->cmdTest_1, &QPushButton::clicked, this, [this] { main_.testExportRSS(); });
}

void MainWindow::drawWindSummary() {
  reportedByModel(
      wind_.drawWindSummary(main_.sources(), main_.windSourceSelector().selectedSourceID(), main_.windDay()));
}

void MainWindow::showWindSummary() {
  render(wind_.chart(), *ui_->WChart);
  ui_->Txt_2->setPlainText(QString(wind_.maximumText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void MainWindow::drawMaxMinChart() {
  const int type = ui_->cboType->currentIndex();
  reportedByModel(maxMin_.drawMaxMinChart(main_.sources(), main_.maxMinSourceSelector().selectedSourceID(),
                                          type >= 0 ? std::optional<int>(type) : std::nullopt, main_.maxMinFrom(),
                                          main_.maxMinTo()));
}

void MainWindow::drawRainChart() {
  reportedByModel(
      rain_.drawRainChart(main_.sources(), main_.rainSourceSelector().selectedSourceID(), main_.rainMonth()));
}

void MainWindow::readRecords() {
  reportedByModel(records_.readRecords(main_.sources(), main_.recordsSourceSelector().selectedSourceID()));
}

void MainWindow::recordsPeriodPicked() {
  const auto kind = static_cast<RecordsPeriod::Kind>(std::max(0, ui_->cboRecordsPeriod->currentIndex()));
  records_.setPeriod({kind, ui_->spnRecordsYear->value(), ui_->cboRecordsMonth->currentIndex() + 1});
  showRecordsPeriod();
  readRecords();
}

void MainWindow::showRecordsPeriod() {
  const RecordsPeriod& period = records_.period();
  const QSignalBlocker quietKind(ui_->cboRecordsPeriod);
  const QSignalBlocker quietYear(ui_->spnRecordsYear);
  const QSignalBlocker quietMonth(ui_->cboRecordsMonth);
  ui_->cboRecordsPeriod->setCurrentIndex(static_cast<int>(period.kind));
  ui_->spnRecordsYear->setValue(period.year);
  ui_->cboRecordsMonth->setCurrentIndex(period.month - 1);
  ui_->spnRecordsYear->setEnabled(period.kind != RecordsPeriod::Kind::All);
  ui_->cboRecordsMonth->setEnabled(period.kind == RecordsPeriod::Kind::Month);
}

void MainWindow::showRecords() {
  QTableWidget& table = *ui_->RecordsTable;
  const std::vector<RecordRow> rows = records_.rows();
  table.setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const RecordRow& row = rows[static_cast<std::size_t>(i)];
    table.setItem(i, 0, new QTableWidgetItem(row.name));
    auto* value = new QTableWidgetItem(row.value);
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table.setItem(i, 1, value);
    table.setItem(i, 2, new QTableWidgetItem(row.when));
  }
  table.resizeColumnsToContents();
  ui_->RecordsReport->setPlainText(records_.reportShown());
  ui_->cmdRecordsSaveReport->setEnabled(!records_.report().isEmpty());
}

void MainWindow::showSummaryBuild(int done, int total) {
  if (done >= total) {
    if (summaryBuild_ != nullptr) summaryBuild_->hide();
    return;
  }
  if (summaryBuild_ == nullptr) {
    summaryBuild_ = new QProgressDialog(this);
    summaryBuild_->setWindowTitle(QStringLiteral("Nephelon"));
    summaryBuild_->setLabelText(QStringLiteral("Building the daily summary of History"));
    summaryBuild_->setCancelButton(nullptr);
    summaryBuild_->setWindowModality(Qt::WindowModal);
    summaryBuild_->setMinimumDuration(0);
  }
  summaryBuild_->setMaximum(total);
  summaryBuild_->setValue(done);  // a modal progress dialog paints and takes events here
}

void MainWindow::sizeGridColumns() {
  if (gridColumnsSized_) return;
  ui_->ChartGrid1->resizeColumnsToContents();
  gridColumnsSized_ = true;
}

void MainWindow::sizeRecordsSplit() {
  if (recordsSplitSized_) return;
  recordsSplitSized_ = true;
  // The report pane gets room for a month report's day line where the table
  // keeps a third of the width or more; the table has the rest and scrolls.
  constexpr int kDayLineColumns = 87;
  const QPlainTextEdit& pane = *ui_->RecordsReport;
  const int report = pane.fontMetrics().horizontalAdvance(QString(kDayLineColumns, u'0')) + 2 * pane.frameWidth() +
                     pane.verticalScrollBar()->sizeHint().width() +
                     2 * static_cast<int>(std::ceil(pane.document()->documentMargin())) + 2;
  QSplitter& split = *ui_->splitRecords;
  const int total = split.width() - split.handleWidth();
  const int table = std::min(ui_->RecordsTable->sizeHint().width(), std::max(total - report, total / 3));
  split.setSizes({table, total - table});
}

void MainWindow::tabShown(int index) {
  switch (index) {
    case kHistoryDataTab:
      sizeGridColumns();
      break;
    case 3:
      drawWindSummary();
      break;
    case 4: {
      // Always the first type, and always drawn, even when it was selected.
      const QSignalBlocker quiet(ui_->cboType);
      ui_->cboType->setCurrentIndex(0);
    }
      drawMaxMinChart();
      break;
    case 5:
      drawRainChart();
      break;
    case kRecordsTab:
      readRecords();
      sizeRecordsSplit();
      break;
    default:
      break;
  }
}

// --- Menus -----------------------------------------------------------------

void MainWindow::connectMenus() {
  connect(ui_->mnuFile_0, &QAction::triggered, this,
          [this] { graph_.addNewTrace(dialogs_.editTrace(graph_.nextTraceNumber())); });
  connect(ui_->mnuFile_1, &QAction::triggered, this, [this] { graph_.clearTraces(); });
  connect(ui_->mnuFavor_0, &QAction::triggered, this, [this] { graph_.addToFavourites(); });
  QAction* options[] = {ui_->mnuOption_0, ui_->mnuOption_1, ui_->mnuOption_2, ui_->mnuOption_3,
                        ui_->mnuOption_4, ui_->mnuOption_5, ui_->mnuOption_6};
  for (int i = 0; i < 7; ++i) {
    connect(options[i], &QAction::triggered, this, [this, i] { optionChosen(i); });
  }
  connect(ui_->mnuHelp_0, &QAction::triggered, this, &MainWindow::notes);
  connect(ui_->mnuHelp_1, &QAction::triggered, this, &MainWindow::showAbout);
  connect(ui_->mnuExit, &QAction::triggered, this, &MainWindow::exitProgram);
}

void MainWindow::optionChosen(int index) {
  switch (index) {
    case 0:
      graph_.toggleShowLegend();
      break;
    case 1:
      graph_.toggleShowStability();
      break;
    case 2:
      graph_.toggleSingleDayRange();  // redraws
      break;
    case 4:
      printPreview();
      break;
    case 5:
      withTimerStopped([this] {
        dialogs_.showPreferences();
        // Reports its own failures; what loaded is used.
        reportedByModel(main_.loadConfiguration());
        // The dialog's screen-scheme sample shows the settings' two colours.
        graph_.applyScreenColours(settings_.colour().screenText, settings_.colour().screenBack);
      });
      break;
    case 6:
      withTimerStopped([this] { dialogs_.showRemoteClient(); });
      break;
    default:
      break;
  }
  // A checkable item ticks itself when chosen; it shows the graph's option.
  showGraphControls();
}

void MainWindow::addShortcuts() {
  const auto add = [this](const QList<QKeySequence>& keys, auto&& handler) {
    auto* action = new QAction(this);  // owned by the window
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, std::forward<decltype(handler)>(handler));
  };
  const auto stepTab = [this](int step) {
    const int count = ui_->Tabs->count();
    ui_->Tabs->setCurrentIndex((ui_->Tabs->currentIndex() + step + count) % count);
  };
  // Window-wide, so that they work from inside a page whose control would
  // otherwise take the keys.
  add({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, [stepTab] { stepTab(1); });
  add({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
       QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
      [stepTab] { stepTab(-1); });
  add({QKeySequence(Qt::Key_F5)}, [this] { graph_.refresh(); });
}

template <typename Dialog>
void MainWindow::withTimerStopped(Dialog&& dialog) {
  main_.setTimerEnabled(false);
  dialog();
  main_.setTimerEnabled(true);
}

void MainWindow::printPreview() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName(QStringLiteral("TeePreviewer1"));
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { printChart(*target); });
  preview.exec();
}

void MainWindow::printChart(QPrinter& printer) {
  // The chart is laid out in screen pixels at the page's size and recorded
  // in a picture, which the printer replays at its own resolution with each
  // text at its point size. Drawn on the printer and scaled up instead, the
  // fonts, already sized for the printer's resolution, grew by the scale.
  QPicture picture;
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  const double dotsPerPixel = static_cast<double>(printer.resolution()) / picture.logicalDpiX();
  const int width = std::max(1, static_cast<int>(page.width() / dotsPerPixel));
  const int height = std::max(1, static_cast<int>(page.height() / dotsPerPixel));
  ChartModel chart = graph_.chart();
  QCustomPlot plot;
  plot.resize(width, height);
  chart.width = width;
  chart.height = height;
  ChartRenderer::render(chart, plot);
  {
    QCPPainter recorder(&picture);
    plot.toPainter(&recorder, width, height);
  }
  QPainter painter(&printer);
  painter.drawPicture(0, 0, picture);
}

void MainWindow::notes() {
  env_.ui().messageBox(notesMessage(helpAddress_), QStringLiteral("Nephelon"), MessageIcon::None);
  // The installed README opens in the desktop's viewer for it.
  if (helpAddress_.trimmed().isEmpty() && QFileInfo::exists(installedReadme())) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(installedReadme()));
  }
}

void MainWindow::showAbout() { dialogs_.showAbout(); }

void MainWindow::showAndRaise() {
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::togglePause() { main_.setTimerEnabled(!main_.timerEnabled()); }

void MainWindow::exitProgram() { close(); }

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange && chartsFollowPalette_) setChartsFollowPalette(true);
  QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!shutDown_) {
    shutDown_ = true;
    main_.shutDown();
    emit closed();
  }
  event->accept();
}

// --- Showing state -----------------------------------------------------------

void MainWindow::render(ChartModel& chart, QCustomPlot& plot) const {
  chart.width = plot.width();
  chart.height = plot.height();
  ChartRenderer::render(chart, plot, chartPalette_);
  plot.replot();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == ui_->Chart) showGraph();
    if (watched == ui_->WChart) render(wind_.chart(), *ui_->WChart);
    if (watched == ui_->MaxChart) render(maxMin_.chart(), *ui_->MaxChart);
    if (watched == ui_->RChart) render(rain_.chart(), *ui_->RChart);
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showGraph() {
  render(graph_.chart(), *ui_->Chart);
  gridModel_->reset();
  // Sizing the columns reads rows of every trace: only for a grid in sight.
  gridColumnsSized_ = false;
  if (ui_->Tabs->currentIndex() == kHistoryDataTab) sizeGridColumns();
  if (graph_.gridBound()) ui_->ChartGrid1->setVisible(true);
}

void MainWindow::showGraphControls() {
  ui_->mnuOption_0->setChecked(graph_.showLegend());
  ui_->mnuOption_1->setChecked(graph_.showStability());
  ui_->mnuOption_2->setChecked(graph_.singleDayRange());
  const bool from = graph_.fromControlsEnabled();
  ui_->cmdDate_0->setEnabled(from);
  ui_->cmdDate_1->setEnabled(from);
  ui_->DPick_0->setEnabled(from);
}

void MainWindow::showFavouritesMenu() {
  for (QAction* action : favouriteActions_) {
    ui_->mnuFavors->removeAction(action);
    delete action;
  }
  favouriteActions_.clear();
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  separator->setObjectName(QStringLiteral("mnuFavor_1"));
  separator->setVisible(graph_.separatorVisible());
  ui_->mnuFavors->addAction(separator);
  favouriteActions_.push_back(separator);
  const auto& favourites = graph_.favourites();
  for (std::size_t i = 0; i < favourites.size(); ++i) {
    const int menuIndex = static_cast<int>(i) + 2;
    auto* action = new QAction(favourites[i].caption, this);
    action->setObjectName(QStringLiteral("mnuFavor_%1").arg(menuIndex));
    action->setData(favourites[i].tag);
    connect(action, &QAction::triggered, this, [this, menuIndex] { graph_.chooseFavourite(menuIndex); });
    ui_->mnuFavors->addAction(action);
    favouriteActions_.push_back(action);
  }
}

void MainWindow::showSelectors() {
  fillCombo(*ui_->cboCurrSource, main_.currentSourceSelector());
  fillCombo(*ui_->cboWindSource, main_.windSourceSelector());
  fillCombo(*ui_->cboRainSource, main_.rainSourceSelector());
  fillCombo(*ui_->cboMaxSource, main_.maxMinSourceSelector());
  fillCombo(*ui_->cboRecordsSource, main_.recordsSourceSelector());
  fillCombo(*ui_->cboTestSource, main_.testSourceSelector());
}

void MainWindow::showDates() {
  showDate(*ui_->DPick_0, main_.graphFrom());
  showDate(*ui_->DPick_1, main_.graphTo());
  showDate(*ui_->DPick_2, main_.windDay());
  showDate(*ui_->DPick_3, main_.maxMinFrom());
  showDate(*ui_->DPick_4, main_.maxMinTo());
  showDate(*ui_->DPick_5, main_.rainMonth());
}

void MainWindow::showDate(QDateEdit& picker, DateTime day) {
  const QSignalBlocker quiet(picker);
  picker.setDate(toQDate(day));
}

}  // namespace nephelon
