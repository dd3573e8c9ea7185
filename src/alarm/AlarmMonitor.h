#pragma once
// Evaluates the alarms as the cycle logs (the refresh cycle of --headless
// and the window, and --once): each rule of the settings' [Alarms] for each
// enabled source it is for, when that source's reading is logged, and the silent
// station (rule 0, "station silent") for every source whose current-data
// file the cycle finds stale, while [Alarms] Silent is on.
//
// An alarm is one rule's for one source; it is known by the rule's number,
// its text and the source's name, so a rule renumbered or whose condition
// is edited starts afresh. It is told once when raised and once when
// cleared: the alarms that are on are kept in the state file
// (alarm/AlarmState.h), read and written at each evaluation, so that
// restarts and separate --once runs tell nothing twice. Those of rules that
// are gone are dropped from it unsaid.
//
// The listeners are told in the order they were added, each of every event;
// each reports its own failures, so one that fails stops neither the others
// nor the cycle. A state file that cannot be read or written is reported
// once per run. The settings are read at each evaluation (the preferences
// may change them). Env, settings and listeners outlive the monitor; it
// runs on the cycle's thread.

#include "alarm/AlarmEvent.h"
#include "app/MainExtensions.h"
#include "core/Env.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace nephelon {

class Settings;

class AlarmMonitor final : public ReadingObserver {
 public:
  static constexpr int kSilentRule = 0;
  [[nodiscard]] static QString silentText() { return QStringLiteral("station silent"); }

  AlarmMonitor(const Env& env, const Settings& settings, QString statePath);

  void addListener(AlarmListener& listener) { listeners_.push_back(&listener); }

  void staleChecked(const Source& source, bool stale) override;
  void readingLogged(const Source& source, const Reading& reading) override;

 private:
  // One alarm of a source as this evaluation finds it: on after its value,
  // given whether it was on.
  struct Finding {
    int rule = 0;
    QString text;
    std::optional<double> value;
    std::function<bool(bool wasOn)> onAfter;
  };
  // Applies the findings of source (at time) to the state, saves it when it
  // changed and tells the listeners what changed.
  void apply(const QString& source, const QString& time, const std::vector<Finding>& findings);
  [[nodiscard]] std::vector<AlarmEvent> readState();
  // Whether event's rule is still one of the settings'.
  [[nodiscard]] bool stillARule(const AlarmEvent& event) const;

  const Env& env_;
  const Settings& settings_;
  QString statePath_;
  std::vector<AlarmListener*> listeners_;
  bool stateReported_ = false;
};

}  // namespace nephelon
