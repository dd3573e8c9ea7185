#include "prefs/SettingsMapper.h"

#include "core/Numbers.h"
#include "prefs/SettingsStore.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

namespace nephelon {

namespace {

const QString kMisc = QStringLiteral("Misc");
const QString kTrace = QStringLiteral("Trace");
const QString kData = QStringLiteral("Data");
const QString kColour = QStringLiteral("Colour");
const QString kUnits = QStringLiteral("Units");
const QString kWeb = QStringLiteral("Web");
const QString kMqtt = QStringLiteral("Mqtt");
const QString kReports = QStringLiteral("Reports");

constexpr std::array<std::pair<double ReportSettings::*, const char*>, 2> kReportBases{{
    {&ReportSettings::heatBase, "HeatBase"},
    {&ReportSettings::coolBase, "CoolBase"},
}};

const QString kAlarms = QStringLiteral("Alarms");

QString key(const char* name) { return QString::fromLatin1(name); }

// [Trace] Min<g> and Max<g>, g the band's bandwidth group, with the limits
// a first start gets.
struct BandKeys {
  TraceBand TraceSettings::*band;
  const char* min;
  const char* max;
};
constexpr std::array<BandKeys, 5> kBands{{
    {&TraceSettings::barometer, "990.0", "1030.0"},
    {&TraceSettings::temperature, "0", "45"},
    {&TraceSettings::humidity, "0", "100"},
    {&TraceSettings::windSpeed, "0", "40"},
    {&TraceSettings::rainfall, "0", "100"},
}};

// The mail texts of [Misc], in the order they are read and written; the
// password is read and written on its own, between ErrorUser and ErrorFrom.
struct MailKey {
  QString MailSettings::*field;
  const char* key;
};
constexpr std::array<MailKey, 2> kMailBeforePassword{{
    {&MailSettings::smtpHost, "ErrorSMTP"},
    {&MailSettings::user, "ErrorUser"},
}};
constexpr std::array<MailKey, 2> kMailAfterPassword{{
    {&MailSettings::from, "ErrorFrom"},
    {&MailSettings::to, "ErrorTo"},
}};

constexpr std::array<std::pair<qint32 ColourSettings::*, const char*>, 4> kColours{{
    {&ColourSettings::screenText, "FontColour"},
    {&ColourSettings::screenBack, "BackColour"},
    {&ColourSettings::pictureText, "FontColourExport"},
    {&ColourSettings::pictureBack, "BackColourExport"},
}};

// [Units]: each key with the words it takes, in the order of its enum, the
// stored unit first (the default).
struct UnitKey {
  const char* key;
  std::array<const char*, 5> words;
  std::size_t count;
  int (*get)(const UnitSettings&);
  void (*set)(UnitSettings&, int);
};
template <typename E, E ShownUnits::*field>
int getUnit(const UnitSettings& u) {
  return static_cast<int>(u.shown.*field);
}
template <typename E, E ShownUnits::*field>
void setUnit(UnitSettings& u, int index) {
  u.shown.*field = static_cast<E>(index);
}
const std::array<UnitKey, 4> kUnitKeys{{
    {"Temperature",
     {"C", "F"},
     2,
     getUnit<TemperatureUnit, &ShownUnits::temperature>,
     setUnit<TemperatureUnit, &ShownUnits::temperature>},
    {"Pressure",
     {"hPa", "inHg", "mmHg", "kPa"},
     4,
     getUnit<PressureUnit, &ShownUnits::pressure>,
     setUnit<PressureUnit, &ShownUnits::pressure>},
    {"Wind",
     {"knots", "km/h", "m/s", "mph", "Bft"},
     5,
     getUnit<WindUnit, &ShownUnits::wind>,
     setUnit<WindUnit, &ShownUnits::wind>},
    {"Rain", {"mm", "in"}, 2, getUnit<RainUnit, &ShownUnits::rain>, setUnit<RainUnit, &ShownUnits::rain>},
}};

// Whether the leading-number rule finds a number at the start of text (it
// reads a text without one as 0, which here must not pass for "False").
bool startsWithNumber(const QString& text) {
  QString kept;
  for (QChar c : text) {
    if (c != u' ' && c != u'\t' && c != u'\n') kept += c;
  }
  qsizetype i = 0;
  if (i < kept.size() && (kept[i] == u'+' || kept[i] == u'-')) ++i;
  if (i < kept.size() && kept[i] == u'.') ++i;
  return i < kept.size() && kept[i].isDigit() && kept[i].unicode() < 0x80;
}

// The words for yes and no a setting may hold, in any case. FirstRun takes
// only the first pair, as it always has; a box takes them all.
struct TruthWords {
  const char* yes;
  const char* no;
};
constexpr std::array<TruthWords, 3> kTruthWords{{{"True", "False"}, {"Yes", "No"}, {"On", "Off"}}};

std::optional<bool> truthWord(const QString& text, std::size_t pairs) {
  for (std::size_t i = 0; i < pairs && i < kTruthWords.size(); ++i) {
    if (text.compare(QLatin1String(kTruthWords[i].yes), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String(kTruthWords[i].no), Qt::CaseInsensitive) == 0) return false;
  }
  return std::nullopt;
}

// A setting's text as a boolean, as the original platform converted it:
// "True" and "False" in any case, or a number, 0 being false and any other
// true; any other text is a type mismatch.
Result<bool> toBoolean(const QString& text) {
  if (const std::optional<bool> word = truthWord(text, 1)) return *word;
  if (!startsWithNumber(text)) return Error(ErrorKind::InvalidInput, errors::typeMismatch());
  const Result<double> number = leadingNumber(text);
  if (!number) return number.failure();
  return number.value() != 0;
}

QString boxText(bool ticked) { return ticked ? QStringLiteral("1") : QStringLiteral("0"); }

// Misc/Appearance's words, in the order of its enum (auto, the default, first).
constexpr std::array<const char*, 3> kAppearanceWords{"auto", "light", "dark"};

// Which of words (the default first) a stored value is, in any case; empty
// is the default, and a word of none of them is nothing.
std::optional<std::size_t> chosenWord(const QString& stored, std::span<const char* const> words) {
  const QString word = stored.trimmed();
  if (word.isEmpty()) return 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (word.compare(QLatin1String(words[i]), Qt::CaseInsensitive) == 0) return i;
  }
  return std::nullopt;
}

}  // namespace

QString SettingsMapper::defaultErrorLog() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/Nephelon/ErrorLog.txt");
}

SettingsMapper::SettingsMapper(const Env& env, SettingsStore& store)
    : env_(env), store_(store), protector_(PasswordProtector::keyFileBeside(store.fileName())) {}

bool SettingsMapper::load(Settings& settings, LoadListener* listener) {
  LoadListener none;
  const QString failure = read(settings, listener != nullptr ? *listener : none);
  if (failure.isEmpty()) return true;
  env_.reportError(QStringLiteral("Get INI Settings Error: "), failure);
  return false;
}

QString SettingsMapper::badValue(const QString& why, const QString& section, const QString& key,
                                 const QString& value) const {
  return QStringLiteral("%1: %2=%3 in [%4] of %5").arg(why, key, value, section, store_.fileName());
}

QString SettingsMapper::readBox(const QString& section, const char* name, bool& box, const QString& missing) const {
  // Only the dialog's three states or a yes/no word: read as a number,
  // "yes" would quietly leave logging off and "-1" tick it. 2 is the old
  // dialog's grey state, which runs nothing. A missing or empty value is a
  // clear box, as it always was.
  const QString stored = store_.read(section, key(name), missing);
  std::optional<bool> ticked = truthWord(stored, kTruthWords.size());
  if (stored == u"1") {
    ticked = true;
  } else if (stored.isEmpty() || stored == u"0" || stored == u"2") {
    ticked = false;
  }
  if (!ticked) return badValue(errors::invalidPropertyValue(), section, key(name), stored);
  box = *ticked;
  return QString();
}

QString SettingsMapper::readStaleMinutes(int& minutes) const {
  // A text without a number would read as 0 and quietly turn the test off.
  // An empty value is the default, as a missing one is.
  const QString stored = store_.read(kData, key("StaleMinutes"), QString::number(minutes));
  if (stored.trimmed().isEmpty()) return QString();
  if (!startsWithNumber(stored)) return badValue(errors::typeMismatch(), kData, key("StaleMinutes"), stored);
  const Result<qint32> value = leadingInt32(stored);
  if (!value.ok()) return badValue(value.error(), kData, key("StaleMinutes"), stored);
  if (value.value() < 0) return badValue(errors::invalidPropertyValue(), kData, key("StaleMinutes"), stored);
  minutes = value.value();
  return QString();
}

QString SettingsMapper::readColour(const char* name, qint32& colour) const {
  const QString stored = store_.read(kColour, key(name), QString::number(colour));
  const Result<qint32> value = leadingInt32(stored);
  if (!value.ok()) return badValue(value.error(), kColour, key(name), stored);
  colour = value.value();
  return QString();
}

QString SettingsMapper::readUnits(UnitSettings& units) const {
  // A missing or empty key is the stored unit; a word of none of the units
  // must not quietly show values in another one.
  for (const UnitKey& k : kUnitKeys) {
    const QString stored = store_.read(kUnits, key(k.key), QString()).trimmed();
    const auto found = chosenWord(stored, std::span(k.words.data(), k.count));
    if (!found) return badValue(errors::invalidPropertyValue(), kUnits, key(k.key), stored);
    k.set(units, static_cast<int>(*found));
  }
  return QString();
}

QString SettingsMapper::readWeb(WebSettings& web) const {
  if (QString f = readBox(kWeb, "Enabled", web.enabled); !f.isEmpty()) return f;
  web.listen = store_.read(kWeb, key("Listen"), QString()).trimmed();
  return readPort(kWeb, WebSettings::kDefaultPort, web.port);
}

QString SettingsMapper::readSealed(const QString& section, const char* name, QString& unopened) const {
  const QString stored = store_.read(section, key(name), QString());
  const Result<QString> password = protector_.unprotect(stored);
  if (!password.ok()) env_.reportError(QStringLiteral("Get INI Settings Error: "), password.error());
  unopened = password.ok() ? QString() : stored;
  return password.valueOr(QString());
}

Result<QString> SettingsMapper::sealed(const QString& password, const QString& unopened) const {
  if (password.isEmpty() && !unopened.isEmpty()) return unopened;
  return protector_.protect(password);
}

QString SettingsMapper::readPort(const QString& section, int fallback, int& port) const {
  const QString stored = store_.read(section, key("Port"), QString()).trimmed();
  bool number = stored.isEmpty();
  const int read = number ? fallback : stored.toInt(&number);
  if (!number || read < 1 || read > 65535)
    return badValue(errors::invalidPropertyValue(), section, key("Port"), stored);
  port = read;
  return QString();
}

QString SettingsMapper::readReports(ReportSettings& reports) const {
  for (const auto& [field, name] : kReportBases) {
    const QString stored = store_.read(kReports, key(name), QString()).trimmed();
    if (stored.isEmpty()) {
      reports.*field = ReportSettings::kDefaultBase;
      continue;
    }
    bool number = false;
    const double base = stored.toDouble(&number);
    if (!number || !std::isfinite(base)) return badValue(errors::typeMismatch(), kReports, key(name), stored);
    reports.*field = base;
  }
  return QString();
}

QString SettingsMapper::readMqtt(MqttSettings& mqtt) {
  if (QString f = readBox(kMqtt, "Enabled", mqtt.enabled); !f.isEmpty()) return f;
  mqtt.host = store_.read(kMqtt, key("Host"), QString()).trimmed();
  if (mqtt.enabled && mqtt.host.isEmpty())
    return badValue(errors::invalidPropertyValue(), kMqtt, key("Host"), mqtt.host);
  if (QString f = readPort(kMqtt, MqttSettings::kDefaultPort, mqtt.port); !f.isEmpty()) return f;
  mqtt.user = store_.read(kMqtt, key("User"), QString());
  mqtt.password = readSealed(kMqtt, "MqttPass", unopenedMqttPassword_);
  if (QString f = readBox(kMqtt, "TLS", mqtt.tls); !f.isEmpty()) return f;
  mqtt.caFile = store_.read(kMqtt, key("CAFile"), QString()).trimmed();
  // Without its authority a TLS connection could never be checked, and
  // would fail at every attempt long after the start.
  if (mqtt.enabled && mqtt.tls && !mqtt.caFileReadable())
    return badValue(QStringLiteral("No readable certificate authority file"), kMqtt, key("CAFile"), mqtt.caFile);
  // A wildcard cannot be published to: every message would be refused.
  const auto topicKey = [&](const char* name, QString& field, const QString& fallback) -> QString {
    const QString text = store_.read(kMqtt, key(name), QString()).trimmed();
    if (text.contains(u'#') || text.contains(u'+'))
      return badValue(errors::invalidPropertyValue(), kMqtt, key(name), text);
    field = text.isEmpty() ? fallback : text;
    return QString();
  };
  if (QString f = topicKey("Topic", mqtt.topic, MqttSettings().topic); !f.isEmpty()) return f;
  if (QString f = readBox(kMqtt, "Discovery", mqtt.discovery, QStringLiteral("1")); !f.isEmpty()) return f;
  return topicKey("DiscoveryPrefix", mqtt.discoveryPrefix, MqttSettings().discoveryPrefix);
}

namespace {

// The number of an [Alarms] rule key (AlarmN, any case), or none.
std::optional<int> alarmKeyNumber(const QString& name) {
  static const QRegularExpression form(QStringLiteral("^alarm([0-9]{1,6})$"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = form.match(name);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1).toInt();
}

}  // namespace

QString SettingsMapper::readAlarms(AlarmSettings& alarms) const {
  alarms.rules.clear();
  for (const QString& name : store_.keys(kAlarms)) {
    const std::optional<int> number = alarmKeyNumber(name);
    if (!number) continue;
    const QString stored = store_.read(kAlarms, name, QString());
    // Rule 0 is the silent station's; two keys of one number would both be
    // told as that rule.
    if (*number == 0) return badValue(QStringLiteral("Alarm rules are numbered from 1"), kAlarms, name, stored);
    const auto same = [&](const AlarmRule& r) { return r.number == *number; };
    if (std::any_of(alarms.rules.begin(), alarms.rules.end(), same))
      return badValue(QStringLiteral("A second rule of number %1").arg(*number), kAlarms, name, stored);
    if (stored.trimmed().isEmpty()) continue;  // a rule removed
    const Result<AlarmRule> parsed = parseAlarmRule(stored);
    if (!parsed.ok())
      return badValue(QStringLiteral("Invalid alarm rule (%1)").arg(parsed.error()), kAlarms, name, stored);
    AlarmRule rule = parsed.value();
    rule.number = *number;
    alarms.rules.push_back(std::move(rule));
  }
  std::sort(alarms.rules.begin(), alarms.rules.end(),
            [](const AlarmRule& a, const AlarmRule& b) { return a.number < b.number; });
  if (QString f = readBox(kAlarms, "Silent", alarms.silent, QStringLiteral("1")); !f.isEmpty()) return f;
  alarms.log = store_.read(kAlarms, key("AlarmLog"), QString()).trimmed();
  if (QString f = readBox(kAlarms, "AlarmMail", alarms.mail); !f.isEmpty()) return f;
  alarms.to = store_.read(kAlarms, key("AlarmTo"), QString()).trimmed();
  return QString();
}

void SettingsMapper::writeAlarms(const AlarmSettings& alarms) {
  const QStringList stored = store_.keys(kAlarms);
  if (alarms == AlarmSettings() && stored.isEmpty()) return;
  for (const QString& name : stored) {
    const std::optional<int> number = alarmKeyNumber(name);
    const auto same = [&](const AlarmRule& r) { return number && r.number == *number; };
    // Left empty rather than taken out: the other rules keep their numbers.
    if (number && std::none_of(alarms.rules.begin(), alarms.rules.end(), same)) store_.write(kAlarms, name, QString());
  }
  for (const AlarmRule& rule : alarms.rules) {
    // Under the key the file has for its number (Alarm01 as well as Alarm1),
    // so no second key of that number is made.
    const auto own = std::find_if(stored.begin(), stored.end(),
                                  [&](const QString& name) { return alarmKeyNumber(name) == rule.number; });
    store_.write(kAlarms, own != stored.end() ? *own : QStringLiteral("Alarm%1").arg(rule.number), rule.written);
  }
  // The channels' keys only when set, so that the rules stay together.
  const AlarmSettings none;
  const auto set = [&](const char* name, const QString& value, bool isDefault) {
    if (!isDefault || stored.contains(key(name), Qt::CaseInsensitive)) store_.write(kAlarms, key(name), value);
  };
  set("Silent", boxText(alarms.silent), alarms.silent == none.silent);
  set("AlarmLog", alarms.log, alarms.log == none.log);
  set("AlarmMail", boxText(alarms.mail), alarms.mail == none.mail);
  set("AlarmTo", alarms.to, alarms.to == none.to);
}

bool SettingsMapper::saveAlarms(const Settings& settings) {
  writeAlarms(settings.alarms());
  if (store_.sync()) return true;
  env_.reportError(QStringLiteral("Save INI Settings Error: "),
                   QStringLiteral("The settings could not be written to %1").arg(store_.fileName()));
  return false;
}

QString SettingsMapper::read(Settings& settings, LoadListener& listener) {
  // A file that is there but cannot be read is not an empty one: nothing of
  // it is in force.
  if (store_.fileState() == SettingsStore::FileState::Unreadable) return store_.readProblem();

  MiscSettings& misc = settings.misc();
  DataSettings& data = settings.data();
  MailSettings& mail = settings.mail();

  const QString firstRun = store_.read(kMisc, key("FirstRun"), QStringLiteral("True"));
  const Result<bool> firstRunFlag = toBoolean(firstRun);
  if (!firstRunFlag) return badValue(firstRunFlag.error(), kMisc, key("FirstRun"), firstRun);
  misc.firstRun = firstRunFlag.value();

  for (std::size_t g = 0; g < kBands.size(); ++g) {
    TraceBand& band = settings.trace().*kBands[g].band;
    band.min = store_.read(kTrace, QStringLiteral("Min%1").arg(g), key(kBands[g].min));
    band.max = store_.read(kTrace, QStringLiteral("Max%1").arg(g), key(kBands[g].max));
  }

  data.graphic = store_.read(kData, key("Graphic"), QString());
  data.database = store_.read(kData, key("Database"), QString());
  misc.errorLog = store_.read(kMisc, key("ErrorLog"), defaultErrorLog());

  for (const MailKey& k : kMailBeforePassword) mail.*k.field = store_.read(kMisc, key(k.key), QString());
  mail.password = readSealed(kMisc, "ErrorPass", unopenedPassword_);
  for (const MailKey& k : kMailAfterPassword) mail.*k.field = store_.read(kMisc, key(k.key), QString());

  misc.rssTemplate = store_.read(kMisc, key("RSSFile"), QString());

  listener.textsRead();

  // The list index is a 16-bit property of the dialog.
  const QString intervalText = store_.read(kData, key("Interval"), QStringLiteral("0"));
  const Result<qint16> interval = leadingInt16(intervalText);
  if (!interval.ok()) return badValue(interval.error(), kData, key("Interval"), intervalText);
  if (interval.value() < -1 || interval.value() >= static_cast<qint16>(DataSettings::kCycleMinutes.size())) {
    return badValue(errors::invalidPropertyValue(), kData, key("Interval"), intervalText);
  }
  data.intervalIndex = interval.value();

  // The boxes in their order; the ones with a tick rule have it run as
  // they are read.
  if (QString f = readBox(kData, "AutoRefresh", data.autoRefresh); !f.isEmpty()) return f;
  listener.autoRefreshRead();
  if (QString f = readBox(kData, "AutoGraph", data.autoGraph); !f.isEmpty()) return f;
  listener.autoGraphRead();
  if (QString f = readBox(kData, "AutoExport", data.autoExport); !f.isEmpty()) return f;
  if (QString f = readBox(kData, "AutoPicture", data.autoPicture); !f.isEmpty()) return f;
  listener.autoPictureRead();
  if (QString f = readBox(kData, "AutoDataBase", data.autoDatabase); !f.isEmpty()) return f;
  if (QString f = readStaleMinutes(data.staleMinutes); !f.isEmpty()) return f;
  if (QString f = readBox(kMisc, "Unattended", misc.unattended); !f.isEmpty()) return f;
  if (QString f = readBox(kMisc, "ErrorMail", mail.enabled); !f.isEmpty()) return f;

  for (const auto& [field, name] : kColours) {
    if (QString f = readColour(name, settings.colour().*field); !f.isEmpty()) return f;
  }
  if (QString f = readUnits(settings.units()); !f.isEmpty()) return f;
  if (QString f = readWeb(settings.web()); !f.isEmpty()) return f;
  if (QString f = readMqtt(settings.mqtt()); !f.isEmpty()) return f;
  if (QString f = readReports(settings.reports()); !f.isEmpty()) return f;

  const QString appearance = store_.read(kMisc, key("Appearance"), QString());
  const auto look = chosenWord(appearance, kAppearanceWords);
  if (!look) return badValue(errors::invalidPropertyValue(), kMisc, key("Appearance"), appearance);
  misc.appearance = static_cast<Appearance>(*look);
  return readAlarms(settings.alarms());
}

bool SettingsMapper::save(const Settings& settings) {
  const QString title = QStringLiteral("Save INI Settings Error: ");
  const MailSettings& mail = settings.mail();
  const DataSettings& data = settings.data();
  const MiscSettings& misc = settings.misc();
  // Sealed first: if that fails nothing at all is written, and the password
  // never goes to the file in the clear.
  const Result<QString> password = sealed(mail.password, unopenedPassword_);
  if (!password.ok()) {
    env_.reportError(title, password.error());
    return false;
  }
  const MqttSettings& mqtt = settings.mqtt();
  const Result<QString> mqttPassword = sealed(mqtt.password, unopenedMqttPassword_);
  if (!mqttPassword.ok()) {
    env_.reportError(title, mqttPassword.error());
    return false;
  }

  store_.write(kMisc, key("FirstRun"), QStringLiteral("False"));
  for (std::size_t g = 0; g < kBands.size(); ++g) {
    const TraceBand& band = settings.trace().*kBands[g].band;
    store_.write(kTrace, QStringLiteral("Min%1").arg(g), band.min);
    store_.write(kTrace, QStringLiteral("Max%1").arg(g), band.max);
  }
  store_.write(kData, key("Graphic"), data.graphic);
  store_.write(kData, key("Database"), data.database);
  store_.write(kMisc, key("ErrorLog"), misc.errorLog);
  for (const MailKey& k : kMailBeforePassword) store_.write(kMisc, key(k.key), mail.*k.field);
  store_.write(kMisc, key("ErrorPass"), password.value());
  for (const MailKey& k : kMailAfterPassword) store_.write(kMisc, key(k.key), mail.*k.field);
  store_.write(kMisc, key("RSSFile"), misc.rssTemplate);
  store_.write(kData, key("Interval"), QString::number(data.intervalIndex));
  store_.write(kData, key("AutoRefresh"), boxText(data.autoRefresh));
  store_.write(kData, key("AutoGraph"), boxText(data.autoGraph));
  store_.write(kData, key("AutoExport"), boxText(data.autoExport));
  store_.write(kData, key("AutoPicture"), boxText(data.autoPicture));
  store_.write(kData, key("AutoDataBase"), boxText(data.autoDatabase));
  store_.write(kData, key("StaleMinutes"), QString::number(data.staleMinutes));
  store_.write(kMisc, key("Unattended"), boxText(misc.unattended));
  store_.write(kMisc, key("ErrorMail"), boxText(mail.enabled));
  for (const auto& [field, name] : kColours) {
    store_.write(kColour, key(name), QString::number(settings.colour().*field));
  }
  // A file without [Units] keeps none while the stored units are chosen.
  const QString absent = QStringLiteral("\x01");
  for (const UnitKey& k : kUnitKeys) {
    const int chosen = k.get(settings.units());
    if (chosen == 0 && store_.read(kUnits, key(k.key), absent) == absent) continue;
    store_.write(kUnits, key(k.key), QString::fromLatin1(k.words[static_cast<std::size_t>(chosen)]));
  }
  store_.write(kMisc, key("Appearance"), key(kAppearanceWords[static_cast<std::size_t>(misc.appearance)]));
  // Likewise [Web] while the page is off as it always was.
  const WebSettings& web = settings.web();
  if (!(web == WebSettings()) || store_.read(kWeb, key("Enabled"), absent) != absent) {
    store_.write(kWeb, key("Enabled"), boxText(web.enabled));
    store_.write(kWeb, key("Listen"), web.listen);
    store_.write(kWeb, key("Port"), QString::number(web.port));
  }
  // And [Mqtt] while nothing is published.
  if (!(mqtt == MqttSettings()) || store_.read(kMqtt, key("Enabled"), absent) != absent) {
    store_.write(kMqtt, key("Enabled"), boxText(mqtt.enabled));
    store_.write(kMqtt, key("Host"), mqtt.host);
    store_.write(kMqtt, key("Port"), QString::number(mqtt.port));
    store_.write(kMqtt, key("User"), mqtt.user);
    store_.write(kMqtt, key("MqttPass"), mqttPassword.value());
    store_.write(kMqtt, key("TLS"), boxText(mqtt.tls));
    store_.write(kMqtt, key("CAFile"), mqtt.caFile);
    store_.write(kMqtt, key("Topic"), mqtt.topic);
    store_.write(kMqtt, key("Discovery"), boxText(mqtt.discovery));
    store_.write(kMqtt, key("DiscoveryPrefix"), mqtt.discoveryPrefix);
  }
  // And [Reports] while the bases are the default ones.
  const ReportSettings& reports = settings.reports();
  if (!(reports == ReportSettings()) || store_.read(kReports, key("HeatBase"), absent) != absent ||
      store_.read(kReports, key("CoolBase"), absent) != absent) {
    for (const auto& [field, name] : kReportBases) {
      store_.write(kReports, key(name), QString::number(reports.*field, 'g', 15));
    }
  }
  writeAlarms(settings.alarms());

  if (!store_.sync()) {
    env_.reportError(title, QStringLiteral("The settings could not be written to %1").arg(store_.fileName()));
    return false;
  }
  return true;
}

}  // namespace nephelon
