/*
 * Finds the moments when an alarm goes on or off and passes on only those. staleChecked and
 * readingLogged turn what the cycle saw into findings; apply compares them with the alarms in the
 * state file, saves the new set and then tells the listeners. The object itself remembers no alarm
 * between calls, so the file decides what counts as already told.
 */
#include "alarm/AlarmMonitor.h"

#include "alarm/AlarmState.h"
#include "core/DateFormat.h"
#include "prefs/Settings.h"

#include <algorithm>
#include <utility>

namespace nephelon {

namespace {

const QString kAlarmErrorTitle = QStringLiteral("Alarm Error: ");

}  // namespace

AlarmMonitor::AlarmMonitor(const Env& env, const Settings& settings, QString statePath)
    : env_(env), settings_(settings), statePath_(std::move(statePath)) {}

void AlarmMonitor::staleChecked(const Source& source, bool stale) {
  if (!settings_.alarms().silent || !source.enabled) return;
  // The former state is ignored: this alarm is on exactly while the source is stale, so the first
  // check that is not stale clears it.
  apply(source.sourceName, isoDateTime(env_.clock().now()),
        {{kSilentRule, silentText(), std::nullopt, [stale](bool) { return stale; }}});
}

void AlarmMonitor::readingLogged(const Source& source, const Reading& reading) {
  if (!source.enabled) return;
  const ShownUnits& units = settings_.units().shown;
  std::vector<Finding> findings;
  for (const AlarmRule& rule : settings_.alarms().rules) {
    if (!rule.appliesTo(source.sourceName)) continue;
    const double value = rule.valueOf(reading, units);
    // The function copies rule and value because apply calls it after this loop's variables are
    // gone.
    findings.push_back(
        {rule.number, rule.text(), value, [rule, value](bool wasOn) { return rule.onAfter(wasOn, value); }});
  }
  // Without findings the state file is not touched, so alarms of removed rules stay in it until an
  // evaluation that has some.
  if (findings.empty()) return;
  apply(source.sourceName, isoDateTime(reading.readDate), findings);
}

bool AlarmMonitor::stillARule(const AlarmEvent& event) const {
  // The silent station is not in the rules list, so its own switch decides whether a raised one is
  // kept.
  if (event.rule == kSilentRule) return settings_.alarms().silent && event.text == silentText();
  const auto& rules = settings_.alarms().rules;
  return std::any_of(rules.begin(), rules.end(),
                     [&](const AlarmRule& r) { return r.number == event.rule && r.text() == event.text; });
}

std::vector<AlarmEvent> AlarmMonitor::readState() {
  Result<std::vector<AlarmEvent>> raised = readRaisedAlarms(statePath_);
  if (raised.ok()) return std::move(raised.value());
  // Taken for none: the next write replaces it, so it is said once.
  if (!stateReported_) env_.reportError(kAlarmErrorTitle, raised.error());
  stateReported_ = true;
  return {};
}

void AlarmMonitor::apply(const QString& source, const QString& time, const std::vector<Finding>& findings) {
  std::vector<AlarmEvent> raised = readState();
  const auto before = raised.size();
  // Runs over the alarms of all sources, not just this one. Erasing can only shrink the list, so
  // comparing sizes is enough to know that it must be saved.
  std::erase_if(raised, [this](const AlarmEvent& e) { return !stillARule(e); });
  bool changed = raised.size() != before;
  std::vector<AlarmEvent> told;
  for (const Finding& f : findings) {
    const AlarmEvent alarm{f.rule, source, f.text, false, std::nullopt, {}};
    const auto on =
        std::find_if(raised.begin(), raised.end(), [&](const AlarmEvent& e) { return sameAlarm(e, alarm); });
    const bool wasOn = on != raised.end();
    // Off before and on now raises, on before and off now clears; an unchanged alarm is left
    // alone, and its stored event keeps the value and time of the raise.
    if (f.onAfter(wasOn) == wasOn) continue;
    AlarmEvent event{f.rule, source, f.text, !wasOn, f.value, time};
    if (wasOn) {
      raised.erase(on);
    } else {
      // Has to copy the event, since it is moved into told just below.
      raised.push_back(event);
    }
    told.push_back(std::move(event));
    changed = true;
  }
  // Saved before the listeners are told, so a run that ends while one of them is working does not
  // tell the same change again at the next start.
  if (changed) {
    if (const Status saved = writeRaisedAlarms(statePath_, raised); !saved.ok() && !stateReported_) {
      // The flag is shared with readState and not reset, so only the first failure of either kind
      // is reported.
      stateReported_ = true;
      env_.reportError(kAlarmErrorTitle, saved.error());
    }
  }
  for (const AlarmEvent& event : told) {
    for (AlarmListener* listener : listeners_) listener->alarmChanged(event);
  }
}

}  // namespace nephelon
