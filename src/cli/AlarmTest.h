#pragma once
// The Test of the preferences' Alarms tab over a run's channels: a test
// alarm (rule 0, source "Nephelon", "test alarm", raised, without a value,
// at the clock's time) told through the alarm log always, the alarm mail
// while AlarmMail is ticked, and each channel the run adds (the desktop
// while the window runs, MQTT); each answers whether it got there. The
// settings are read at each test, so it tells with what the dialog holds,
// saved or not. Nothing reaches the alarm state file, and no failure is
// reported: the dialog says it.
//
// Env, settings, log and mail outlive it; the window's thread.

#include "alarm/AlarmEvent.h"
#include "alarm/AlarmLog.h"
#include "alarm/AlarmMail.h"
#include "core/Env.h"
#include "core/Result.h"
#include "prefs/PreferencesPresenter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace nephelon {

class Settings;

class AlarmTest {
 public:
  using Answer = std::function<void(const Status& told)>;
  // Tells event through a channel and answers once, at once or later.
  using Tell = std::function<void(const AlarmEvent& event, Answer answer)>;

  AlarmTest(const Env& env, const Settings& settings, AlarmLog& log, AlarmMail& mail);

  // A channel, tested while isSet says so (always without one).
  void addChannel(QString name, Tell tell, std::function<bool()> isSet = {});
  // The test alarm as it is told now.
  [[nodiscard]] AlarmEvent event() const;
  // The presenter's AlarmTester: tells the channels that are set, in the
  // order they were added, and gives their names.
  QStringList run(const PreferencesPresenter::AlarmTestAnswer& answer);

 private:
  struct Channel {
    QString name;
    Tell tell;
    std::function<bool()> isSet;
  };
  const Env& env_;
  std::vector<Channel> channels_;
};

}  // namespace nephelon
