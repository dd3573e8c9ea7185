/*
 * Holds the preferences under edit as indexed texts, ticks and colours, moves them to and from the
 * settings store, and edits the source rows and export ticks kept in the primary database. Loading
 * uses the same setters as an edit by hand, so the tick rules run then too and the order of the
 * steps in readSettings matters. The setters emit changed when a value really differs.
 * saveSettings does not run checkSettings, so a caller that wants the axis limits checked has to
 * call that first. The sources editor works on editSource_, with sourceTag_ as the number that
 * stepping, New and Save start from.
 */
#include "prefs/SettingsHolder.h"

#include "core/DateFormat.h"
#include "core/Numbers.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SqlText.h"
#include "prefs/SettingsStore.h"
#include "sources/SourceTable.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <limits>

namespace nephelon {

namespace {

const QString kMisc = QStringLiteral("Misc");
const QString kTrace = QStringLiteral("Trace");
const QString kData = QStringLiteral("Data");
const QString kColour = QStringLiteral("Colour");

constexpr int kGroupCount = 5;
// Indexed by the group number that also ends the key: group 0 reads Min0 with default 990.0 and
// Max0 with default 1030.0. They are texts because the fields they fill are texts.
const std::array<QString, kGroupCount> kMinDefaults{
    QStringLiteral("990.0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
    QStringLiteral("0")};
const std::array<QString, kGroupCount> kMaxDefaults{
    QStringLiteral("1030.0"), QStringLiteral("45"), QStringLiteral("100"), QStringLiteral("40"),
    QStringLiteral("100")};

// The mail texts, in the order they are read and written.
struct TextKey {
  // The index into texts_; key is the entry's name under [Misc].
  int index;
  const char* key;
};
constexpr std::array<TextKey, 5> kMailKeys{{
    {SettingsHolder::ErrorSMTP, "ErrorSMTP"},
    {SettingsHolder::ErrorUser, "ErrorUser"},
    {SettingsHolder::ErrorPass, "ErrorPass"},
    {SettingsHolder::ErrorFrom, "ErrorFrom"},
    {SettingsHolder::ErrorTo, "ErrorTo"},
}};

// The check boxes in the order they are read and written.
struct CheckKey {
  int index;
  // Points at one of the section names above, so the table holds no copies of them.
  const QString* section;
  const char* key;
};
// The order counts on load, where setCheck runs the tick rules box by box. A clear AutoRefresh or
// AutoGraph unticks AutoPicture, so AutoPicture is read after both; read before them, its stored
// tick could be wiped by theirs.
const std::array<CheckKey, SettingsHolder::kCheckCount> kCheckKeys{{
    {SettingsHolder::AutoRefresh, &kData, "AutoRefresh"},
    {SettingsHolder::AutoGraph, &kData, "AutoGraph"},
    {SettingsHolder::AutoExport, &kData, "AutoExport"},
    {SettingsHolder::AutoPicture, &kData, "AutoPicture"},
    {SettingsHolder::AutoDataBase, &kData, "AutoDataBase"},
    {SettingsHolder::Unattended, &kMisc, "Unattended"},
    {SettingsHolder::ErrorMail, &kMisc, "ErrorMail"},
}};

// An entry's position is its slot in colours_. The four colour setters pass the same numbers 0 to
// 3, so reordering this list would store colours under the wrong keys.
constexpr std::array<const char*, 4> kColourKeys{"FontColour", "BackColour", "FontColourExport",
                                                 "BackColourExport"};

struct Pair {
  // min and max are indexes into texts_, not limits; line is what checkSettings adds to its
  // message when the pair is refused.
  int min;
  int max;
  const char* line;
};
// Rainfall is left out on purpose: its limits are never validated.
constexpr std::array<Pair, 4> kCheckedPairs{{
    {SettingsHolder::MinBarometer, SettingsHolder::MaxBarometer,
     "Barometer Minimum is greater than or equal to Maximum"},
    {SettingsHolder::MinTemperature, SettingsHolder::MaxTemperature,
     "Temperature Minimum is greater than or equal to Maximum"},
    {SettingsHolder::MinHumidity, SettingsHolder::MaxHumidity,
     "Humidity Minimum is greater than or equal to Maximum"},
    {SettingsHolder::MinWindSpeed, SettingsHolder::MaxWindSpeed,
     "Wind Speed Minimum is greater than or equal to Maximum"},
}};

const QString kCrLf = QStringLiteral("\r\n");

QString key(const char* name) { return QString::fromLatin1(name); }

// Whether the leading-number rule finds a number at the start of text (it
// reads a text without one as 0, which here must not pass for "False").
bool startsWithNumber(const QString& text) {
  // Blanks are dropped everywhere, not just in front, so "- 5" is tested as "-5".
  QString kept;
  for (QChar c : text) {
    if (c != u' ' && c != u'\t' && c != u'\n') kept += c;
  }
  // One sign and then one point may come before the first digit: "-.5" passes, while "-", "." and
  // "abc" do not.
  qsizetype i = 0;
  if (i < kept.size() && (kept[i] == u'+' || kept[i] == u'-')) ++i;
  if (i < kept.size() && kept[i] == u'.') ++i;
  // isDigit also accepts the digits of other scripts; the bound of 0x80 leaves just 0 to 9.
  return i < kept.size() && kept[i].isDigit() && kept[i].unicode() < 0x80;
}

// A setting's text as a boolean, as the original platform converted it:
// "True" and "False" in any case, or a number, 0 being false and any other
// true; any other text is a type mismatch.
Result<bool> toBoolean(const QString& text) {
  // The words are tried before the number. "false" and "0" give false, "-1" gives true, and "yes"
  // or an empty text is a type mismatch.
  if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  if (!startsWithNumber(text)) return Error(ErrorKind::InvalidInput, errors::typeMismatch());
  const Result<double> number = leadingNumber(text);
  if (!number) return number.failure();
  return number.value() != 0;
}

}  // namespace

QString SettingsHolder::defaultErrorLog() {
  // Qt may find no such location and return an empty text; without the fallback the log path would
  // then start at the root folder.
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/Nephelon/ErrorLog.txt");
}

SettingsHolder::SettingsHolder(const Env& env, SettingsStore& store, QObject* parent)
    : QObject(parent),
      env_(env),
      store_(store),
      protector_(PasswordProtector::keyFileBeside(store.fileName())),
      editSource_() {}

// Returns a reference into texts_, so a caller that keeps it sees later edits of that field. An
// index out of range gives a shared empty text, static so that the reference stays valid.
const QString& SettingsHolder::text(int index) const {
  static const QString none;
  if (index < 0 || index >= kTextCount) return none;
  return texts_[static_cast<size_t>(index)];
}

// An unknown index is ignored. An equal value emits nothing, so a view that writes its content
// back on changed does not set off an endless round of signals.
void SettingsHolder::setText(int index, const QString& value) {
  if (index < 0 || index >= kTextCount) return;
  QString& field = texts_[static_cast<size_t>(index)];
  if (field == value) return;
  field = value;
  emit changed();
}

bool SettingsHolder::check(int index) const {
  if (index < 0 || index >= kCheckCount) return false;
  return checks_[static_cast<size_t>(index)];
}

// The rules run even when the tick was already as asked, and they may take it back at once. A
// caller that needs the outcome must read check(index) afterwards.
void SettingsHolder::setCheck(int index, bool ticked) {
  if (index < 0 || index >= kCheckCount) return;
  assignCheck(index, ticked);
  applyTickRules(index);
}

// Sets the box without running the tick rules, which is what lets applyTickRules clear boxes
// without calling itself again. The index is not tested here: setCheck has done so, and the rules
// pass fixed ones.
bool SettingsHolder::assignCheck(int index, bool ticked) {
  bool& field = checks_[static_cast<size_t>(index)];
  if (field == ticked) return false;
  field = ticked;
  emit changed();
  return true;
}

void SettingsHolder::setPictureCheckEnabled(bool enabled) {
  if (pictureCheckEnabled_ == enabled) return;
  pictureCheckEnabled_ = enabled;
  emit changed();
}

void SettingsHolder::warn(const QString& message) const {
  env_.ui().messageBox(message, QStringLiteral("Nephelon"), MessageIcon::Exclamation,
                       MessageButtons::Ok);
}

// While visible_ is false the request is dropped and not kept for later, so rules that run before
// the dialog shows move no focus.
void SettingsHolder::requestFocus(int index) {
  if (visible_) emit focusRequested(index);
}

// Runs after a box has taken its new value. A tick whose path is missing is refused with a message
// and cleared first, so the lines after the refusal work from the tick that really stands.
void SettingsHolder::applyTickRules(int index) {
  switch (index) {
    case AutoRefresh:
      // The file name is that of the source now in the editor, which during a load is source 0.
      if (check(AutoRefresh) && text(SourceFileName).isEmpty()) {
        warn(QStringLiteral("Set the currdat.lst file first"));
        assignCheck(AutoRefresh, false);
        requestFocus(SourceFileName);
      }
      // check(AutoRefresh) is read again because the refusal above may just have cleared it.
      setPictureCheckEnabled(check(AutoRefresh) && check(AutoGraph));
      // A picture tick does not outlive the tick it depends on; ticking AutoRefresh again later
      // does not bring it back.
      if (!check(AutoRefresh)) assignCheck(AutoPicture, false);
      break;
    case AutoGraph:
      if (check(AutoGraph) && text(ImportFileName).isEmpty()) {
        warn(QStringLiteral("Set the History file first"));
        assignCheck(AutoGraph, false);
        requestFocus(ImportFileName);
      }
      // Unlike the other two rules this one ignores chk(0): the box becomes
      // usable with AutoGraph alone until the next start.
      setPictureCheckEnabled(check(AutoGraph));
      if (!check(AutoGraph)) assignCheck(AutoPicture, false);
      break;
    case AutoPicture:
      if (check(AutoPicture) && text(Graphic).isEmpty()) {
        warn(QStringLiteral("Set the Graph Picture folder first"));
        assignCheck(AutoPicture, false);
        requestFocus(Graphic);
      }
      break;
    default:
      break;
  }
}

// -1 means no entry is chosen, which getInterval reports as 0 minutes.
void SettingsHolder::setIntervalIndex(int index) {
  // The list has six entries; anything else is no entry the list can show.
  if (index < -1 || index >= static_cast<int>(kCycleMinutes.size())) return;
  if (intervalIndex_ == index) return;
  intervalIndex_ = index;
  emit changed();
}

// slot is not tested, unlike the indexes of texts and ticks: callers must pass 0 to 3, as the four
// setters below and the loop in readSettings do.
void SettingsHolder::setColour(int slot, qint32 colour) {
  qint32& field = colours_[static_cast<size_t>(slot)];
  if (field == colour) return;
  field = colour;
  emit changed();
}

void SettingsHolder::setFontColour(qint32 colour) { setColour(0, colour); }
void SettingsHolder::setBackColour(qint32 colour) { setColour(1, colour); }
void SettingsHolder::setFontColourExport(qint32 colour) { setColour(2, colour); }
void SettingsHolder::setBackColourExport(qint32 colour) { setColour(3, colour); }

void SettingsHolder::showFirstSource() { (void)showSource(0); }

bool SettingsHolder::loadAtCreation() {
  // The settings come first because they bring the database the export list is read from. The list
  // is tried even when they fail, and the result speaks for the settings alone.
  const bool loaded = loadSettings();
  (void)loadExports();  // without a primary database there is no list; a failure is reported
  return loaded;
}

bool SettingsHolder::loadSettings() {
  // An empty text means success. After a failure the fields read before the bad value keep what
  // they got and the later ones stay as they were, yet loaded_ is still set.
  const QString failure = readSettings();
  loaded_ = true;
  // As at the dialog's creation: the picture box is usable only when both
  // refresh boxes are ticked, whatever the tick rules said during the load.
  setPictureCheckEnabled(check(AutoRefresh) && check(AutoGraph));
  if (failure.isEmpty()) return true;
  env_.reportError(QStringLiteral("Get INI Settings Error: "), failure);
  return false;
}

QString SettingsHolder::badValue(const QString& why, const QString& section, const QString& key,
                                 const QString& value) const {
  // All five texts go into one arg call, which fills the places in a single pass. With chained
  // calls, a value that itself contains "%1" would be filled in by the next one.
  return QStringLiteral("%1: %2=%3 in [%4] of %5").arg(why, key, value, section, store_.fileName());
}

QString SettingsHolder::readSettings() {
  // A file that is there but cannot be read is not an empty one: nothing of
  // it is in force.
  if (store_.fileState() == SettingsStore::FileState::Unreadable) return store_.readProblem();

  // A missing key counts as a first run; saveSettings writes False, which ends that state for
  // later loads.
  const QString firstRun = store_.read(kMisc, key("FirstRun"), QStringLiteral("True"));
  const Result<bool> firstRunFlag = toBoolean(firstRun);
  if (!firstRunFlag) return badValue(firstRunFlag.error(), kMisc, key("FirstRun"), firstRun);
  firstRun_ = firstRunFlag.value();

  // Group g fills the texts 2g and 2g + 1: Min3 goes to index 6 and Max3 to index 7. saveSettings
  // uses the same sum, so the limits must keep the first ten indexes, minimum before maximum.
  for (int g = 0; g < kGroupCount; ++g) {
    const auto group = static_cast<size_t>(g);
    setText(2 * g, store_.read(kTrace, QStringLiteral("Min%1").arg(g), kMinDefaults[group]));
    setText(2 * g + 1, store_.read(kTrace, QStringLiteral("Max%1").arg(g), kMaxDefaults[group]));
  }

  setText(Graphic, store_.read(kData, key("Graphic"), QString()));
  setText(Database, store_.read(kData, key("Database"), QString()));
  setText(ErrorLog, store_.read(kMisc, key("ErrorLog"), defaultErrorLog()));

  for (const TextKey& mail : kMailKeys) {
    const QString stored = store_.read(kMisc, key(mail.key), QString());
    if (mail.index != ErrorPass) {
      setText(mail.index, stored);
      continue;
    }
    // A password that cannot be opened must not stop the start: the user
    // learns of it once and can type it again.
    const Result<QString> password = protector_.unprotect(stored);
    if (!password.ok()) env_.reportError(QStringLiteral("Get INI Settings Error: "), password.error());
    // The sealed text is kept when it could not be opened. The field is then empty, and
    // saveSettings writes this text back, so saving other settings does not wipe the stored
    // password.
    unopenedPassword_ = password.ok() ? QString() : stored;
    setText(ErrorPass, password.valueOr(QString()));
  }
  setText(RSSFile, store_.read(kMisc, key("RSSFile"), QString()));

  // Must come before the boxes below: the rules for AutoRefresh and AutoGraph look at the source's
  // file names, which source 0 supplies. Done later, stored ticks could be refused with a message
  // for want of a path that is really set.
  showFirstSource();

  // The list index and a box's value are 16-bit properties of the dialog.
  const QString intervalText = store_.read(kData, key("Interval"), QStringLiteral("0"));
  const Result<qint16> interval = leadingInt16(intervalText);
  if (!interval.ok()) return badValue(interval.error(), kData, key("Interval"), intervalText);
  // setIntervalIndex ignores an index outside the list without a word, so it is tested here to be
  // reported. With six entries, 5 is taken and 6 is an invalid property value.
  if (interval.value() < -1 || interval.value() >= static_cast<qint16>(kCycleMinutes.size())) {
    return badValue(errors::invalidPropertyValue(), kData, key("Interval"), intervalText);
  }
  setIntervalIndex(interval.value());

  for (const CheckKey& box : kCheckKeys) {
    const QString stored = store_.read(*box.section, key(box.key), QStringLiteral("0"));
    const Result<qint16> value = leadingInt16(stored);
    if (!value.ok()) return badValue(value.error(), *box.section, key(box.key), stored);
    // Any number but 0 ticks the box, so a stored -1 is ticked and goes back as 1 at the next
    // save. setCheck applies the rules, so a tick whose path is empty is refused already during
    // the load.
    setCheck(box.index, value.value() != 0);
  }

  for (size_t slot = 0; slot < kColourKeys.size(); ++slot) {
    // The colour in force is the default, so a missing key changes nothing.
    const QString stored = store_.read(kColour, key(kColourKeys[slot]), QString::number(colours_[slot]));
    const Result<qint32> colour = leadingInt32(stored);
    if (!colour.ok()) return badValue(colour.error(), kColour, key(kColourKeys[slot]), stored);
    setColour(static_cast<int>(slot), colour.value());
  }
  return QString();
}

bool SettingsHolder::saveSettings() {
  const QString title = QStringLiteral("Save INI Settings Error: ");
  // Sealed first: if that fails nothing at all is written, and the password
  // never goes to the file in the clear.
  const Result<QString> password = text(ErrorPass).isEmpty() && !unopenedPassword_.isEmpty()
                                        ? Result<QString>(unopenedPassword_)
                                        : protector_.protect(text(ErrorPass));
  if (!password.ok()) {
    env_.reportError(title, password.error());
    return false;
  }

  // Only the stored flag changes; firstRun_ keeps the value that was loaded.
  store_.write(kMisc, key("FirstRun"), QStringLiteral("False"));
  for (int g = 0; g < kGroupCount; ++g) {
    store_.write(kTrace, QStringLiteral("Min%1").arg(g), text(2 * g));
    store_.write(kTrace, QStringLiteral("Max%1").arg(g), text(2 * g + 1));
  }
  store_.write(kData, key("Graphic"), text(Graphic));
  // PrimaryDB() is written here where the other paths come straight from text().
  store_.write(kData, key("Database"), PrimaryDB());
  store_.write(kMisc, key("ErrorLog"), text(ErrorLog));
  for (const TextKey& mail : kMailKeys) {
    store_.write(kMisc, key(mail.key), mail.index == ErrorPass ? password.value() : text(mail.index));
  }
  store_.write(kMisc, key("RSSFile"), text(RSSFile));
  // The list index is stored, not the minutes: a cycle of 30 minutes is written as 2.
  store_.write(kData, key("Interval"), QString::number(intervalIndex_));
  for (const CheckKey& box : kCheckKeys) {
    store_.write(*box.section, key(box.key), check(box.index) ? QStringLiteral("1") : QStringLiteral("0"));
  }
  for (size_t slot = 0; slot < kColourKeys.size(); ++slot) {
    store_.write(kColour, key(kColourKeys[slot]), QString::number(colours_[slot]));
  }

  // The writes above give no result that is looked at, so sync decides whether the save worked.
  if (!store_.sync()) {
    env_.reportError(title, QStringLiteral("The settings could not be written to %1")
                                .arg(store_.fileName()));
    return false;
  }
  return true;
}

qint16 SettingsHolder::getInterval() const {
  if (intervalIndex_ < 0) return 0;
  // Index 0 gives 10, 2 gives 10 * 2 + 10 = 30 and 5 gives 60. The sum repeats the entries of
  // kCycleMinutes and must change together with them.
  return static_cast<qint16>(10 * intervalIndex_ + 10);
}

bool SettingsHolder::checkSettings() {
  QString message;
  // Every pair is checked before anything is shown, so the user gets all the wrong ones in one
  // message.
  for (const Pair& pair : kCheckedPairs) {
    // Just the leading number counts, so "990 hPa" is 990. Equal limits are refused too: two empty
    // fields read as 0 and 0, and 0 <= 0.
    const Result<double> min = leadingNumber(text(pair.min));
    const Result<double> max = leadingNumber(text(pair.max));
    // A limit too large to be a number cannot be drawn either, so its pair
    // is refused like one the wrong way round.
    if (!min.ok() || !max.ok() || max.value() <= min.value()) {
      message += QString::fromLatin1(pair.line) + kCrLf;
    }
  }

  // Pictures are written as folder + "/wgraph0.gif", so one trailing
  // separator (either kind) would double up.
  const QString& folder = text(Graphic);
  if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))) {
    // Runs even when a pair was refused above. chopped makes a new text, which matters because
    // folder refers to the very field that setText overwrites.
    setText(Graphic, folder.chopped(1));
  }

  if (message.isEmpty()) return true;
  env_.ui().messageBox(message, QStringLiteral("Invalid settings"), MessageIcon::Exclamation,
                       MessageButtons::Ok);
  return false;
}

// --- Sources editor ---------------------------------------------------

void SettingsHolder::setSourceTypeOption(int option) {
  // Folds any other number into 1. showSource passes a source's stored type through here, and
  // storeSource turns 0 back into kHeavyWeather and 1 into kRss.
  const int value = option == 0 ? 0 : 1;
  if (sourceTypeOption_ == value) return;
  sourceTypeOption_ = value;
  emit changed();
}

void SettingsHolder::setSourceSaveEnabled(bool enabled) {
  if (sourceSaveEnabled_ == enabled) return;
  sourceSaveEnabled_ = enabled;
  emit changed();
}

// Sets the number that stepping, New and Save work from, together with the caption. showSource
// changes the caption alone, so a caller that moves to another source must set the tag as well.
void SettingsHolder::setSourceTag(qint32 n) {
  const QString tag = QString::number(n);
  const QString caption = QStringLiteral("Source No.") + tag;
  if (sourceTag_ == tag && sourceCaption_ == caption) return;
  sourceTag_ = tag;
  sourceCaption_ = caption;
  emit changed();
}

// A tag that does not fit a qint32 counts as source 0.
qint32 SettingsHolder::tagNumber() const { return leadingInt32(sourceTag_).valueOr(0); }

bool SettingsHolder::showSource(qint32 n) {
  const auto loaded = loadSource(env_, PrimaryDB(), n);
  // When the source cannot be loaded, the editor keeps the one it shows; stepSource relies on this
  // at either end of the list.
  if (!loaded) return false;
  editSource_ = *loaded;
  const QString caption = QStringLiteral("Source No.") + QString::number(n);
  if (sourceCaption_ != caption) {
    sourceCaption_ = caption;
    emit changed();
  }
  setText(SourceName, editSource_.sourceName);
  setText(SourceFileName, editSource_.sourceFileName);
  setText(SourceDatabase, editSource_.sourceDatabase);
  setText(DataID, QString::number(editSource_.dataID));
  setText(ImportFileName, editSource_.importFileName);
  setText(ExportFileName, editSource_.exportFileName);
  setText(LogMultiple, QString::number(editSource_.logMultiple));
  setSourceTypeOption(editSource_.sourceType);
  // The fields now match the row just read, so there is nothing to save until sourceKeyPressed or
  // takeChosenFile turns Save on again.
  setSourceSaveEnabled(false);
  return true;
}

void SettingsHolder::stepSource(qint32 step) {
  // Added in 64 bits, since 2147483647 + 1 would overflow a qint32. The range test then turns it
  // away, as it does the -1 reached by stepping back from 0.
  const qint64 target = static_cast<qint64>(tagNumber()) + step;
  if (target >= 0 && target <= std::numeric_limits<qint32>::max() &&
      showSource(static_cast<qint32>(target))) {
    // The tag moves only once the source is on show, so a failed step leaves tag and fields on the
    // same source.
    setSourceTag(static_cast<qint32>(target));
  }
  // Worked out after every step, failed ones included: source 0 is the first and has none before
  // it.
  const bool enabled = tagNumber() > 0;
  if (previousSourceEnabled_ != enabled) {
    previousSourceEnabled_ = enabled;
    emit changed();
  }
}

void SettingsHolder::previousSource() { stepSource(-1); }

void SettingsHolder::nextSource() { stepSource(+1); }

void SettingsHolder::newSource() {
  const QString path = PrimaryDB();
  if (path.isEmpty()) return;
  // The number fields are not cleared: the loop below fills DataID, while LogMultiple and the
  // source type stay as they were for the last source shown.
  for (int field : {SourceName, SourceFileName, SourceDatabase, ImportFileName, ExportFileName}) {
    setText(field, QString());
  }
  env_.ui().messageBox(QStringLiteral("Enter the Source details and press Save"), QStringLiteral("New Source"),
                       MessageIcon::Information, MessageButtons::Ok);
  // Looks for a free number upward from the one shown: at 3, with 3 and 4 taken, the new source
  // becomes 5. Gaps below the start are not looked at.
  qint32 k = tagNumber();
  for (;;) {
    setText(DataID, QString::number(k));
    // A source that cannot be read counts as a free number (loadSource has
    // reported it), so a broken database cannot keep this loop going.
    const auto found = loadSource(env_, path, k);
    if (found) editSource_ = *found;
    // The limit is tested before ++k, which would otherwise overflow.
    if (!found || k == std::numeric_limits<qint32>::max()) break;
    ++k;
  }
  setSourceTag(k);
}

bool SettingsHolder::saveShownSource() { return storeSource(tagNumber()); }

void SettingsHolder::warnSaving(const QString& message) const {
  env_.ui().messageBox(message, QStringLiteral("Saving new source"), MessageIcon::Exclamation,
                       MessageButtons::Ok);
}

bool SettingsHolder::storeSource(qint32 n) {
  // A missing name stops the save, whereas a missing input file below just warns and the source is
  // still stored.
  if (text(SourceName).isEmpty()) {
    warnSaving(QStringLiteral("Fill in all fields first"));
    requestFocus(SourceName);
    return false;
  }
  if (text(SourceFileName).isEmpty()) {
    warnSaving(QStringLiteral("Warning, you have not set the input source"));
    requestFocus(SourceFileName);
  }
  // A number too large for the column cannot be stored; say which field
  // rather than failing inside the database.
  const Result<qint32> dataId = leadingInt32(text(DataID));
  if (!dataId) {
    warnSaving(QStringLiteral("The Data Source ID is too large"));
    requestFocus(DataID);
    return false;
  }
  const Result<qint32> logMultiple = leadingInt32(text(LogMultiple));
  if (!logMultiple) {
    warnSaving(QStringLiteral("The Log Cycle Multiplier is too large"));
    requestFocus(LogMultiple);
    return false;
  }
  // editSource_ is filled after both numbers have passed, so a refused one leaves it untouched.
  editSource_.sourceName = text(SourceName);
  editSource_.sourceFileName = text(SourceFileName);
  editSource_.sourceDatabase = text(SourceDatabase);
  editSource_.dataID = dataId.value();
  editSource_.importFileName = text(ImportFileName);
  editSource_.exportFileName = text(ExportFileName);
  editSource_.logMultiple = logMultiple.value();
  editSource_.sourceType = sourceTypeOption_ == 0 ? Source::kHeavyWeather : Source::kRss;
  // A copy that saveSource may change, so that it can be compared with n afterwards.
  qint32 key = n;
  const bool saved = saveSource(env_, PrimaryDB(), editSource_, key);
  // A new row takes the next free key, which may differ from the number
  // shown; showing the real one makes the next Save update that row instead
  // of adding the source a second time.
  if (saved && key != n) setSourceTag(key);
  return saved;
}

void SettingsHolder::sourceKeyPressed(int index) {
  // Relies on SourceDatabase to ExportFileName being consecutive indexes; a text added between
  // them would turn Save on as well.
  if (index >= SourceDatabase && index <= ExportFileName) setSourceSaveEnabled(true);
}

// --- Exports list -----------------------------------------------------

bool SettingsHolder::loadExports() {
  const QString path = PrimaryDB();
  if (path.isEmpty()) return false;
  const Status s = withDatabase(env_, path, QStringLiteral("Load Favs Error: "), [&](const nephelon::Database& db) -> Status {
    auto rs = db.query(QStringLiteral("SELECT * FROM Favorites order by FavID"));
    if (!rs) return rs.failure();
    const RecordSet& r = rs.value();
    // Rows are added one by one in FavID order, so a failure partway returns false but leaves the
    // earlier ones in the list.
    while (!r.atEnd()) {
      auto name = r.text("FavName");
      if (!name) return name.failure();
      auto id = r.integer("FavID");
      if (!id) return id.failure();
      auto exported = r.yesNo("Export");
      if (!exported) return exported.failure();
      // Hidden while loading, so the tick is not written back.
      exports_.push_back({name.value(), id.value(), exported.value()});
      emit changed();
      if (auto next = r.moveNext(); !next) return next;
    }
    return success();
  });
  return s.ok();
}

void SettingsHolder::setExportTicked(int i, bool ticked) {
  if (i < 0 || i >= static_cast<int>(exports_.size())) return;
  ExportEntry& entry = exports_[static_cast<size_t>(i)];
  if (entry.ticked == ticked) return;
  // The entry changes and the view hears of it before the database is asked, so the tick shows
  // even when no row is updated.
  entry.ticked = ticked;
  emit changed();
  const QString path = PrimaryDB();
  // While the dialog is hidden a tick changes the list alone.
  if (path.isEmpty() || !visible_) return;
  // Made of a yes/no literal and a number, so there is no text to quote.
  const QString update = QStringLiteral("UPDATE Favorites SET Export = ") + sqlYesNo(ticked) +
                         QStringLiteral(" WHERE FavID = ") + QString::number(entry.data);
  (void)withDatabase(env_, path, QStringLiteral("Update Favs Error: "), [&](const nephelon::Database& db) -> Status {
    auto n = db.execute(update);
    if (!n) return n.failure();
    return success();
  });
}

// --- The dialog's buttons ---------------------------------------------

QString SettingsHolder::withExtension(const QString& name, const QString& extension) {
  // extension includes its dot. With ".db", "home.DB" stays as typed, "home" becomes "home.db" and
  // "home.txt" becomes "home.txt.db".
  if (name.right(extension.size()).compare(extension, Qt::CaseInsensitive) == 0) return name;
  return name + extension.toLower();
}

void SettingsHolder::takeChosenFile(int field, const QString& chosen, const QString& extension) {
  if (chosen.isEmpty()) return;
  const QString name = extension.isEmpty() ? chosen : withExtension(chosen, extension);
  // Pictures are written as folder + "/wgraph0.gif": a file's own path there
  // would make every picture fail.
  setText(field, field == Graphic ? QFileInfo(name).path() : name);
  // A chosen file arrives without a key press, so sourceKeyPressed does not see it and Save has to
  // be turned on here.
  if (field == SourceFileName || field == ImportFileName || field == ExportFileName) {
    setSourceSaveEnabled(true);
  }
}

bool SettingsHolder::takeChosenPrimaryDatabase(const QString& chosen) {
  if (chosen.isEmpty()) return false;
  // The extension is added before the file is looked for, so typing "home" finds an existing
  // home.db instead of offering to make one.
  const QString path = withExtension(chosen, QStringLiteral(".db"));
  const QFileInfo info(path);
  // Something other than a file, such as a folder named home.db, is refused before the offer to
  // create a database.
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
    // Any answer but Yes leaves the Database field as it was, as does a failed creation below.
    if (answer != MessageAnswer::Yes) return false;
    const Status made = createDatabase(path);
    if (!made.ok()) {
      env_.reportError(QStringLiteral("Create Database Error: "), made.error());
      return false;
    }
  }
  setText(Database, path);
  return true;
}

bool SettingsHolder::sendTestMail(const MailFunction& send) {
  const QString subject = QStringLiteral("Nephelon Test Message ") + generalDateTime(env_.clock().now());
  // When send returns false nothing is shown here; the caller gets false.
  if (!send(subject, QStringLiteral("test from Nephelon"))) return false;
  env_.ui().messageBox(QStringLiteral("No errors were encounted"), QStringLiteral("Nephelon"),
                       MessageIcon::Information, MessageButtons::Ok);
  return true;
}

}  // namespace nephelon
