#pragma once
// The graph's dates and sources as Main holds them.

#include "app/Main.h"
#include "graph/GraphHost.h"

namespace nephelon {

class MainGraphHost final : public GraphHost {
 public:
  explicit MainGraphHost(Main& main) : main_(main) {}
  [[nodiscard]] DateTime fromDate() const override { return main_.DPick(0); }
  [[nodiscard]] DateTime toDate() const override { return main_.DPick(1); }
  void setFromDate(DateTime day) override { main_.setDPick(0, day); }
  void setToDate(DateTime day) override { main_.setDPick(1, day); }
  [[nodiscard]] const SourceCollection& sources() const override { return main_.sources(); }

 private:
  Main& main_;
};

}  // namespace nephelon
