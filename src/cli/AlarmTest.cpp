/*
 * Sends one made-up alarm through a list of channels, each a name, a function that tells and an
 * optional condition. The constructor puts in the log and the mail, addChannel appends more, and
 * run picks the channels whose condition holds at that moment before telling them.
 */
#include "cli/AlarmTest.h"

#include "core/DateFormat.h"

#include "prefs/Settings.h"

#include <QDateTime>

namespace nephelon {

AlarmTest::AlarmTest(const Env& env, const Settings& settings, AlarmLog& log, AlarmMail& mail) : env_(env) {
  addChannel(QStringLiteral("alarm log"), [&log](const AlarmEvent& e, const Answer& answer) { answer(log.write(e)); });
  addChannel(
      QStringLiteral("mail"), [&mail](const AlarmEvent& e, const Answer& answer) { answer(mail.send(e)); },
      [&settings] { return settings.alarms().mail; });
}

void AlarmTest::addChannel(QString name, Tell tell, std::function<bool()> isSet) {
  channels_.push_back({std::move(name), std::move(tell), std::move(isSet)});
}

AlarmEvent AlarmTest::event() const {
  AlarmEvent test;
  test.rule = 0;
  test.source = QStringLiteral("Nephelon");
  test.text = QStringLiteral("test alarm");
  test.on = true;
  test.time = isoDateTime(env_.clock().now());
  return test;
}

QStringList AlarmTest::run(const PreferencesPresenter::AlarmTestAnswer& answer) {
  std::vector<const Channel*> set;
  QStringList names;
  for (const Channel& c : channels_) {
    // A channel without a condition counts as set.
    if (c.isSet && !c.isSet()) continue;
    set.push_back(&c);
    names << c.name;
  }
  const AlarmEvent test = event();
  for (const Channel* c : set) {
    // The answer function and the name are copied into the callback, since a channel may answer
    // after run has returned. One may also answer at once, so the caller can hear results before
    // it has the names.
    c->tell(test, [answer, name = c->name](const Status& told) { answer(name, told); });
  }
  return names;
}

}  // namespace nephelon
