#pragma once
// The history graph of a run without a window: the graph itself, the
// offscreen picture files it writes, and the exports list the cycle reads
// (which the preferences dialog would load in a windowed run). Main is made
// with operations() and attached right after, so the graph reads Main's
// dates and sources.

#include "graph/HistoryGraph.h"
#include "app/MainGraphHost.h"
#include "graph/ChartPictureWriter.h"

#include <memory>

namespace nephelon {

class Main;
class RunContext;

class CycleGraph {
 public:
  explicit CycleGraph(RunContext& context);

  [[nodiscard]] HistoryGraph& operations() { return graph_; }
  void attach(Main& main);

  // The pictures a due cycle writes with AutoGraph and AutoPicture on, now:
  // each favourite ticked for export loaded, drawn and written. The number
  // of pictures written.
  int writeCyclePictures();

 private:
  RunContext& context_;
  std::unique_ptr<ChartPictureWriter> pictures_;
  HistoryGraph graph_;
  std::unique_ptr<MainGraphHost> host_;
  Main* main_ = nullptr;  // the attached Main, which outlives this run
};

}  // namespace nephelon
