#pragma once
// The graph's dates and sources as Main holds them: the graph's From and To
// are Main's graphFrom and graphTo.

#include "app/Main.h"
#include "graph/GraphHost.h"

namespace nephelon {

class MainGraphHost final : public GraphHost {
 public:
  explicit MainGraphHost(Main& main) : main_(main) {}
  [[nodiscard]] DateTime fromDate() const override { return main_.graphFrom(); }
  [[nodiscard]] DateTime toDate() const override { return main_.graphTo(); }
  void setFromDate(DateTime day) override { main_.setGraphFrom(day); }
  void setToDate(DateTime day) override { main_.setGraphTo(day); }
  [[nodiscard]] const SourceCollection& sources() const override { return main_.sources(); }

 private:
  Main& main_;
};

}  // namespace nephelon
