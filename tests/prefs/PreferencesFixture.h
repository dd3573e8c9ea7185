#pragma once
// A run's settings over a settings file of the test: the store, the run's
// Settings, their mapper and the preferences presenter, made again for each
// "next start" on the same file. The XDG folders point into the test's
// temporary folder, never the user's own.

#include "prefs/PreferencesPresenter.h"
#include "prefs/Settings.h"
#include "prefs/SettingsMapper.h"
#include "prefs/SettingsStore.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace nephelon::testing {

class PreferencesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(t.path(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(t.path(QStringLiteral("data"))));
  }

  [[nodiscard]] QString confPath() const { return t.path(QStringLiteral("prefs/Nephelon.conf")); }
  [[nodiscard]] QString keyPath() const { return t.path(QStringLiteral("prefs/Nephelon.key")); }

  void writeIni(const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(t.path(QStringLiteral("prefs"))));
    t.writeFile(QStringLiteral("prefs/Nephelon.conf"), text);
  }

  [[nodiscard]] QByteArray fileText() const {
    QFile file(confPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  // A new run on the same file (or on path): new settings, store, mapper
  // and presenter. currentDataFile and historyFile stand in for the source
  // that the editor shows at load.
  PreferencesPresenter& start(const QString& currentDataFile = QString(), const QString& historyFile = QString(),
                              const QString& path = QString()) {
    preferences.reset();
    mapper.reset();
    store = std::make_unique<SettingsStore>(path.isEmpty() ? confPath() : path);
    settings = Settings();
    mapper = std::make_unique<SettingsMapper>(t.env, *store);
    preferences = std::make_unique<PreferencesPresenter>(t.env, settings, *mapper);
    preferences->editSource([&](PreferencesPresenter::SourceFields& f) {
      f.currentDataFile = currentDataFile;
      f.historyFile = historyFile;
    });
    return *preferences;
  }

  // The report of a load that ended at section/key holding value.
  [[nodiscard]] QString loadFailure(const char* why, const char* section, const char* key, const QString& value) const {
    return QStringLiteral("Get INI Settings Error: \r\n%1: %2=%3 in [%4] of %5")
        .arg(QString::fromLatin1(why), QString::fromLatin1(key), value, QString::fromLatin1(section), confPath());
  }

  [[nodiscard]] QStringList messageTexts() const {
    QStringList texts;
    for (const auto& m : t.ui.messages) texts << m.text;
    return texts;
  }

  // Every text of the settings, in the order the preferences show them.
  static std::vector<QString*> settingsTexts(Settings& s) {
    TraceSettings& trace = s.trace();
    return {&trace.barometer.min,  &trace.barometer.max, &trace.temperature.min, &trace.temperature.max,
            &trace.humidity.min,   &trace.humidity.max,  &trace.windSpeed.min,   &trace.windSpeed.max,
            &trace.rainfall.min,   &trace.rainfall.max,  &s.data().graphic,      &s.misc().errorLog,
            &s.misc().rssTemplate, &s.mail().smtpHost,   &s.mail().user,         &s.mail().password,
            &s.mail().from,        &s.mail().to,         &s.data().database};
  }
  // Every box of the settings.
  static std::vector<bool*> settingsBoxes(Settings& s) {
    return {&s.data().autoRefresh, &s.data().autoGraph,    &s.data().autoExport, &s.data().autoPicture,
            &s.misc().unattended,  &s.data().autoDatabase, &s.mail().enabled};
  }

  // The boxes clear and the four first colours: nothing of them loaded.
  void expectInitialBoxesAndColours() const {
    EXPECT_EQ(settings.data().autoRefresh, false);
    EXPECT_EQ(settings.data().autoGraph, false);
    EXPECT_EQ(settings.data().autoExport, false);
    EXPECT_EQ(settings.data().autoPicture, false);
    EXPECT_EQ(settings.data().autoDatabase, false);
    EXPECT_EQ(settings.misc().unattended, false);
    EXPECT_EQ(settings.mail().enabled, false);
    EXPECT_EQ(settings.colour().screenText, ColourSettings::kBlack);
    EXPECT_EQ(settings.colour().screenBack, ColourSettings::kWhite);
    EXPECT_EQ(settings.colour().pictureText, ColourSettings::kYellow);
    EXPECT_EQ(settings.colour().pictureBack, ColourSettings::kBlack);
  }

  TestEnv t;
  std::unique_ptr<SettingsStore> store;
  Settings settings;
  std::unique_ptr<SettingsMapper> mapper;
  std::unique_ptr<PreferencesPresenter> preferences;
};

}  // namespace nephelon::testing
