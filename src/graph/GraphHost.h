#pragma once
// What the history graph reads from the program around it: the From and To
// dates of the graph (days at midnight) and the loaded sources, which give a
// trace its database and data ID.

#include "core/DateTime.h"
#include "sources/SourceCollection.h"

namespace nephelon {

class GraphHost {
 public:
  virtual ~GraphHost() = default;
  [[nodiscard]] virtual DateTime fromDate() const = 0;
  [[nodiscard]] virtual DateTime toDate() const = 0;
  virtual void setFromDate(DateTime day) = 0;
  virtual void setToDate(DateTime day) = 0;
  [[nodiscard]] virtual const SourceCollection& sources() const = 0;
};

}  // namespace nephelon
