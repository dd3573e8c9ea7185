#include "cli/CycleGraph.h"

#include "app/Main.h"
#include "cli/RunContext.h"

namespace nephelon {

CycleGraph::CycleGraph(RunContext& context)
    : context_(context), pictures_(context.pictureWriter()), graph_(context.env(), context.settings(), *pictures_) {
  // Loading the settings fills the exports list too.
  if (!context.preferences().hasLoaded()) (void)context.loadSettings();
}

void CycleGraph::attach(Main& main) {
  main_ = &main;
  host_ = std::make_unique<MainGraphHost>(main);
  graph_.attach(*host_);
}

int CycleGraph::writeCyclePictures() {
  const DataSettings& data = context_.settings().data();
  if (!data.autoGraph || !data.autoPicture) return 0;
  if (!host_ || main_ == nullptr) return 0;
  // The dates of start-up: To today, From the day before.
  const DateTime today = context_.env().clock().now().date();
  host_->setToDate(today);
  host_->setFromDate(today.addDays(-1));
  return main_->exportPictures().written;
}

}  // namespace nephelon
