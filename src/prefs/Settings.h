#pragma once
// The run's settings: plain data, one struct per part, each field named for
// what it holds. Start-up makes one Settings, SettingsMapper fills it from
// the settings file, and every other part reads it; the preferences
// (PreferencesPresenter) edit it in place, so an edit is in force at once.
// Nothing here knows the file's keys or runs a rule.
//
// A default Settings is the state before any load (texts empty, boxes clear,
// no cycle entry, the four first colours); the defaults of a key missing from
// the file are the mapper's.

#include "core/Units.h"
#include "prefs/AlarmRule.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

namespace nephelon {

// [Data]: the primary database, the picture folder and the refresh cycle.
struct DataSettings {
  // The cycle lengths of the preferences' list, in list order.
  static constexpr std::array<int, 6> kCycleMinutes{10, 20, 30, 40, 50, 60};

  QString database;  // the primary weather database (file or URI)
  QString graphic;   // the folder the graph pictures are written to
  // The entry of kCycleMinutes chosen, -1 for none.
  int intervalIndex = -1;
  bool autoRefresh = false;   // refresh the current panel every minute
  bool autoGraph = false;     // redraw the graph each cycle
  bool autoExport = false;    // write each source's RSS file
  bool autoPicture = false;   // write the favourites' pictures each cycle
  bool autoDatabase = false;  // log every source each cycle
  // A current-data file unchanged for longer than this is stale and not
  // logged; 0: no file is ever stale.
  int staleMinutes = 30;

  // The cycle length in minutes: 10..60, 0 with no entry chosen.
  [[nodiscard]] qint16 intervalMinutes() const;

  friend bool operator==(const DataSettings&, const DataSettings&) = default;
};

// The axis limits of one bandwidth group, as the user typed them (the charts
// read their leading number, so "990 hPa" is 990).
struct TraceBand {
  QString min;
  QString max;

  friend bool operator==(const TraceBand&, const TraceBand&) = default;
};

// [Trace]: the five bandwidth groups of the data types (dataTypeInfo).
struct TraceSettings {
  TraceBand barometer;
  TraceBand temperature;
  TraceBand humidity;
  TraceBand windSpeed;
  TraceBand rainfall;

  // The band of a data type's bandwidth group: 0 barometer .. 4 rainfall;
  // an empty band for any other number.
  [[nodiscard]] const TraceBand& ofGroup(int bandwidthGroup) const;

  friend bool operator==(const TraceSettings&, const TraceSettings&) = default;
};

// [Colour]: colour numbers (red + 256 green + 65536 blue).
struct ColourSettings {
  static constexpr qint32 kBlack = 0;
  static constexpr qint32 kWhite = 16777215;
  static constexpr qint32 kYellow = 65535;

  qint32 screenText = kBlack;  // the graph and summaries on screen
  qint32 screenBack = kWhite;
  qint32 pictureText = kYellow;  // the exported graph pictures
  qint32 pictureBack = kBlack;

  friend bool operator==(const ColourSettings&, const ColourSettings&) = default;
};

// The error mail (kept in [Misc]).
struct MailSettings {
  bool enabled = false;  // mail each error of an unattended run
  QString smtpHost;      // host, or host:port
  QString user;          // empty: no login
  QString password;      // in the clear here; only the file holds it sealed
  QString from;
  QString to;  // recipients separated by ";"

  friend bool operator==(const MailSettings&, const MailSettings&) = default;
};

// The window's look (Misc/Appearance): the desktop's preference, or one
// forced.
enum class Appearance { Auto, Light, Dark };

// [Misc]: the rest.
struct MiscSettings {
  bool firstRun = true;     // no settings saved yet
  bool unattended = false;  // errors go to the log (and mail), not to boxes
  QString errorLog;
  QString rssTemplate;  // the template each source's RSS file is written from
  Appearance appearance = Appearance::Auto;

  friend bool operator==(const MiscSettings&, const MiscSettings&) = default;
};

// [Units]: the units values are shown in to a person (the window, and the
// command line when asked). What is stored, exported and served keeps the
// stored units, which are the default.
struct UnitSettings {
  ShownUnits shown;

  friend bool operator==(const UnitSettings&, const UnitSettings&) = default;
};

// [Web]: the live web page a long run (--headless, the window) serves from
// its own process, as `nephelon web` does: off unless Enabled, on the
// loopback address unless Listen names another.
struct WebSettings {
  static constexpr int kDefaultPort = 8750;
  bool enabled = false;
  QString listen;  // empty: 127.0.0.1
  int port = kDefaultPort;

  friend bool operator==(const WebSettings&, const WebSettings&) = default;
};

// [Mqtt]: each reading published to an MQTT broker under topic (the
// prefix), with the sensors announced under discoveryPrefix for home
// automation when discovery is on. Off unless Enabled.
struct MqttSettings {
  static constexpr int kDefaultPort = 1883;
  bool enabled = false;
  QString host;
  int port = kDefaultPort;
  QString user;      // empty: no login
  QString password;  // in the clear here; only the file holds it sealed
  bool tls = false;
  QString caFile;  // the certificate authority a TLS broker is checked against
  QString topic = QStringLiteral("nephelon");
  bool discovery = true;
  QString discoveryPrefix = QStringLiteral("homeassistant");

  // Whether caFile names a file that opens for reading, as a TLS
  // connection will need it (a folder does not).
  [[nodiscard]] bool caFileReadable() const;

  friend bool operator==(const MqttSettings&, const MqttSettings&) = default;
};

// [Reports]: the bases of the climate reports' heating and cooling degree
// days, in degrees Celsius.
struct ReportSettings {
  static constexpr double kDefaultBase = 18.3;
  double heatBase = kDefaultBase;
  double coolBase = kDefaultBase;

  friend bool operator==(const ReportSettings&, const ReportSettings&) = default;
};

// [Alarms]: the rules (AlarmN, in the order of N; a number may be missing)
// and the channels of the log and the mail.
struct AlarmSettings {
  std::vector<AlarmRule> rules;
  bool silent = true;  // a stale current-data file raises "station silent"
  QString log;         // the alarm log; empty: AlarmLog.txt beside the error log
  bool mail = false;   // mail each raise and clear
  QString to;          // its recipients; empty: the error mail's

  // Adds rule as the number after the highest (the rules are kept in the
  // order of their numbers, so no other rule is renumbered); its number.
  int add(AlarmRule rule) {
    rule.number = rules.empty() ? 1 : rules.back().number + 1;
    rules.push_back(std::move(rule));
    return rules.back().number;
  }

  friend bool operator==(const AlarmSettings&, const AlarmSettings&) = default;
};

class Settings {
 public:
  [[nodiscard]] const DataSettings& data() const { return data_; }
  [[nodiscard]] DataSettings& data() { return data_; }
  [[nodiscard]] const TraceSettings& trace() const { return trace_; }
  [[nodiscard]] TraceSettings& trace() { return trace_; }
  [[nodiscard]] const ColourSettings& colour() const { return colour_; }
  [[nodiscard]] ColourSettings& colour() { return colour_; }
  [[nodiscard]] const MailSettings& mail() const { return mail_; }
  [[nodiscard]] MailSettings& mail() { return mail_; }
  [[nodiscard]] const MiscSettings& misc() const { return misc_; }
  [[nodiscard]] MiscSettings& misc() { return misc_; }
  [[nodiscard]] const UnitSettings& units() const { return units_; }
  [[nodiscard]] UnitSettings& units() { return units_; }
  [[nodiscard]] const WebSettings& web() const { return web_; }
  [[nodiscard]] WebSettings& web() { return web_; }
  [[nodiscard]] const MqttSettings& mqtt() const { return mqtt_; }
  [[nodiscard]] MqttSettings& mqtt() { return mqtt_; }
  [[nodiscard]] const ReportSettings& reports() const { return reports_; }
  [[nodiscard]] ReportSettings& reports() { return reports_; }
  [[nodiscard]] const AlarmSettings& alarms() const { return alarms_; }
  [[nodiscard]] AlarmSettings& alarms() { return alarms_; }
  // The alarm log: [Alarms] AlarmLog, else the default, AlarmLog.txt in
  // the error log's folder (the preferences show it while AlarmLog is empty).
  [[nodiscard]] QString alarmLogPath() const;
  [[nodiscard]] QString defaultAlarmLogPath() const;

  friend bool operator==(const Settings&, const Settings&) = default;

 private:
  DataSettings data_;
  TraceSettings trace_;
  ColourSettings colour_;
  MailSettings mail_;
  MiscSettings misc_;
  UnitSettings units_;
  WebSettings web_;
  MqttSettings mqtt_;
  ReportSettings reports_;
  AlarmSettings alarms_;
};

}  // namespace nephelon
