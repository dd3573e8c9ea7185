#pragma once
// Reads and writes the typed Settings in the settings store: the only place
// that knows the file's sections ([Misc], [Trace], [Data], [Colour],
// [Units], [Web], [Mqtt], [Alarms]), its keys, the default of each key that is missing, and the
// order of the load. A part of the settings added later is one struct in
// Settings.h and its keys here, read and written after the ones below.
//
// The load reads in a fixed order and stops at the first value that cannot
// be converted (or at a settings file that exists but cannot be read): that
// is reported as "Get INI Settings Error: " with the key, its value and the
// file, and the fields after it keep the state they had. The preferences
// ran their rules while the load went on (the first source shown once the
// texts were in, each refresh box checked as it was read); a LoadListener is
// told of those points.
//
// The mail and MQTT passwords are sealed in the file (PasswordProtector, its key file
// beside the settings file). A stored password that cannot be opened is
// reported and does not stop the load; it is written back as it was while
// the field stays empty, so a fix of the key brings it back.
//
// The Env and the store must outlive the mapper.

#include "core/Env.h"
#include "prefs/PasswordProtector.h"
#include "prefs/Settings.h"

#include <QString>

namespace nephelon {

class SettingsStore;

class SettingsMapper {
 public:
  // Called on the settings being loaded, at the points of the load where
  // the preferences step in. Every call is made only when the load got that
  // far.
  class LoadListener {
   public:
    virtual ~LoadListener() = default;
    // Every text is read (the primary database among them); the cycle, the
    // boxes and the colours follow.
    virtual void textsRead() {}
    // One of the boxes with a tick rule was just read.
    virtual void autoRefreshRead() {}
    virtual void autoGraphRead() {}
    virtual void autoPictureRead() {}
  };

  SettingsMapper(const Env& env, SettingsStore& store);
  SettingsMapper(const SettingsMapper&) = delete;
  SettingsMapper& operator=(const SettingsMapper&) = delete;

  // The error log when none is set: the program folder is not writable on
  // Linux, so it lives in the user's data folder.
  [[nodiscard]] static QString defaultErrorLog();

  // Reads every setting into settings, in order; false (reported) when the
  // load ended early. Nothing is written.
  [[nodiscard]] bool load(Settings& settings, LoadListener* listener = nullptr);
  // Writes every setting, with FirstRun=False, and syncs the store; false
  // (reported as "Save INI Settings Error: ") when the password could not be
  // sealed (then nothing is written) or the file could not be written.
  // settings themselves do not change.
  [[nodiscard]] bool save(const Settings& settings);
  // Writes [Alarms] alone and syncs the store (the alarm command's edits):
  // every rule under its number, a number no rule has any more left empty.
  // False, reported as save's, when the file could not be written.
  [[nodiscard]] bool saveAlarms(const Settings& settings);

 private:
  // The steps of load up to the first failure; the description of that
  // failure, or the empty text.
  [[nodiscard]] QString read(Settings& settings, LoadListener& listener);
  // Reads section/key as a box: 1, True, Yes or On (any case) ticked; 0, 2,
  // False, No, Off or empty clear; anything else ends the load.
  // A missing key reads as missing.
  [[nodiscard]] QString readBox(const QString& section, const char* key, bool& box,
                                const QString& missing = QStringLiteral("0")) const;
  [[nodiscard]] QString readColour(const char* key, qint32& colour) const;
  // [Data] StaleMinutes: a whole number of minutes, 0 or more; a negative
  // or non-numeric value ends the load.
  [[nodiscard]] QString readStaleMinutes(int& minutes) const;
  // [Units]: each key's unit word (any case); an unknown word ends the load.
  [[nodiscard]] QString readUnits(UnitSettings& units) const;
  // A port of section (1 to 65535; empty or missing: fallback); any other
  // text ends the load, so a port that is no port never quietly means another.
  [[nodiscard]] QString readPort(const QString& section, int fallback, int& port) const;
  [[nodiscard]] QString readWeb(WebSettings& web) const;
  // [Mqtt]: refused with the key named when Enabled has no Host, the Port
  // is no port, the Topic holds a wildcard, or TLS has no readable CAFile.
  [[nodiscard]] QString readMqtt(MqttSettings& mqtt);
  // [Reports]: each base a number (empty or missing: the default); any
  // other text ends the load.
  [[nodiscard]] QString readReports(ReportSettings& reports) const;
  // [Alarms]: every AlarmN (N from 1, an empty value no rule) parsed, in
  // the order of N; a rule that does not parse ends the load with its key.
  [[nodiscard]] QString readAlarms(AlarmSettings& alarms) const;
  // Puts [Alarms] into the store when it is set or the file has it.
  void writeAlarms(const AlarmSettings& alarms);
  // A sealed password opened. One that cannot be opened must not stop the
  // start: it is said once, read as empty and kept in unopened.
  [[nodiscard]] QString readSealed(const QString& section, const char* key, QString& unopened) const;
  // password sealed for the file; the unopened one as it was while no
  // other was typed in its place.
  [[nodiscard]] Result<QString> sealed(const QString& password, const QString& unopened) const;
  // A load failure: why, with the key, the value found and the file.
  [[nodiscard]] QString badValue(const QString& why, const QString& section, const QString& key,
                                 const QString& value) const;

  const Env& env_;
  SettingsStore& store_;
  PasswordProtector protector_;
  // The stored passwords that could not be opened at the last load.
  QString unopenedPassword_;
  QString unopenedMqttPassword_;
};

}  // namespace nephelon
