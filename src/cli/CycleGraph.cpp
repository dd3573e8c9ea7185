#include "cli/CycleGraph.h"

#include "app/Main.h"
#include "cli/RunContext.h"

namespace nephelon {

CycleGraph::CycleGraph(RunContext& context)
    : context_(context), graph_(context.env(), context.settings(), pictures_) {
  // Loading the settings fills the exports list too.
  if (!context.settings().hasLoaded()) (void)context.loadSettings();
}

void CycleGraph::attach(Main& main) {
  host_ = std::make_unique<MainGraphHost>(main);
  graph_.attach(*host_);
}

int CycleGraph::writeCyclePictures() {
  const SettingsHolder& s = context_.settings();
  if (!s.check(SettingsHolder::AutoGraph) || !s.check(SettingsHolder::AutoPicture)) return 0;
  if (!host_) return 0;
  // The dates of start-up: To today, From the day before.
  const DateTime today = context_.env().clock().now().date();
  host_->setToDate(today);
  host_->setFromDate(today.addDays(-1));
  int written = 0;
  const auto& entries = s.exports();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].ticked) continue;
    (void)graph_.loadFav(entries[i].data);
    if (!graph_.refreshGraph()) break;
    if (graph_.exportGraphPicture(static_cast<int>(i))) ++written;
  }
  return written;
}

}  // namespace nephelon
