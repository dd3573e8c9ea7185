// libFuzzer target: the settings file reader. The input is the settings
// file, read two ways.
//
// As text: every byte is kept, so the file's bytes come back as they were.
// A value written is read back as written (one line, blanks at its ends
// trimmed), again after the bytes are read anew, and no other setting
// changes with it.
//
// As the store under the run's settings, loaded by the preferences as at
// start-up: a load that fails says why; whatever the file holds, the cycle
// length stays one of the list's or 0. What loads must survive a save:
// saved and loaded again, every text (the source shown in the editor too),
// the list index, the colours and the first-run flag come back as they were.

#include "FuzzEnv.h"
#include "prefs/SettingsFile.h"
#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

using nephelon::SettingsFile;

struct Name {
  const char* section;
  const char* key;
};
// Names the dictionary and the seeds use, in two spellings of case.
constexpr std::array<Name, 6> kNames{{{"Misc", "ErrorLog"},
                                      {"misc", "ERRORLOG"},
                                      {"Data", "Interval"},
                                      {"Trace", "Min0"},
                                      {"Colour", "FontColour"},
                                      {"New", "Key"}}};

std::array<std::optional<QString>, kNames.size()> valuesOf(const SettingsFile& file) {
  std::array<std::optional<QString>, kNames.size()> out;
  for (size_t i = 0; i < kNames.size(); ++i) {
    out[i] = file.value(QString::fromLatin1(kNames[i].section), QString::fromLatin1(kNames[i].key));
  }
  return out;
}

bool sameSetting(const Name& a, const Name& b) {
  return QString::fromLatin1(a.section).compare(QString::fromLatin1(b.section), Qt::CaseInsensitive) == 0 &&
         QString::fromLatin1(a.key).compare(QString::fromLatin1(b.key), Qt::CaseInsensitive) == 0;
}

// What reading gives back for a written value.
QString asRead(QString value) {
  value.replace(QLatin1String("\r\n"), QLatin1String(" "));
  value.replace(QLatin1Char('\r'), QLatin1Char(' '));
  value.replace(QLatin1Char('\n'), QLatin1Char(' '));
  qsizetype b = 0;
  qsizetype e = value.size();
  while (b < e && (value[b] == u' ' || value[b] == u'\t')) ++b;
  while (e > b && (value[e - 1] == u' ' || value[e - 1] == u'\t')) --e;
  return value.mid(b, e - b);
}

void checkText(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  SettingsFile file(bytes);
  if (file.bytes() != bytes) __builtin_trap();
  const auto before = valuesOf(file);

  // The first byte picks the setting written, the last few bytes its value.
  const size_t pick = size == 0 ? 0 : data[0] % kNames.size();
  const qsizetype tail = std::min<qsizetype>(bytes.size(), 24);
  const QString value = QString::fromUtf8(bytes.right(tail));
  const Name& name = kNames[pick];
  file.setValue(QString::fromLatin1(name.section), QString::fromLatin1(name.key), value);

  const QString expected = asRead(value);
  const SettingsFile reread(file.bytes());
  for (const SettingsFile* f : std::array<const SettingsFile*, 2>{&file, &reread}) {
    const auto after = valuesOf(*f);
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (sameSetting(kNames[i], name)) {
        if (after[i] != expected) __builtin_trap();
      } else if (after[i] != before[i]) {
        __builtin_trap();
      }
    }
  }
}

void checkSettings(const uint8_t* data, size_t size) {
  using namespace nephelon;
  fuzz::FuzzEnv& f = fuzz::fuzzEnv();
  const QString path = f.writeFile(QStringLiteral("Nephelon.conf"), data, size);
  SettingsStore store(path);
  Settings settings;
  SettingsMapper mapper(f.env, store);
  PreferencesPresenter preferences(f.env, settings, mapper);
  const long before = f.errors.reports;
  const bool loaded = preferences.loadSettings();
  if (!preferences.hasLoaded()) __builtin_trap();
  if (!loaded && f.errors.reports == before) __builtin_trap();
  const qint16 interval = settings.data().intervalMinutes();
  const auto& cycles = DataSettings::kCycleMinutes;
  if (interval != 0 && std::find(cycles.begin(), cycles.end(), interval) == cycles.end()) __builtin_trap();
  if (!loaded) return;

  if (!preferences.saveSettings()) __builtin_trap();
  SettingsStore savedStore(path);
  Settings again;
  SettingsMapper savedMapper(f.env, savedStore);
  PreferencesPresenter againPreferences(f.env, again, savedMapper);
  if (!againPreferences.loadSettings()) __builtin_trap();
  const DataSettings& a = again.data();
  const DataSettings& d = settings.data();
  const MailSettings& am = again.mail();
  const MailSettings& m = settings.mail();
  if (again.trace() != settings.trace() || a.database != d.database || a.graphic != d.graphic ||
      again.misc().errorLog != settings.misc().errorLog || again.misc().rssTemplate != settings.misc().rssTemplate ||
      am.smtpHost != m.smtpHost || am.user != m.user || am.password != m.password || am.from != m.from ||
      am.to != m.to || againPreferences.sourceFields() != preferences.sourceFields()) {
    __builtin_trap();
  }
  if (a.intervalIndex != d.intervalIndex || again.misc().firstRun || again.colour() != settings.colour()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkText(data, size);
  checkSettings(data, size);
  return 0;
}
