#pragma once
// The preferences in force for the run. Start-up creates one holder, loads it
// from the store, and every other part reads its settings from here (never
// from the store). The preferences dialog binds its widgets to these fields
// live, so an edit is in force at once; nothing reaches the store until
// saveSettings.
//
// The fields are those of the dialog: the texts Txt(0..25), the checks
// chk(0..6), the cycle list index, the four colours and the first-run flag.
// Setting a check runs the dialog's tick rules exactly as a click would.

#include "core/Env.h"
#include "prefs/PasswordProtector.h"

#include <QObject>
#include <QString>
#include <array>

namespace nephelon {

class SettingsStore;

class SettingsHolder : public QObject {
  Q_OBJECT

 public:
  // Txt(i): what each text field holds.
  enum Text : int {
    MinBarometer = 0, MaxBarometer = 1, MinTemperature = 2, MaxTemperature = 3,
    MinHumidity = 4, MaxHumidity = 5, MinWindSpeed = 6, MaxWindSpeed = 7,
    MinRainfall = 8, MaxRainfall = 9,
    Graphic = 10, ErrorLog = 11,
    SourceDatabase = 12, LogMultiple = 13, SourceFileName = 14, SourceName = 15,
    ImportFileName = 16, ExportFileName = 17,
    RSSFile = 18, ErrorSMTP = 19, ErrorUser = 20, ErrorPass = 21, ErrorFrom = 22,
    ErrorTo = 23, Database = 24, DataID = 25,
  };
  static constexpr int kTextCount = 26;

  // chk(i): what each check box holds.
  enum Check : int {
    AutoRefresh = 0, AutoGraph = 1, AutoExport = 2, AutoPicture = 3,
    Unattended = 4, AutoDataBase = 5, ErrorMail = 6,
  };
  static constexpr int kCheckCount = 7;

  // The cycle lengths of the cboMins list, in list order.
  static constexpr std::array<int, 6> kCycleMinutes{10, 20, 30, 40, 50, 60};

  static constexpr qint32 kBlack = 0;
  static constexpr qint32 kWhite = 16777215;
  static constexpr qint32 kYellow = 65535;

  SettingsHolder(const Env& env, SettingsStore& store, QObject* parent = nullptr);

  [[nodiscard]] const QString& text(int index) const;
  void setText(int index, const QString& value);

  [[nodiscard]] bool check(int index) const;
  // Runs the tick rules of that box (their messages go through the user
  // interface), so the box may come out clear.
  void setCheck(int index, bool ticked);
  // Whether chk(3) may be ticked at the moment (the dialog greys it out).
  [[nodiscard]] bool pictureCheckEnabled() const { return pictureCheckEnabled_; }

  // Index into kCycleMinutes, -1 for no selection.
  [[nodiscard]] int intervalIndex() const { return intervalIndex_; }
  void setIntervalIndex(int index);

  [[nodiscard]] qint32 fontColour() const { return colours_[0]; }
  [[nodiscard]] qint32 backColour() const { return colours_[1]; }
  [[nodiscard]] qint32 fontColourExport() const { return colours_[2]; }
  [[nodiscard]] qint32 backColourExport() const { return colours_[3]; }
  void setFontColour(qint32 colour);
  void setBackColour(qint32 colour);
  void setFontColourExport(qint32 colour);
  void setBackColourExport(qint32 colour);

  // The dialog tells the holder when it is shown: focus requests are only
  // made while it is visible.
  void setVisible(bool visible) { visible_ = visible; }
  [[nodiscard]] bool isVisible() const { return visible_; }

  [[nodiscard]] bool loadSettings();
  [[nodiscard]] bool saveSettings();
  // Cycle length in minutes: 10..60, 0 with no entry selected.
  [[nodiscard]] qint16 getInterval() const;
  [[nodiscard]] bool FirstTimeRun() const { return firstRun_; }
  [[nodiscard]] QString PrimaryDB() const { return text(Database); }
  // Validation run by OK: false (with the "Invalid settings" box) when a
  // Min/Max pair is the wrong way round; strips one trailing "/" or "\"
  // from the export folder.
  [[nodiscard]] bool checkSettings();

 signals:
  // Some field changed (a widget bound to it should show the new value).
  void changed();
  // A tick rule asks for the focus in Txt(index).
  void focusRequested(int index);

 private:
  void applyTickRules(int index);
  // The steps of loadSettings up to the first failure; the description of
  // that failure, or the empty text.
  [[nodiscard]] QString readSettings();
  // Step 6 of the load: show source 0 in the source editor. The editor's
  // logic comes later; until then the load goes on without it.
  void showFirstSource();
  // Assigns without running the tick rules; true when the value changed.
  bool assignCheck(int index, bool ticked);
  void setPictureCheckEnabled(bool enabled);
  void setColour(int slot, qint32 colour);
  // A tick rule's message: application title, exclamation icon, OK.
  void warn(const QString& text) const;
  void requestFocus(int index);

  const Env& env_;
  SettingsStore& store_;
  std::array<QString, kTextCount> texts_{};
  std::array<bool, kCheckCount> checks_{};
  bool pictureCheckEnabled_ = true;
  int intervalIndex_ = -1;
  std::array<qint32, 4> colours_{kBlack, kWhite, kYellow, kBlack};
  bool firstRun_ = true;
  bool visible_ = false;
  PasswordProtector protector_;
};

}  // namespace nephelon
