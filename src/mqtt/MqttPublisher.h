#pragma once
// Publishes a run's readings over MQTT as [Mqtt] asks (mqtt/MqttMessage.h
// gives the topics): each logged reading on the state topic, each rewrite
// of a source's current-data file on the current topic (at most once every
// 10 s a source), the run's status with its will, and the discovery configs
// once per connection. As an alarm listener, each raise and clear, and each
// source's alarms that are on (again at each connection, so a broker that
// kept nothing learns them).
//
// Never in the cycle's way: the client's thread does the network; what the
// cycle hands over is kept and published once the cycle has returned to the
// event loop. A broker that cannot be reached is reported once ("MQTT
// Error: "), and once when it is back.
//
// Lives on the cycle's thread; the Env, the settings and the watched
// sources outlive it.

#include "alarm/AlarmEvent.h"
#include "app/MainExtensions.h"
#include "core/Env.h"
#include "mqtt/MqttClient.h"
#include "prefs/Settings.h"
#include "sources/SourceCollection.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <map>
#include <vector>

namespace nephelon {

class MqttPublisher : public QObject, public ReadingObserver, public AlarmListener {
  Q_OBJECT

 public:
  static constexpr int kFilePollMs = 1000;
  static constexpr qint64 kCurrentEveryMs = 10 * 1000;

  MqttPublisher(const Env& env, const Settings& settings, QObject* parent = nullptr);
  ~MqttPublisher() override;

  // Starts connecting and, when the event loop runs, watching the current
  // files of sources (the cycle's). A failure (reported) when the client
  // cannot be had at all; the run goes on without it.
  [[nodiscard]] bool start(const SourceCollection& sources);
  // Says offline, waits up to milliseconds for the broker to take what was
  // published, and disconnects. The --once run gives it its 5 s; a long
  // run's stop a second.
  void finish(int milliseconds);

  // The alarms on when the run starts (the state file's), so that what is
  // published as on holds them too, before the first raise or clear. Before start().
  void setRaisedAlarms(std::vector<AlarmEvent> raised) { raised_ = std::move(raised); }

  void currentRead(const Source& source, const Reading& reading) override;
  void readingLogged(const Source& source, const Reading& reading) override;
  void alarmChanged(const AlarmEvent& event) override;

  // The QoS 1 messages the broker has taken so far.
  [[nodiscard]] int acknowledged() const { return client_.acknowledged(); }

  // One look at every watched file, as the timer takes it.
  void pollFiles();
  // Publishes what the cycle handed over; the event loop runs it after the cycle.
  void publishHanded();

 private:
  struct Handed {
    Source source;
    Reading reading;
    bool logged = false;  // else read
  };
  struct Seen {
    QByteArray file;          // time and size last published, or noted at the first look
    qint64 publishedMs = -1;  // when current was last published
  };
  // The loaded source of that name; one of the name alone when none is.
  [[nodiscard]] Source sourceNamed(const QString& name) const;
  void publishAlarm(const AlarmEvent& event);
  void publishRaised(const Source& source);
  // Publishes reading as current when the file changed and 10 s have passed.
  void offerCurrent(const Source& source, const Reading* reading);
  void onLinkUp();
  void onLinkDown(const QString& why, bool refused);
  [[nodiscard]] QString title() const { return QStringLiteral("MQTT Error: "); }

  const Env& env_;
  const MqttSettings mqtt_;
  MqttClient client_;
  const SourceCollection* sources_ = nullptr;
  QTimer poll_;
  QTimer handOver_;
  std::vector<Handed> handed_;
  std::vector<AlarmEvent> handedAlarms_;
  std::vector<AlarmEvent> raised_;  // every source's alarms that are on
  std::map<qint32, Seen> seen_;
  bool started_ = false;
  bool finished_ = false;
  bool reportedDown_ = false;
};

}  // namespace nephelon
