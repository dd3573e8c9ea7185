// libFuzzer target: the settings file reader. The input is the settings
// file; the store reads it and the holder loads the preferences from it as
// at start-up. A load that fails says why; whatever the file holds, the
// cycle length stays one of the list's or 0. What loads must survive a save:
// saved and loaded again, every text, the list index, the colours and the
// first-run flag come back as they were.

#include "FuzzEnv.h"
#include "prefs/SettingsHolder.h"
#include "prefs/SettingsStore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nephelon;
  fuzz::FuzzEnv& f = fuzz::fuzzEnv();
  const QString path = f.writeFile(QStringLiteral("Nephelon.conf"), data, size);
  SettingsStore store(path);
  SettingsHolder holder(f.env, store);
  const long before = f.errors.reports;
  const bool loaded = holder.loadSettings();
  if (!holder.hasLoaded()) __builtin_trap();
  if (!loaded && f.errors.reports == before) __builtin_trap();
  const qint16 interval = holder.getInterval();
  const auto& cycles = SettingsHolder::kCycleMinutes;
  if (interval != 0 && std::find(cycles.begin(), cycles.end(), interval) == cycles.end()) __builtin_trap();
  if (!loaded) return 0;

  if (!holder.saveSettings()) __builtin_trap();
  SettingsStore savedStore(path);
  SettingsHolder again(f.env, savedStore);
  if (!again.loadSettings()) __builtin_trap();
  for (int i = 0; i < SettingsHolder::kTextCount; ++i) {
    if (again.text(i) != holder.text(i)) __builtin_trap();
  }
  if (again.intervalIndex() != holder.intervalIndex() || again.FirstTimeRun() ||
      again.fontColour() != holder.fontColour() || again.backColour() != holder.backColour() ||
      again.fontColourExport() != holder.fontColourExport() ||
      again.backColourExport() != holder.backColourExport()) {
    __builtin_trap();
  }
  return 0;
}
