/*
 * Applies each edit of the preferences straight to the run's Settings and signals changed() so
 * that bound widgets can follow. The setters of single values compare before they write, so a
 * widget handing back the value it has just been shown causes no further signal; reading the
 * exports list and testing the alarms signal without comparing. The tick rules read both the
 * settings and the fields of the source in the editor, so during a load the mapper calls back here
 * to show source 0 before it has the rules run. A source travels from its row into editedSource_
 * and sourceFields_, and from there back to the row when it is saved. Limits, MQTT values and
 * source fields may stand invalid while they are being typed; checkSettings and storeSource are
 * where they are refused.
 */
#include "prefs/PreferencesPresenter.h"

#include "core/DataTypes.h"
#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "db/Schema.h"
#include "sources/SourceTable.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace nephelon {

namespace {

// Pairs a band with the line checkSettings adds when that band's limits are refused. The member
// pointer lets one loop go through the bands of whatever TraceSettings it is given.
struct CheckedBand {
  TraceBand TraceSettings::*band;
  // Converted with fromLatin1, so the text must stay within Latin-1.
  const char* line;
};
// Rainfall is left out on purpose: its limits are never validated.
constexpr std::array<CheckedBand, 4> kCheckedBands{{
    {&TraceSettings::barometer, "Barometer Minimum is greater than or equal to Maximum"},
    {&TraceSettings::temperature, "Temperature Minimum is greater than or equal to Maximum"},
    {&TraceSettings::humidity, "Humidity Minimum is greater than or equal to Maximum"},
    {&TraceSettings::windSpeed, "Wind Speed Minimum is greater than or equal to Maximum"},
}};

const QString kCrLf = QStringLiteral("\r\n");

// Gives the limit itself, not a copy, so that setBandLimit can write through it. The order of the
// array is the group number: group 1 with maximum true is temperature.max. bandLimit reads through
// ofGroup instead, so both must number the groups alike. A group outside 0..4 makes at() throw.
QString& limitOf(Settings& settings, int bandwidthGroup, bool maximum) {
  TraceSettings& t = settings.trace();
  std::array<TraceBand*, 5> bands{&t.barometer, &t.temperature, &t.humidity, &t.windSpeed, &t.rainfall};
  TraceBand& band = *bands.at(static_cast<std::size_t>(bandwidthGroup));
  return maximum ? band.max : band.min;
}

}  // namespace

PreferencesPresenter::PreferencesPresenter(const Env& env, Settings& settings, SettingsMapper& mapper, QObject* parent)
    : QObject(parent), env_(env), settings_(settings), mapper_(mapper), exports_(env) {}

// --- The settings -----------------------------------------------------

void PreferencesPresenter::editSettings(const std::function<void(Settings&)>& edit) {
  // The whole Settings is copied first so that a caller need not say what it changed: comparing
  // afterwards finds out. An edit that leaves all values as they were gives no signal.
  const Settings before = settings_;
  edit(settings_);
  if (!(settings_ == before)) emit changed();
}

// Chooses between three texts: the stored one when the group is shown in its stored unit, else
// what the user typed if it still belongs to the stored text, else the stored number converted and
// rounded for the shown unit.
QString PreferencesPresenter::bandLimit(int bandwidthGroup, bool maximum) const {
  const TraceBand& band = settings_.trace().ofGroup(bandwidthGroup);
  const QString& stored = maximum ? band.max : band.min;
  const Quantity quantity = bandwidthGroupQuantity(bandwidthGroup);
  const ShownUnits& units = settings_.units().shown;
  if (units.isStored(quantity)) return stored;
  // Two slots a group, minimum first: the maximum of group 3 is slot 3 * 2 + 1 = 7, and five
  // groups fill the ten slots.
  const TypedLimit& typed = typedLimits_.at(static_cast<std::size_t>(bandwidthGroup * 2 + (maximum ? 1 : 0)));
  // When a load or another edit has replaced the stored text, the two no longer match and the
  // remembered typing is ignored.
  if (!typed.typed.isEmpty() && typed.stored == stored) return typed.typed;
  // An empty limit, or one too large to be a number, is shown as it is, for
  // the check to refuse.
  const std::optional<double> number = finiteLeadingNumber(stored);
  if (stored.trimmed().isEmpty() || !number) return stored;
  return generalNumber(units.rounded(quantity, *number));
}

// Converts only when the group is shown in another unit and the text holds a finite number;
// otherwise the text is stored as typed. For example, with °F shown over stored °C, 70 becomes
// 21.1111..., which times 10000 rounds to 211111 and is stored as 21.1111. The field goes on
// showing 70, because bandLimit finds the typed text in typedLimits_.
void PreferencesPresenter::setBandLimit(int bandwidthGroup, bool maximum, const QString& typed) {
  const Quantity quantity = bandwidthGroupQuantity(bandwidthGroup);
  const ShownUnits& units = settings_.units().shown;
  QString stored = typed;
  const std::optional<double> number = finiteLeadingNumber(typed);
  if (!units.isStored(quantity) && !typed.trimmed().isEmpty() && number) {
    // Four decimals keep a round trip through the shown unit exact enough
    // and the file readable.
    stored = generalNumber(std::round(units.fromShown(quantity, *number) * 1e4) / 1e4);
  }
  // Both old values are taken before the slot is overwritten, because bandLimit itself reads that
  // slot.
  const QString before = bandLimit(bandwidthGroup, maximum);
  const QString storedBefore = limitOf(settings_, bandwidthGroup, maximum);
  // Filled before editSettings, which signals changed(): a widget that then asks bandLimit must
  // already find the typed text, or it would be given the converted number while the user is
  // typing.
  typedLimits_.at(static_cast<std::size_t>(bandwidthGroup * 2 + (maximum ? 1 : 0))) = {typed, stored};
  editSettings([&](Settings& s) { limitOf(s, bandwidthGroup, maximum) = stored; });
  // Typed again to the same stored limit ("86" then "86.0"): only the shown text changed.
  if (stored == storedBefore && bandLimit(bandwidthGroup, maximum) != before) emit changed();
}

QString PreferencesPresenter::bandUnit(int bandwidthGroup) const {
  const Quantity quantity = bandwidthGroupQuantity(bandwidthGroup);
  const ShownUnits& units = settings_.units().shown;
  return units.isStored(quantity) ? QString() : units.label(quantity);
}

// box refers to a field inside settings_, so the new value is in force before changed() goes out.
// No rule is run here, which lets the rules clear a box without calling themselves again.
bool PreferencesPresenter::assignBox(bool& box, bool ticked) {
  if (box == ticked) return false;
  box = ticked;
  emit changed();
  return true;
}

void PreferencesPresenter::setAutoPictureAvailable(bool available) {
  if (autoPictureAvailable_ == available) return;
  autoPictureAvailable_ = available;
  emit changed();
}

void PreferencesPresenter::warn(const QString& message) const {
  env_.ui().messageBox(message, QStringLiteral("Nephelon"), MessageIcon::Exclamation, MessageButtons::Ok);
}

// A rule that refuses a box during a load still warns and clears it, but nobody is sent to a field
// of a hidden dialog.
void PreferencesPresenter::requestFocus(Field field) {
  if (visible_) emit focusRequested(field);
}

// The tick is stored first because the rule reads it from the settings. A refused tick therefore
// signals changed() twice, once ticked and once cleared, and the second signal brings the widget
// back in line. The rule runs even when the box already had this value.
void PreferencesPresenter::setAutoRefresh(bool ticked) {
  assignBox(settings_.data().autoRefresh, ticked);
  applyAutoRefreshRule();
}

void PreferencesPresenter::setAutoGraph(bool ticked) {
  assignBox(settings_.data().autoGraph, ticked);
  applyAutoGraphRule();
}

void PreferencesPresenter::setAutoExport(bool ticked) { assignBox(settings_.data().autoExport, ticked); }

void PreferencesPresenter::setAutoPicture(bool ticked) {
  assignBox(settings_.data().autoPicture, ticked);
  applyAutoPictureRule();
}

void PreferencesPresenter::setAutoDatabase(bool ticked) { assignBox(settings_.data().autoDatabase, ticked); }

void PreferencesPresenter::setUnattended(bool ticked) { assignBox(settings_.misc().unattended, ticked); }

void PreferencesPresenter::setErrorMail(bool ticked) { assignBox(settings_.mail().enabled, ticked); }

// Looks at the current-data file as it stands in the sources editor, whether or not that source
// has been saved. Both setAutoRefresh and the load come through here.
void PreferencesPresenter::applyAutoRefreshRule() {
  DataSettings& data = settings_.data();
  if (data.autoRefresh && sourceFields_.currentDataFile.isEmpty()) {
    warn(QStringLiteral("Set the currdat.lst file first"));
    assignBox(data.autoRefresh, false);
    requestFocus(Field::CurrentDataFile);
  }
  // Worked out after the possible clearing above, so a refused refresh also makes the picture box
  // unavailable and, on the next line, unticks it.
  setAutoPictureAvailable(data.autoRefresh && data.autoGraph);
  if (!data.autoRefresh) assignBox(data.autoPicture, false);
}

// Clears the graph box when the editor has no history file. With refresh clear and graph ticked
// the picture box becomes available here; the next run of applyAutoRefreshRule asks for both boxes
// again.
void PreferencesPresenter::applyAutoGraphRule() {
  DataSettings& data = settings_.data();
  if (data.autoGraph && sourceFields_.historyFile.isEmpty()) {
    warn(QStringLiteral("Set the History file first"));
    assignBox(data.autoGraph, false);
    requestFocus(Field::HistoryFile);
  }
  // Unlike the other two rules this one ignores AutoRefresh: the picture box
  // becomes usable with AutoGraph alone until the next start.
  setAutoPictureAvailable(data.autoGraph);
  if (!data.autoGraph) assignBox(data.autoPicture, false);
}

void PreferencesPresenter::applyAutoPictureRule() {
  DataSettings& data = settings_.data();
  if (data.autoPicture && data.graphic.isEmpty()) {
    warn(QStringLiteral("Set the Graph Picture folder first"));
    assignBox(data.autoPicture, false);
    requestFocus(Field::PictureFolder);
  }
}

void PreferencesPresenter::setIntervalIndex(int index) {
  // The size is cast to int because in an unsigned comparison -1 would become a huge number, and
  // choosing no entry would be refused.
  if (index < -1 || index >= static_cast<int>(DataSettings::kCycleMinutes.size())) return;
  int& interval = settings_.data().intervalIndex;
  if (interval == index) return;
  interval = index;
  emit changed();
}

bool PreferencesPresenter::loadAtCreation(Fill fill) {
  const bool loaded = loadSettings();
  if (fill == Fill::Dialog) (void)loadExports();  // without a primary database there is no list; a failure is reported
  return loaded;
}

bool PreferencesPresenter::loadSettings() {
  const Settings before = settings_;
  // Passing this as the listener makes the mapper call textsRead and the rule steps while the load
  // is still going on, so those run on settings that are only partly read.
  const bool loaded = mapper_.load(settings_, this);
  loaded_ = true;
  // applyAutoGraphRule may have left the picture box available with the graph alone, so it is
  // worked out once more from both boxes.
  setAutoPictureAvailable(settings_.data().autoRefresh && settings_.data().autoGraph);
  if (!(settings_ == before)) emit changed();
  return loaded;
}

bool PreferencesPresenter::saveSettings() { return mapper_.save(settings_); }

// Gathers all the problems into one message instead of stopping at the first. The limits are
// compared as stored, not as shown, and equal ones are refused too: 10 and 10 fail, -5 and 30
// pass.
bool PreferencesPresenter::checkSettings() {
  QString message;
  for (const CheckedBand& checked : kCheckedBands) {
    const TraceBand& band = settings_.trace().*checked.band;
    const Result<double> min = leadingNumber(band.min);
    const Result<double> max = leadingNumber(band.max);
    // A limit too large to be a number cannot be drawn either, so its pair
    // is refused like one the wrong way round.
    if (!min.ok() || !max.ok() || max.value() <= min.value()) {
      message += QString::fromLatin1(checked.line) + kCrLf;
    }
  }

  // Pictures are written as folder + "/wgraph0.gif", so one trailing
  // separator (either kind) would double up.
  const QString folder = settings_.data().graphic;
  // Only one separator goes, so "pics//" becomes "pics/". The folder is changed even when the
  // check then fails for another reason.
  if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))) {
    editSettings([&](Settings& s) { s.data().graphic = folder.chopped(1); });
  }

  // What the next load would refuse is refused here, while it can be fixed.
  const MqttSettings& mqtt = settings_.mqtt();
  // An MQTT host of nothing but blanks counts as missing. The broker and the certificate file
  // matter only while MQTT is enabled, whereas the topics below are checked even when it is off.
  if (mqtt.enabled && mqtt.host.trimmed().isEmpty()) message += QStringLiteral("MQTT needs a broker") + kCrLf;
  if (mqtt.enabled && mqtt.tls && !mqtt.caFileReadable())
    message += QStringLiteral("MQTT with TLS needs a readable certificate authority file") + kCrLf;
  // # and + are MQTT's wildcards for subscriptions and are not allowed in a topic that is
  // published to. If both texts hold one, the line appears twice.
  for (const QString& topic : {mqtt.topic, mqtt.discoveryPrefix}) {
    if (topic.contains(u'#') || topic.contains(u'+'))
      message += QStringLiteral("An MQTT topic may not hold # or +") + kCrLf;
  }

  if (message.isEmpty()) return true;
  env_.ui().messageBox(message, QStringLiteral("Invalid settings"), MessageIcon::Exclamation, MessageButtons::Ok);
  return false;
}

// --- The sources editor -----------------------------------------------

void PreferencesPresenter::editSource(const std::function<void(SourceFields&)>& edit) {
  // The edit works on a copy, so the old fields are still there to compare with and listeners
  // never see a half-made change.
  SourceFields typed = sourceFields_;
  edit(typed);
  if (typed == sourceFields_) return;
  // Puts the old ID back into a copy: if that equals the old fields, nothing but the ID was
  // changed. Turning ID 3 into 4 leaves Save as it was; changing the name as well enables it.
  const bool onlyTheId = [&] {
    SourceFields withOldId = typed;
    withOldId.dataSourceId = sourceFields_.dataSourceId;
    return withOldId == sourceFields_;
  }();
  sourceFields_ = typed;
  emit changed();
  if (!onlyTheId) setSourceSaveEnabled(true);
}

void PreferencesPresenter::setSourceField(QString SourceFields::*field, const QString& text) {
  if (sourceFields_.*field == text) return;
  sourceFields_.*field = text;
  emit changed();
}

void PreferencesPresenter::setSourceType(int type) {
  const qint16 value = type == Source::kHeavyWeather ? Source::kHeavyWeather : Source::kRss;
  if (sourceType_ == value) return;
  sourceType_ = value;
  emit changed();
}

void PreferencesPresenter::setSourceSaveEnabled(bool enabled) {
  if (sourceSaveEnabled_ == enabled) return;
  sourceSaveEnabled_ = enabled;
  emit changed();
}

void PreferencesPresenter::setSourceCaption(const QString& caption) {
  if (sourceCaption_ == caption) return;
  sourceCaption_ = caption;
  emit changed();
}

// The number is set before the caption, so a listener woken by the caption's changed() already
// reads the new number.
void PreferencesPresenter::setShownSource(qint32 n) {
  shownSource_ = n;
  setSourceCaption(QStringLiteral("Source No.") + QString::number(n));
}

// Keeps the whole row in editedSource_ besides the texts for the editor. storeSource later
// overwrites just the members the editor shows, so the rest of the row is handed back as it was
// read.
bool PreferencesPresenter::showSource(qint32 n) {
  const std::optional<Source> loaded = loadSource(env_, settings_.data().database, n);
  if (!loaded) return false;
  editedSource_ = *loaded;
  setSourceCaption(QStringLiteral("Source No.") + QString::number(n));
  SourceFields shown;
  shown.name = editedSource_.sourceName;
  shown.currentDataFile = editedSource_.sourceFileName;
  shown.database = editedSource_.sourceDatabase;
  shown.dataSourceId = QString::number(editedSource_.dataID);
  shown.historyFile = editedSource_.importFileName;
  shown.rssFile = editedSource_.exportFileName;
  shown.logMultiplier = QString::number(editedSource_.logMultiple);
  // The fields are compared and replaced together, giving one signal for the whole source instead
  // of one a field.
  if (shown != sourceFields_) {
    sourceFields_ = shown;
    emit changed();
  }
  setSourceType(editedSource_.sourceType);
  // Comes last: the fields now match the row just read, so there is nothing to save.
  setSourceSaveEnabled(false);
  return true;
}

// Added in 64 bits so that a step beyond the largest qint32 is refused instead of overflowing;
// from 0, "<" gives -1 and is refused as well. A gap in the numbers stops the step: with sources 5
// and 7, ">" at 5 finds no 6 and stays at 5.
void PreferencesPresenter::stepSource(qint32 step) {
  const qint64 target = static_cast<qint64>(shownSource_) + step;
  if (target >= 0 && target <= std::numeric_limits<qint32>::max() && showSource(static_cast<qint32>(target))) {
    setShownSource(static_cast<qint32>(target));
  }
  const bool enabled = shownSource_ > 0;
  if (previousSourceEnabled_ != enabled) {
    previousSourceEnabled_ = enabled;
    emit changed();
  }
}

void PreferencesPresenter::previousSource() { stepSource(-1); }

void PreferencesPresenter::nextSource() { stepSource(+1); }

// Does nothing without a primary database, since there would be no numbers to search. The log
// multiplier and the source type keep their values from the source shown before.
void PreferencesPresenter::newSource() {
  const QString path = settings_.data().database;
  if (path.isEmpty()) return;
  for (QString SourceFields::*field : {&SourceFields::name, &SourceFields::currentDataFile, &SourceFields::database,
                                       &SourceFields::historyFile, &SourceFields::rssFile}) {
    setSourceField(field, QString());
  }
  env_.ui().messageBox(QStringLiteral("Enter the Source details and press Save"), QStringLiteral("New Source"),
                       MessageIcon::Information, MessageButtons::Ok);
  // Tries one number after another: with 2 shown and sources 2 and 3 present, 2 and 3 are found, 4
  // is not, and 4 is proposed.
  qint32 k = shownSource_;
  for (;;) {
    setSourceField(&SourceFields::dataSourceId, QString::number(k));
    // A source that cannot be read counts as a free number (loadSource has
    // reported it), so a broken database cannot keep this loop going.
    const std::optional<Source> found = loadSource(env_, path, k);
    // The last row found stays in editedSource_, so members without a field in the editor are
    // taken from it when the new source is saved.
    if (found) editedSource_ = *found;
    // The test for the largest number comes before ++k, which would otherwise overflow.
    if (!found || k == std::numeric_limits<qint32>::max()) break;
    ++k;
  }
  setShownSource(k);
}

bool PreferencesPresenter::saveShownSource() { return storeSource(shownSource_); }

void PreferencesPresenter::warnSaving(const QString& message) const {
  env_.ui().messageBox(message, QStringLiteral("Saving new source"), MessageIcon::Exclamation, MessageButtons::Ok);
}

// Runs the checks in order and stops at the first refusal, sending the user to the field
// concerned. A missing current-data file only warns and the save goes on.
bool PreferencesPresenter::storeSource(qint32 n) {
  const SourceFields& f = sourceFields_;
  if (f.name.isEmpty()) {
    warnSaving(QStringLiteral("Fill in all fields first"));
    requestFocus(Field::SourceName);
    return false;
  }
  if (const Status carried = checkSourceName(f.name); !carried) {
    QString why = carried.error();
    // The reason opens the message, so its first letter is made a capital. This needs a reason
    // that is not empty.
    why[0] = why[0].toUpper();
    warnSaving(why);
    requestFocus(Field::SourceName);
    return false;
  }
  if (f.currentDataFile.isEmpty()) {
    warnSaving(QStringLiteral("Warning, you have not set the input source"));
    requestFocus(Field::CurrentDataFile);
  }
  // A number too large for the column cannot be stored; say which field
  // rather than failing inside the database.
  const Result<qint32> dataId = leadingInt32(f.dataSourceId);
  if (!dataId) {
    warnSaving(QStringLiteral("The Data Source ID is too large"));
    requestFocus(Field::DataSourceId);
    return false;
  }
  const Result<qint32> logMultiple = leadingInt32(f.logMultiplier);
  if (!logMultiple) {
    warnSaving(QStringLiteral("The Log Cycle Multiplier is too large"));
    requestFocus(Field::LogMultiplier);
    return false;
  }
  // From here on nothing is refused before the write, so a save turned down above leaves
  // editedSource_ as it was.
  editedSource_.sourceName = f.name;
  editedSource_.sourceFileName = f.currentDataFile;
  editedSource_.sourceDatabase = f.database;
  editedSource_.dataID = dataId.value();
  editedSource_.importFileName = f.historyFile;
  editedSource_.exportFileName = f.rssFile;
  editedSource_.logMultiple = logMultiple.value();
  editedSource_.sourceType = sourceType_;
  // saveSource may put another number into key, so n is kept apart to tell whether the row went
  // elsewhere: shown as 4 and added as 7, the editor moves on to 7.
  qint32 key = n;
  const bool saved = saveSource(env_, settings_.data().database, editedSource_, key);
  // A new row takes the next free key, which may differ from the number
  // shown; showing the real one makes the next Save update that row instead
  // of adding the source a second time.
  if (saved && key != n) setShownSource(key);
  return saved;
}

// --- The exports list -------------------------------------------------

void PreferencesPresenter::setVisible(bool visible) {
  // Compared before visible_ is overwritten: only the change from hidden to shown rereads the
  // exports, and being told twice that the dialog is shown does not.
  const bool opening = visible && !visible_;
  visible_ = visible;
  if (opening) (void)loadExports();
}

bool PreferencesPresenter::loadExports() {
  const bool loaded = exports_.load(settings_.data().database);
  // Sent after a failed load too, as the list is not compared with what it held before.
  emit changed();
  return loaded;
}

void PreferencesPresenter::setExported(int i, bool exported) {
  // A negative number is turned away before the cast, which would make it a huge index. When the
  // list reports no change, nothing is signalled or written.
  if (i < 0 || !exports_.setExported(static_cast<std::size_t>(i), exported)) return;
  emit changed();
  // Hidden (while loading, or after Cancel) the tick is not written back.
  if (visible_) exports_.writeExported(static_cast<std::size_t>(i), settings_.data().database);
}

// --- The dialog's buttons ---------------------------------------------

QString PreferencesPresenter::withExtension(const QString& name, const QString& extension) {
  // right() gives the whole name when it is shorter than the extension, so "a" simply fails to
  // match and becomes "a.txt". An added extension is in lower case: "map" with ".TXT" becomes
  // "map.txt".
  if (name.right(extension.size()).compare(extension, Qt::CaseInsensitive) == 0) return name;
  return name + extension.toLower();
}

void PreferencesPresenter::takeChosenFile(Field field, const QString& chosen, const QString& extension) {
  if (chosen.isEmpty()) return;
  const QString name = extension.isEmpty() ? chosen : withExtension(chosen, extension);
  // The cases that return leave the source's Save as it was; those that break go on to enable it
  // below.
  switch (field) {
    case Field::PictureFolder:
      // Pictures are written as folder + "/wgraph0.gif": a file's own path
      // there would make every picture fail.
      editSettings([&](Settings& s) { s.data().graphic = QFileInfo(name).path(); });
      return;
    case Field::ErrorLog:
      editSettings([&](Settings& s) { s.misc().errorLog = name; });
      return;
    case Field::RssTemplate:
      editSettings([&](Settings& s) { s.misc().rssTemplate = name; });
      return;
    case Field::AlarmLog:
      editSettings([&](Settings& s) { s.alarms().log = name; });
      return;
    case Field::SourceDatabase:
      setSourceField(&SourceFields::database, name);
      return;
    case Field::CurrentDataFile:
      setSourceField(&SourceFields::currentDataFile, name);
      break;
    case Field::HistoryFile:
      setSourceField(&SourceFields::historyFile, name);
      break;
    case Field::RssFile:
      setSourceField(&SourceFields::rssFile, name);
      break;
    default:
      return;  // no file button fills the other fields
  }
  // The source's own files: choosing one is an edit of the source.
  setSourceSaveEnabled(true);
}

bool PreferencesPresenter::takeChosenPrimaryDatabase(const QString& chosen) {
  if (chosen.isEmpty()) return false;
  // The extension is added before the file is looked for, so a chosen "weather" means
  // "weather.db", and an existing file with another ending is not the one opened.
  const QString path = withExtension(chosen, QStringLiteral(".db"));
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) {
    env_.reportError(QStringLiteral("Database Read Error: "),
                     QStringLiteral("not a weather database file (%1)").arg(path));
    return false;
  }
  if (!info.exists()) {
    // A first run has no database yet: the name the user typed is the place
    // for a new one, but only with their word for it.
    const MessageAnswer answer = env_.ui().messageBox(
        QStringLiteral("There is no weather database %1.\r\n\r\nMake a new, empty one there?").arg(path),
        QStringLiteral("Primary Weather Database"), MessageIcon::Question, MessageButtons::YesNo);
    if (answer != MessageAnswer::Yes) return false;
    const Status made = createDatabase(path);
    if (!made.ok()) {
      env_.reportError(QStringLiteral("Create Database Error: "), made.error());
      return false;
    }
  }
  // Reached only with an existing file or a database just made, so a refusal on the way keeps the
  // old path. The sources editor and the exports list are not reread here.
  editSettings([&](Settings& s) { s.data().database = path; });
  return true;
}

bool PreferencesPresenter::sendTestMail(const MailFunction& send) {
  const QString subject = QStringLiteral("Nephelon Test Message ") + generalDateTime(env_.clock().now());
  if (!send(subject, QStringLiteral("test from Nephelon"))) return false;
  env_.ui().messageBox(QStringLiteral("No errors were encounted"), QStringLiteral("Nephelon"), MessageIcon::Information,
                       MessageButtons::Ok);
  return true;
}

// --- The alarm rules --------------------------------------------------

Status PreferencesPresenter::addAlarmRule(const QString& text) {
  Result<AlarmRule> parsed = parseAlarmRule(text);
  if (!parsed) return parsed.failure();
  editSettings([&](Settings& s) { (void)s.alarms().add(parsed.value()); });
  return success();
}

Status PreferencesPresenter::editAlarmRule(int number, const QString& text) {
  Result<AlarmRule> parsed = parseAlarmRule(text);
  if (!parsed) return parsed.failure();
  AlarmRule rule = parsed.value();
  // Set before the rule replaces the old one; otherwise it would carry whatever number the parser
  // gave, and later edits or removals by this number would miss it. A number that no rule has
  // changes nothing and still gives success.
  rule.number = number;
  editSettings([&](Settings& s) {
    for (AlarmRule& r : s.alarms().rules) {
      if (r.number == number) r = rule;
    }
  });
  return success();
}

void PreferencesPresenter::removeAlarmRule(int number) {
  editSettings(
      [&](Settings& s) { std::erase_if(s.alarms().rules, [&](const AlarmRule& r) { return r.number == number; }); });
}

void PreferencesPresenter::testAlarms(const AlarmTester& tester) {
  // Each test has its own number, which its answer function carries along. If test 1 is still
  // waiting when test 2 starts, a late answer compares 1 with 2 and is dropped. The function holds
  // this, so the presenter must outlive the answers.
  const int test = ++alarmTest_;
  // Cleared before the tester is called, because a channel may answer during that call; clearing
  // afterwards would lose its answer.
  alarmTestAnswers_.clear();
  alarmTestChannels_.clear();
  const QStringList channels = tester([this, test](const QString& channel, const Status& told) {
    if (test != alarmTest_) return;
    alarmTestAnswers_.insert_or_assign(channel, told);
    emit changed();
  });
  // Answers that came during the call are already stored, but alarmTestText shows them only now
  // that the channels are known.
  alarmTestChannels_ = channels;
  emit changed();
}

// Goes through the channels in the order the tester gave them and looks up each answer. With A
// told, B failed with "no route" and C silent, the lines are "Told: A", "Failed: B (no route)" and
// "Waiting for: C". An answer from a channel that is not in the list is not shown.
QString PreferencesPresenter::alarmTestText() const {
  QStringList told;
  QStringList failed;
  QStringList waiting;
  for (const QString& channel : alarmTestChannels_) {
    const auto answer = alarmTestAnswers_.find(channel);
    if (answer == alarmTestAnswers_.end()) {
      waiting << channel;
    } else if (answer->second.ok()) {
      told << channel;
    } else {
      failed << QStringLiteral("%1 (%2)").arg(channel, answer->second.error());
    }
  }
  QStringList lines;
  if (!told.isEmpty()) lines << QStringLiteral("Told: ") + told.join(QStringLiteral(", "));
  if (!failed.isEmpty()) lines << QStringLiteral("Failed: ") + failed.join(QStringLiteral(", "));
  if (!waiting.isEmpty()) lines << QStringLiteral("Waiting for: ") + waiting.join(QStringLiteral(", "));
  return lines.join(u'\n');
}

}  // namespace nephelon
