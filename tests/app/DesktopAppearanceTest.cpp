// Whether the window is dark: the setting that forces a look, else the
// portal's colour scheme, else the GTK theme from the environment or from
// GTK's settings file.

#include "app/DesktopAppearance.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace nephelon {
namespace {

constexpr const char* kDarkIni = "[Settings]\ngtk-theme-name=Adwaita-dark\n";
constexpr const char* kLightIni = "[Settings]\ngtk-theme-name = \"Adwaita\"\n";

struct DecisionCase {
  Appearance setting;
  std::optional<quint32> portal;
  const char* gtkTheme;
  const char* settingsIni;
  bool dark;
};

void PrintTo(const DecisionCase& c, std::ostream* os) {
  *os << "setting " << static_cast<int>(c.setting) << ", portal "
      << (c.portal ? std::to_string(*c.portal) : std::string("none")) << ", GTK_THEME \"" << c.gtkTheme
      << "\", settings.ini \"" << c.settingsIni << '"';
}

class DecisionTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionTest, SettingThenPortalThenGtkTheme) {
  const DecisionCase& c = GetParam();
  EXPECT_EQ(prefersDark(c.setting, c.portal, QString::fromUtf8(c.gtkTheme), QString::fromUtf8(c.settingsIni)), c.dark);
}

constexpr auto kAuto = Appearance::Auto;
INSTANTIATE_TEST_SUITE_P(
    Answers, DecisionTest,
    ::testing::Values(
        // The portal decides when it prefers a scheme.
        DecisionCase{kAuto, 1u, "", "", true}, DecisionCase{kAuto, 1u, "Adwaita", kLightIni, true},
        DecisionCase{kAuto, 2u, "Adwaita-dark", kDarkIni, false}, DecisionCase{kAuto, 2u, "", "", false},
        // No preference, an unknown value or no portal: the GTK theme.
        DecisionCase{kAuto, 0u, "", "", false}, DecisionCase{kAuto, 0u, "Adwaita-dark", "", true},
        DecisionCase{kAuto, 0u, "", kDarkIni, true}, DecisionCase{kAuto, 7u, "", kDarkIni, true},
        DecisionCase{kAuto, std::nullopt, "", "", false}, DecisionCase{kAuto, std::nullopt, "Arc-Dark", "", true},
        DecisionCase{kAuto, std::nullopt, "Adwaita:dark", "", true},
        DecisionCase{kAuto, std::nullopt, "Darkly", kDarkIni, false},
        // GTK_THEME set wins over the file; unset, the file's last name in
        // [Settings] counts, quoted or not.
        DecisionCase{kAuto, std::nullopt, "Adwaita", kDarkIni, false},
        DecisionCase{kAuto, std::nullopt, " ", kDarkIni, true}, DecisionCase{kAuto, std::nullopt, "", kLightIni, false},
        DecisionCase{kAuto, std::nullopt, "", "[Settings]\ngtk-theme-name=\"Yaru-dark\"\n", true},
        DecisionCase{kAuto, std::nullopt, "", "[Settings]\ngtk-theme-name=Yaru-dark\ngtk-theme-name=Yaru\n", false},
        DecisionCase{kAuto, std::nullopt, "", "[Other]\ngtk-theme-name=Adwaita-dark\n", false},
        DecisionCase{kAuto, std::nullopt, "", "[Settings]\n# gtk-theme-name=Adwaita-dark\n", false},
        DecisionCase{kAuto, std::nullopt, "", "[Settings]\ngtk-icon-theme-name=Adwaita-dark\n", false},
        // A forced look whatever the desktop says.
        DecisionCase{Appearance::Dark, 2u, "Adwaita", kLightIni, true},
        DecisionCase{Appearance::Dark, std::nullopt, "", "", true},
        DecisionCase{Appearance::Light, 1u, "Adwaita-dark", kDarkIni, false},
        DecisionCase{Appearance::Light, std::nullopt, "", "", false}));

// The environment and GTK's settings file as the window run reads them; the
// portal is asked only when the setting leaves the look to the desktop.
TEST(DesktopAppearanceTest, ReadsGtkSettingsFileAndAsksThePortalOnlyForAuto) {
  testing::TestEnv t;
  const QByteArray config = QFile::encodeName(t.path(QStringLiteral("config")));
  qputenv("XDG_CONFIG_HOME", config);
  qunsetenv("GTK_THEME");
  ASSERT_TRUE(QDir().mkpath(t.path(QStringLiteral("config/gtk-3.0"))));
  EXPECT_EQ(gtkSettingsFile(), t.path(QStringLiteral("config/gtk-3.0/settings.ini")));
  int asked = 0;
  const auto noPortal = [&asked] {
    ++asked;
    return std::optional<quint32>();
  };

  EXPECT_FALSE(desktopPrefersDark(Appearance::Auto, noPortal));  // no file
  t.writeFile(QStringLiteral("config/gtk-3.0/settings.ini"), kDarkIni);
  EXPECT_TRUE(desktopPrefersDark(Appearance::Auto, noPortal));
  qputenv("GTK_THEME", "Adwaita");
  EXPECT_FALSE(desktopPrefersDark(Appearance::Auto, noPortal));
  EXPECT_TRUE(desktopPrefersDark(Appearance::Auto, [&asked] {
    ++asked;
    return std::optional<quint32>(1);
  }));
  EXPECT_EQ(asked, 4);

  EXPECT_TRUE(desktopPrefersDark(Appearance::Dark, noPortal));
  EXPECT_FALSE(desktopPrefersDark(Appearance::Light, noPortal));
  EXPECT_EQ(asked, 4);
  qunsetenv("GTK_THEME");
}

}  // namespace
}  // namespace nephelon
