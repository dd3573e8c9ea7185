/*
 * Works as a queue between the cycle and the MQTT client. The observer calls only append to
 * handed_ or handedAlarms_ and arm a zero timer, whose publishHanded empties both once the event
 * loop runs. Current readings come in two ways, handed over or found by the poll timer, and meet
 * in offerCurrent, where seen_ decides whether they go out. raised_ outlasts a connection, so that
 * onLinkUp can publish it again. finished_, set by finish or a failed start, makes later
 * hand-overs and link signals do nothing.
 */
#include "mqtt/MqttPublisher.h"

#include "core/CurrentDataReader.h"
#include "sources/SourceRefresh.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <optional>

namespace nephelon {

namespace {

constexpr int kStopWaitMs = 1000;

}  // namespace

MqttPublisher::MqttPublisher(const Env& env, const Settings& settings, QObject* parent)
    : QObject(parent), env_(env), mqtt_(settings.mqtt()), client_(settings.mqtt()) {
  poll_.setInterval(kFilePollMs);
  connect(&poll_, &QTimer::timeout, this, &MqttPublisher::pollFiles);
  handOver_.setSingleShot(true);
  handOver_.setInterval(0);
  connect(&handOver_, &QTimer::timeout, this, &MqttPublisher::publishHanded);
  connect(&client_, &MqttClient::linkUp, this, &MqttPublisher::onLinkUp);
  connect(&client_, &MqttClient::linkDown, this, &MqttPublisher::onLinkDown);
}

MqttPublisher::~MqttPublisher() { finish(kStopWaitMs); }

bool MqttPublisher::start(const SourceCollection& sources) {
  sources_ = &sources;
  if (const Status started = client_.start(statusMessage(mqtt_, false)); !started) {
    env_.reportError(
        title(),
        QStringLiteral("Nothing is published to the MQTT broker at %1: %2").arg(client_.address(), started.error()));
    finished_ = true;
    return false;
  }
  started_ = true;
  // The files as they stand count as seen, so the first current message waits for a rewrite.
  sources.forEach([this](const LoadedSource& s) { seen_[s.source.sourceID].file = currentFileMark(s.source); });
  poll_.start();
  return true;
}

void MqttPublisher::finish(int milliseconds) {
  if (finished_) return;
  poll_.stop();
  // Hand-overs whose timer has not fired yet would otherwise be lost, as the event loop may not
  // run again.
  publishHanded();
  if (!started_) {
    finished_ = true;
    return;
  }
  // A connection still being made is let finish (its online and discovery
  // go out then), unless the broker was found out of reach.
  const QDeadlineTimer deadline(milliseconds);
  // Events are run by hand so that linkUp reaches onLinkUp while finished_ is still false; a
  // linkDown sets reportedDown_ and ends the wait early. With 5000 ms given and a connection made
  // after 300, about 4700 are left for the acknowledgements.
  while (!client_.isConnected() && !reportedDown_ && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  // A linkUp still queued is delivered here; after the next line onLinkUp would return without
  // publishing.
  QCoreApplication::processEvents();
  finished_ = true;
  // Said outright, since a broker sends the will only when a connection ends without a proper
  // disconnect.
  if (client_.isConnected()) (void)client_.publish(statusMessage(mqtt_, false));
  const bool taken = client_.isConnected() && client_.waitForAcknowledged(static_cast<int>(deadline.remainingTime()));
  if (!taken && !reportedDown_ && client_.unacknowledged() > 0) {
    env_.reportError(title(), QStringLiteral("The MQTT broker at %1 did not take %2 message(s) in time")
                                  .arg(client_.address())
                                  .arg(client_.unacknowledged()));
  }
  client_.stop();
}

void MqttPublisher::currentRead(const Source& source, const Reading& reading) {
  if (!started_ || finished_) return;
  handed_.push_back({source, reading, false});
  if (!handOver_.isActive()) handOver_.start();
}

void MqttPublisher::readingLogged(const Source& source, const Reading& reading) {
  if (!started_ || finished_) return;
  handed_.push_back({source, reading, true});
  if (!handOver_.isActive()) handOver_.start();
}

void MqttPublisher::alarmChanged(const AlarmEvent& event) {
  if (!started_ || finished_) return;
  handedAlarms_.push_back(event);
  if (!handOver_.isActive()) handOver_.start();
}

void MqttPublisher::publishHanded() {
  handOver_.stop();
  // Both queues are emptied before anything is published, so what is handed over meanwhile stays
  // for the next turn. Alarms go first, then the readings in the order they came.
  const std::vector<Handed> handed = std::move(handed_);
  handed_.clear();
  const std::vector<AlarmEvent> alarms = std::move(handedAlarms_);
  handedAlarms_.clear();
  for (const AlarmEvent& event : alarms) publishAlarm(event);
  for (const Handed& h : handed) {
    if (h.logged) {
      (void)client_.publish(stateMessage(mqtt_, h.source, h.reading));
    } else {
      offerCurrent(h.source, &h.reading);
    }
  }
}

void MqttPublisher::pollFiles() {
  if (sources_ == nullptr) return;
  sources_->forEach([this](const LoadedSource& s) { offerCurrent(s.source, nullptr); });
}

// For a source already seen, the file's mark must differ, 10 s must have passed since the last
// publication and the client must be connected; until then seen.file keeps the old mark. Published
// at 20000 and rewritten at 23000, the file is held back, as 3000 is under 10000, and a look from
// 30000 on publishes it.
void MqttPublisher::offerCurrent(const Source& source, const Reading* reading) {
  auto [at, first] = seen_.try_emplace(source.sourceID);
  Seen& seen = at->second;
  const QByteArray mark = currentFileMark(source);
  if (first) {
    // A source added since the start: its file as it is now is no change.
    seen.file = mark;
    return;
  }
  if (mark == seen.file) return;
  const qint64 now = env_.clock().epochMs();
  // Left as changed, so a later look publishes it once the pause is over.
  if (seen.publishedMs >= 0 && now - seen.publishedMs < kCurrentEveryMs) return;
  if (!client_.isConnected()) return;
  Reading read;
  if (reading == nullptr) {
    // Read quietly: the cycle reports a file that cannot be read.
    const Result<bool> got = readCurrentData(source.sourceFileName, currentDataFormat(source), read, env_.clock());
    if (!got.ok() || !got.value()) return;
    reading = &read;
  }
  // Noted only after the read has succeeded, so a file that could not be read is tried again at
  // the next poll.
  seen.file = mark;
  seen.publishedMs = now;
  (void)client_.publish(currentMessage(mqtt_, source, *reading));
}

Source MqttPublisher::sourceNamed(const QString& name) const {
  std::optional<Source> found;
  if (sources_ != nullptr) {
    sources_->forEach([&](const LoadedSource& s) {
      if (!found && s.source.sourceName == name) found = s.source;
    });
  }
  if (found) return *found;
  Source alone;
  alone.sourceName = name;
  return alone;
}

void MqttPublisher::publishAlarm(const AlarmEvent& event) {
  // Dropped first for a raise as well as a clear, so a repeated raise replaces its entry instead
  // of being listed twice.
  std::erase_if(raised_, [&](const AlarmEvent& r) { return sameAlarm(r, event); });
  if (event.on) raised_.push_back(event);
  const Source source = sourceNamed(event.source);
  (void)client_.publish(alarmMessage(mqtt_, source, event));
  publishRaised(source);
}

// With no alarm left the message still goes out: it is retained, so the old "on" would otherwise
// stay with the broker.
void MqttPublisher::publishRaised(const Source& source) {
  std::vector<AlarmEvent> raised;
  for (const AlarmEvent& r : raised_) {
    if (r.source == source.sourceName) raised.push_back(r);
  }
  (void)client_.publish(raisedAlarmsMessage(mqtt_, source, raised));
}

void MqttPublisher::onLinkUp() {
  if (finished_) return;
  if (reportedDown_) {
    reportedDown_ = false;
    env_.reportError(title(), QStringLiteral("The MQTT broker at %1 is reached again").arg(client_.address()));
  }
  (void)client_.publish(statusMessage(mqtt_, true));
  if (sources_ == nullptr) return;
  sources_->forEach([this](const LoadedSource& s) {
    if (!s.source.enabled) return;
    if (mqtt_.discovery) {
      for (const MqttMessage& m : discoveryMessages(mqtt_, s.source)) (void)client_.publish(m);
      (void)client_.publish(alarmDiscoveryMessage(mqtt_, s.source));
    }
    publishRaised(s.source);
  });
}

// One report gets through until onLinkUp clears the flag, however often the link fails; the flag
// also stops finish from waiting.
void MqttPublisher::onLinkDown(const QString& why, bool refused) {
  if (reportedDown_ || finished_) return;
  reportedDown_ = true;
  const QString what = refused ? QStringLiteral("refused the connection") : QStringLiteral("cannot be reached");
  env_.reportError(title(), QStringLiteral("The MQTT broker at %1 %2 (%3); readings are published again once it "
                                           "takes them")
                                .arg(client_.address(), what, why));
}

}  // namespace nephelon
