#pragma once
// Dates and sources of a graph that no program holds: dates of its own, no
// loaded sources. The graph uses it until it is attached to a program.

#include "graph/GraphHost.h"

namespace nephelon {

class DetachedGraphHost final : public GraphHost {
 public:
  [[nodiscard]] DateTime fromDate() const override { return from_; }
  [[nodiscard]] DateTime toDate() const override { return to_; }
  void setFromDate(DateTime day) override { from_ = day; }
  void setToDate(DateTime day) override { to_ = day; }
  [[nodiscard]] const SourceCollection& sources() const override { return sources_; }
  // Where a caller without a program puts the sources the graph may read.
  [[nodiscard]] SourceCollection& loadedSources() { return sources_; }

 private:
  DateTime from_;
  DateTime to_;
  SourceCollection sources_;
};

}  // namespace nephelon
