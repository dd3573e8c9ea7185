#include "prefs/SettingsHolder.h"

#include "core/Numbers.h"
#include "prefs/SettingsStore.h"

#include <QDir>
#include <QStandardPaths>

namespace nephelon {

namespace {

const QString kMisc = QStringLiteral("Misc");
const QString kTrace = QStringLiteral("Trace");
const QString kData = QStringLiteral("Data");
const QString kColour = QStringLiteral("Colour");

constexpr int kGroupCount = 5;
const std::array<QString, kGroupCount> kMinDefaults{
    QStringLiteral("990.0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
    QStringLiteral("0")};
const std::array<QString, kGroupCount> kMaxDefaults{
    QStringLiteral("1030.0"), QStringLiteral("45"), QStringLiteral("100"), QStringLiteral("40"),
    QStringLiteral("100")};

// The mail texts, in the order they are read and written.
struct TextKey {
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
  const QString* section;
  const char* key;
};
const std::array<CheckKey, SettingsHolder::kCheckCount> kCheckKeys{{
    {SettingsHolder::AutoRefresh, &kData, "AutoRefresh"},
    {SettingsHolder::AutoGraph, &kData, "AutoGraph"},
    {SettingsHolder::AutoExport, &kData, "AutoExport"},
    {SettingsHolder::AutoPicture, &kData, "AutoPicture"},
    {SettingsHolder::AutoDataBase, &kData, "AutoDataBase"},
    {SettingsHolder::Unattended, &kMisc, "Unattended"},
    {SettingsHolder::ErrorMail, &kMisc, "ErrorMail"},
}};

constexpr std::array<const char*, 4> kColourKeys{"FontColour", "BackColour", "FontColourExport",
                                                 "BackColourExport"};

struct Pair {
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

// The program folder is not writable on Linux, so the log defaults to the
// user's data folder.
QString defaultErrorLog() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/Nephelon/ErrorLog.txt");
}

QString invalidPropertyValue() { return QStringLiteral("Invalid property value"); }

}  // namespace

SettingsHolder::SettingsHolder(const Env& env, SettingsStore& store, QObject* parent)
    : QObject(parent),
      env_(env),
      store_(store),
      protector_(PasswordProtector::keyFileBeside(store.fileName())) {}

const QString& SettingsHolder::text(int index) const {
  static const QString none;
  if (index < 0 || index >= kTextCount) return none;
  return texts_[static_cast<size_t>(index)];
}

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

void SettingsHolder::setCheck(int index, bool ticked) {
  if (index < 0 || index >= kCheckCount) return;
  assignCheck(index, ticked);
  applyTickRules(index);
}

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

void SettingsHolder::requestFocus(int index) {
  if (visible_) emit focusRequested(index);
}

void SettingsHolder::applyTickRules(int index) {
  switch (index) {
    case AutoRefresh:
      if (check(AutoRefresh) && text(SourceFileName).isEmpty()) {
        warn(QStringLiteral("Set the currdat.lst file first"));
        assignCheck(AutoRefresh, false);
        requestFocus(SourceFileName);
      }
      setPictureCheckEnabled(check(AutoRefresh) && check(AutoGraph));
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

void SettingsHolder::setIntervalIndex(int index) {
  // The list has six entries; anything else is no entry the list can show.
  if (index < -1 || index >= static_cast<int>(kCycleMinutes.size())) return;
  if (intervalIndex_ == index) return;
  intervalIndex_ = index;
  emit changed();
}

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

void SettingsHolder::showFirstSource() {}

bool SettingsHolder::loadSettings() {
  const QString failure = readSettings();
  // As at the dialog's creation: the picture box is usable only when both
  // refresh boxes are ticked, whatever the tick rules said during the load.
  setPictureCheckEnabled(check(AutoRefresh) && check(AutoGraph));
  if (failure.isEmpty()) return true;
  env_.reportError(QStringLiteral("Get INI Settings Error: "), failure);
  return false;
}

QString SettingsHolder::readSettings() {
  const QString firstRun = store_.read(kMisc, key("FirstRun"), QStringLiteral("True"));
  if (firstRun == QLatin1String("True")) {
    firstRun_ = true;
  } else if (firstRun == QLatin1String("False")) {
    firstRun_ = false;
  } else {
    return errors::typeMismatch();
  }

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
    setText(ErrorPass, password.valueOr(QString()));
  }
  setText(RSSFile, store_.read(kMisc, key("RSSFile"), QString()));

  showFirstSource();

  // The list index and a box's value are 16-bit properties of the dialog.
  const Result<qint16> interval = leadingInt16(store_.read(kData, key("Interval"), QStringLiteral("0")));
  if (!interval.ok()) return interval.error();
  if (interval.value() < -1 || interval.value() >= static_cast<qint16>(kCycleMinutes.size())) {
    return invalidPropertyValue();
  }
  setIntervalIndex(interval.value());

  for (const CheckKey& box : kCheckKeys) {
    const Result<qint16> value = leadingInt16(store_.read(*box.section, key(box.key), QStringLiteral("0")));
    if (!value.ok()) return value.error();
    setCheck(box.index, value.value() != 0);
  }

  for (size_t slot = 0; slot < kColourKeys.size(); ++slot) {
    const Result<qint32> colour = leadingInt32(
        store_.read(kColour, key(kColourKeys[slot]), QString::number(colours_[slot])));
    if (!colour.ok()) return colour.error();
    setColour(static_cast<int>(slot), colour.value());
  }
  return QString();
}

bool SettingsHolder::saveSettings() {
  const QString title = QStringLiteral("Save INI Settings Error: ");
  // Sealed first: if that fails nothing at all is written, and the password
  // never goes to the file in the clear.
  const Result<QString> password = protector_.protect(text(ErrorPass));
  if (!password.ok()) {
    env_.reportError(title, password.error());
    return false;
  }

  store_.write(kMisc, key("FirstRun"), QStringLiteral("False"));
  for (int g = 0; g < kGroupCount; ++g) {
    store_.write(kTrace, QStringLiteral("Min%1").arg(g), text(2 * g));
    store_.write(kTrace, QStringLiteral("Max%1").arg(g), text(2 * g + 1));
  }
  store_.write(kData, key("Graphic"), text(Graphic));
  store_.write(kData, key("Database"), PrimaryDB());
  store_.write(kMisc, key("ErrorLog"), text(ErrorLog));
  for (const TextKey& mail : kMailKeys) {
    store_.write(kMisc, key(mail.key), mail.index == ErrorPass ? password.value() : text(mail.index));
  }
  store_.write(kMisc, key("RSSFile"), text(RSSFile));
  store_.write(kData, key("Interval"), QString::number(intervalIndex_));
  for (const CheckKey& box : kCheckKeys) {
    store_.write(*box.section, key(box.key), check(box.index) ? QStringLiteral("1") : QStringLiteral("0"));
  }
  for (size_t slot = 0; slot < kColourKeys.size(); ++slot) {
    store_.write(kColour, key(kColourKeys[slot]), QString::number(colours_[slot]));
  }

  if (!store_.sync()) {
    env_.reportError(title, QStringLiteral("The settings could not be written to %1")
                                .arg(store_.fileName()));
    return false;
  }
  return true;
}

qint16 SettingsHolder::getInterval() const {
  if (intervalIndex_ < 0) return 0;
  return static_cast<qint16>(10 * intervalIndex_ + 10);
}

bool SettingsHolder::checkSettings() {
  QString message;
  for (const Pair& pair : kCheckedPairs) {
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
    setText(Graphic, folder.chopped(1));
  }

  if (message.isEmpty()) return true;
  env_.ui().messageBox(message, QStringLiteral("Invalid settings"), MessageIcon::Exclamation,
                       MessageButtons::Ok);
  return false;
}

}  // namespace nephelon
