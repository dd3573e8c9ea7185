#pragma once
// The history graph, its traces and the favourites, without any widget: the
// trace list, the chart model it draws into, the three graph options, the
// date controls' handlers, the favourites and traces menus, and the picture
// export. Start-up and the refresh cycle reach it through GraphOperations;
// the window shows its state and forwards its events here; the command line
// drives it directly.
//
// The graph's dates and the loaded sources belong to the program around it
// (GraphHost, attached before the first drawing). Favourites live in the
// primary database's Favorites and Traces tables; every database operation
// opens its own connection. Failures are reported through the Env with the
// operation's title; nothing throws.
//
// The X axis counts hours from midnight of the first day drawn; traces with
// day offsets lie over each other hour by hour.

#include "app/MainExtensions.h"
#include "core/Env.h"
#include "graph/ChartModel.h"
#include "graph/DetachedGraphHost.h"
#include "graph/TraceRecord.h"

#include <QString>
#include <optional>
#include <vector>

namespace nephelon {

class ChartPictureWriter;
class SettingsHolder;
struct SeriesRead;

// What the trace editor hands back when "Add" was pressed.
struct TraceChoice {
  qint16 SourceID = 0;
  QString SourceName;
  qint16 DataType = 0;
  QString DataTypeName;
  qint32 TraceColor = 0;
  bool ShowNotes = false;
  qint16 Offset = 0;
};

// One favourite of the Favourites menu: caption FavName, tag FavID.
struct FavouriteEntry {
  QString caption;
  QString tag;
};

class HistoryGraph final : public GraphOperations {
 public:
  HistoryGraph(const Env& env, const SettingsHolder& settings, ChartPictureWriter& pictures);

  // The dates and sources to draw from, which must outlive this object;
  // until then the graph keeps dates of its own and knows no sources.
  void attach(GraphHost& host) { host_ = &host; }

  // --- What start-up and the cycle ask --------------------------------
  void loadFavouritesMenu() override;
  void applyScreenColours(qint32 fontColour, qint32 backColour) override;
  void prepareGraph() override;
  [[nodiscard]] std::optional<qint32> firstFavourite() const override;
  [[nodiscard]] bool loadFav(qint32 favID) override;
  [[nodiscard]] bool refreshGraph() override;
  // The picture of the graph as drawn, as Graphic + "/wgraph" + n + ".gif".
  [[nodiscard]] bool exportGraphPicture(int pictureNumber) override;

  // --- Drawing --------------------------------------------------------
  [[nodiscard]] bool drawTrace(int i);
  void applySingleDayMode();
  // The picture at path, dressed as the export dresses it (size, legend
  // below, export colours, single-day titles), then the screen look back.
  // Silent; false when no file was written.
  [[nodiscard]] bool writePicture(const QString& path);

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

  // --- Date controls --------------------------------------------------
  // A date picker (0 From, 1 To) changed to day.
  void datePicked(int index, DateTime day);
  void cmdDate(int index);   // From -1 / +1 day
  void cmdDate2(int index);  // To -1 / +1 day
  void cmdDate3(int index);  // both -1 / +1 day
  void cmdRefresh();

  // --- Options menu ---------------------------------------------------
  void toggleShowLegend();
  void toggleShowStability();
  void toggleSingleDayRange();
  [[nodiscard]] bool showLegend() const { return showLegend_; }
  [[nodiscard]] bool showStability() const { return showStability_; }
  [[nodiscard]] bool singleDayRange() const { return singleDay_; }
  // Set the check marks without the menu's side effects (for the commands).
  void setShowStability(bool on) { showStability_ = on; }
  void setSingleDayRange(bool on) { singleDay_ = on; }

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

 private:
  [[nodiscard]] GraphHost& host() const { return *host_; }
  void emptyTraceList() { traces_.resize(1); }
  [[nodiscard]] int calendarDaysFromTo() const;
  // Series number series from the read of trace i, with its note unless the
  // read failed (reported here).
  [[nodiscard]] bool plotTrace(int i, int series, const SeriesRead& read);

  const Env& env_;
  const SettingsHolder& settings_;
  ChartPictureWriter& pictures_;
  DetachedGraphHost detached_;
  GraphHost* host_ = &detached_;
  std::vector<TraceRecord> traces_{1};  // entry 0 never holds a trace
  ChartModel chart_;
  bool showLegend_ = true;
  bool showStability_ = false;
  bool singleDay_ = true;
  bool fromControlsEnabled_ = false;
  bool gridBound_ = false;
  bool separatorVisible_ = false;
  std::vector<FavouriteEntry> favourites_;
};

}  // namespace nephelon
