#pragma once
// The history graph, its traces and the favourites, without any widget: the
// trace list, the chart model it draws into, the three graph options,
// stepping its dates, the favourites and traces menus, and the picture
// export. Start-up and the refresh cycle reach it through GraphOperations;
// the window forwards its events here and shows what the signals say has
// changed; the command line drives it directly.
//
// Each operation announces its changes once, when it ends (an operation
// that calls others included): chartChanged for the chart model,
// controlsChanged for the options and whether From may be edited,
// favouritesChanged for the favourites menu. The dates are the host's, and
// the program that holds them announces their changes (Main::datesChanged).
//
// The graph's dates and the loaded sources belong to the program around it
// (GraphHost, attached before the first drawing). Favourites live in the
// primary database's Favorites and Traces tables; every database operation
// opens its own connection. Failures are reported through the Env with the
// operation's title; nothing throws.
//
// The X axis counts hours from midnight of the first day drawn, by the
// calendar (a day without readings keeps its 24 hours); traces with day
// offsets count from their own first day, so they lie over each other hour
// by hour. A reading without a value is left out of its trace.
//
// Values, band limits, notes and the axis title are in the units set by
// setUnits (the stored units until then); the database keeps its own.

#include "core/Env.h"
#include "core/Result.h"
#include "core/Units.h"
#include "graph/ChartModel.h"
#include "graph/DetachedGraphHost.h"
#include "graph/GraphOperations.h"
#include "graph/SeriesReader.h"
#include "graph/TraceRecord.h"

#include <QObject>
#include <QString>
#include <map>
#include <optional>
#include <vector>
#include <vector>

namespace nephelon {

class ChartPictureWriter;
class Settings;
struct SeriesRead;

// What the trace editor hands back when "Add" was pressed.
struct TraceChoice {
  qint16 sourceID = 0;
  QString sourceName;
  qint16 dataType = 0;
  QString dataTypeName;
  qint32 colour = 0;
  bool showNotes = false;
  qint16 offset = 0;
};

// One favourite of the Favourites menu: caption FavName, tag FavID.
struct FavouriteEntry {
  QString caption;
  QString tag;
};

class HistoryGraph final : public QObject, public GraphOperations {
  Q_OBJECT

 public:
  HistoryGraph(const Env& env, const Settings& settings, ChartPictureWriter& pictures, QObject* parent = nullptr);

  // The dates and sources to draw from, which must outlive this object;
  // until then the graph keeps dates of its own and knows no sources.
  void attach(GraphHost& host) { host_ = &host; }
  // The units drawn from the next drawing on.
  void setUnits(const ShownUnits& units) { units_ = units; }

  // --- What start-up and the cycle ask --------------------------------
  void loadFavouritesMenu() override;
  void applyScreenColours(qint32 fontColour, qint32 backColour) override;
  void prepareGraph() override;
  [[nodiscard]] std::optional<qint32> firstFavourite() const override;
  [[nodiscard]] bool loadFav(qint32 favID) override;
  [[nodiscard]] bool refreshGraph() override;
  // The picture of the graph as drawn, as Graphic + "/wgraph" + n + ".gif".
  // A folder that does not take the file is skipped without a word; a
  // picture that could not be written there (a full disk) is reported as
  // "Graph Picture Export Error: " and the old one stays.
  [[nodiscard]] bool exportGraphPicture(int pictureNumber) override;

  // --- Drawing --------------------------------------------------------
  [[nodiscard]] bool drawTrace(int i);
  // Whether the drawing since the last prepareGraph kept its dates and read
  // every trace: false after "Date Range Invalid" or a failed read, which
  // were reported and drawn around.
  [[nodiscard]] bool drawnWhole() const { return drawnWhole_; }
  void applySingleDayMode();
  // The picture at path, dressed as the export dresses it (size, legend
  // below, export colours, single-day titles), then the screen look back.
  // Silent; the error when no file was written.
  [[nodiscard]] Status writePicture(const QString& path);

  // --- Favourites -----------------------------------------------------
  [[nodiscard]] qint32 saveFav(const QString& name);
  // "add to Favourites": asks for the name through the user interface.
  void addToFavourites();
  // The same with the name given: refused with "Favourite Exists" when a
  // menu entry has exactly this caption. The new FavID, 0 when none.
  [[nodiscard]] qint32 addFavouriteNamed(const QString& name);
  // A favourite's menu entry (index 2 and up) chosen: load it and redraw.
  void chooseFavourite(int menuIndex);
  // The FavID of the menu entry captioned exactly name.
  [[nodiscard]] std::optional<qint32> favouriteNamed(const QString& name) const;
  // Ticks or unticks a favourite for the cycle's picture export.
  [[nodiscard]] bool setFavouriteExport(qint32 favID, bool exported);
  // Renames favourite favID, by the rules of adding one: a blank name is
  // refused ("Favourite Name"), and so is one another menu entry has
  // ("Favourite Exists"). True when renamed; the menu follows.
  [[nodiscard]] bool renameFavourite(qint32 favID, const QString& name);
  // Deletes favourite favID and its traces in one transaction; the menu
  // follows. What the graph shows stays as drawn.
  [[nodiscard]] bool deleteFavourite(qint32 favID);

  // --- Traces menu ----------------------------------------------------
  // The number the next trace gets (the editor proposes its colour).
  [[nodiscard]] int nextTraceNumber() const { return traceCount() + 1; }
  // "Add New Trace" with what the editor returned (nothing: cancelled):
  // the trace is appended and drawn at once over the graph as it is.
  void addNewTrace(const std::optional<TraceChoice>& edited);
  // Appends a trace without drawing it.
  void appendTrace(const TraceChoice& edited);
  // "Clear Traces".
  void clearTraces();

  // --- Dates ----------------------------------------------------------
  // Each redraws; a failed drawing is reported through the Env.
  // From (index 0) or To (index 1) set to day.
  void datePicked(int index, DateTime day);
  // From moved by days; To follows when From would pass it.
  void stepFrom(int days);
  // To moved by days; From follows when To would fall before it.
  void stepTo(int days);
  void stepBoth(int days);
  void refresh();

  // --- Options menu ---------------------------------------------------
  void toggleShowLegend();
  void toggleShowStability();
  void toggleSingleDayRange();
  [[nodiscard]] bool showLegend() const { return showLegend_; }
  [[nodiscard]] bool showStability() const { return showStability_; }
  [[nodiscard]] bool singleDayRange() const { return singleDay_; }
  // Every point drawn, as CSV (PointsCsv.h).
  [[nodiscard]] QString pointsAsCsv() const;
  // The hover tip of a point of series: "Garden: Temperature Out, 18-Dec
  // 14:30, 16.2", the time it is drawn at.
  [[nodiscard]] QString pointTip(const ChartSeries& series, const ChartPoint& point) const;
  // Set the check marks without the menu's side effects (for the commands).
  void setShowStability(bool on);
  void setSingleDayRange(bool on);

  // --- State the window shows -----------------------------------------
  [[nodiscard]] const ChartModel& chart() const { return chart_; }
  [[nodiscard]] ChartModel& chart() { return chart_; }
  [[nodiscard]] int traceCount() const { return static_cast<int>(traces_.size()) - 1; }
  // Trace i, 1..traceCount().
  [[nodiscard]] const TraceRecord& trace(int i) const { return traces_.at(static_cast<std::size_t>(i)); }
  [[nodiscard]] bool separatorVisible() const { return separatorVisible_; }
  [[nodiscard]] const std::vector<FavouriteEntry>& favourites() const { return favourites_; }
  [[nodiscard]] bool fromControlsEnabled() const { return fromControlsEnabled_; }
  [[nodiscard]] bool gridBound() const { return gridBound_; }

 signals:
  void chartChanged();
  void controlsChanged();
  void favouritesChanged();

 private:
  // Holds back the signals while an operation runs; the outermost one
  // announces what all of them changed.
  class Changes;
  enum Change : unsigned { Chart = 1, Controls = 2, Favourites = 4 };
  void changed(unsigned what) { pending_ |= what; }
  void announce();

  [[nodiscard]] GraphHost& host() const { return *host_; }
  void emptyTraceList() { traces_.resize(1); }
  [[nodiscard]] int calendarDaysFromTo() const;
  // The day X counts its hours from: the To date in single-day mode, else From.
  [[nodiscard]] DateTime firstDayDrawn() const;
  // Series number series from the read of trace i over the days first to
  // last, with its note unless the read failed (reported here).
  [[nodiscard]] bool plotTrace(int i, int series, DateTime first, DateTime last);
  // What a trace's read gave, kept until the trace is drawn.
  struct TraceRead {
    ChartPoints points;
    std::vector<ChartMarkerLine> markers;
    SeriesRead read;
  };
  // Plans which traces of a whole drawing are read together (those of one
  // source at one offset), and the traces read with trace i (itself alone
  // unless planned).
  void planSharedReads();
  [[nodiscard]] std::vector<int> readWith(int i) const;
  // Reads traces in one pass over their rows into readsAhead_.
  void readTraces(const std::vector<int>& traces, DateTime first, DateTime last);
  // A band limit as typed (its leading number), in the units drawn.
  [[nodiscard]] Result<double> shownLimit(Quantity quantity, const QString& limit) const;

  const Env& env_;
  const Settings& settings_;
  ChartPictureWriter& pictures_;
  DetachedGraphHost detached_;
  GraphHost* host_ = &detached_;
  ShownUnits units_;
  std::vector<TraceRecord> traces_{1};  // entry 0 never holds a trace
  ChartModel chart_;
  bool showLegend_ = true;
  bool showStability_ = false;
  bool singleDay_ = true;
  bool fromControlsEnabled_ = false;
  bool gridBound_ = false;
  bool separatorVisible_ = false;
  bool drawnWhole_ = true;
  std::map<int, std::vector<int>> readTogether_;
  std::map<int, TraceRead> readsAhead_;
  std::vector<FavouriteEntry> favourites_;
  int running_ = 0;       // operations under way
  unsigned pending_ = 0;  // Change bits not announced yet
};

}  // namespace nephelon
