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
//
// The holder is also the state of the dialog's sources editor (one Sources
// row at a time, through editSource) and of its exports list (one entry per
// favourite, ticked when its picture is exported). The creator runs both
// (loadAtCreation).

#include "core/Env.h"
#include "sources/Source.h"
#include "prefs/PasswordProtector.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <vector>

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

  // What creating the preferences dialog does: loadSettings, then
  // loadExports (from the primary database just loaded). The result is
  // loadSettings': whether every setting was read.
  [[nodiscard]] bool loadAtCreation();
  // Reads every setting from the store, in order; the first value that
  // cannot be converted (or a settings file that exists but cannot be read)
  // ends the load, is reported as "Get INI Settings Error: " with the key,
  // its value and the file, and gives false. Later fields keep their state.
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

  // --- Sources editor -------------------------------------------------
  // Txt(12..17), Txt(25) and the type option show one Sources row; the
  // lblSource caption names it and its tag holds the number the buttons work
  // from (initially "Source Name" and "0").
  [[nodiscard]] const Source& editSource() const { return editSource_; }
  [[nodiscard]] const QString& sourceCaption() const { return sourceCaption_; }
  [[nodiscard]] const QString& sourceTag() const { return sourceTag_; }
  // opt(0) "Heavy Weather" is 0, opt(1) "RSS (xml)" is 1.
  [[nodiscard]] int sourceTypeOption() const { return sourceTypeOption_; }
  void setSourceTypeOption(int option);
  // cmdSource(3) Save and cmdSource(0) "<".
  [[nodiscard]] bool sourceSaveEnabled() const { return sourceSaveEnabled_; }
  void setSourceSaveEnabled(bool enabled);
  [[nodiscard]] bool previousSourceEnabled() const { return previousSourceEnabled_; }

  // Loads source n into the editor's fields and disables Save; false (the
  // editor unchanged) when there is no such source or it cannot be read.
  // The tag is not changed.
  [[nodiscard]] bool showSource(qint32 n);
  // "<" and ">": the source before or after the tag's number, if there is
  // one; "<" is then enabled exactly when the tag is above 0.
  void previousSource();
  void nextSource();
  // "New": empties the name and file fields and proposes the first free
  // number at or after the tag's, as the tag and as the data source ID.
  void newSource();
  // Save: storeSource of the tag's number.
  [[nodiscard]] bool saveShownSource();
  // Writes the editor's fields as source n ("Fill in all fields first"
  // without a name; a warning without a source file, then saved). When the
  // row is added with another key, the tag and caption follow that key.
  [[nodiscard]] bool storeSource(qint32 n);
  // A key pressed in Txt(index): in Txt(12)..Txt(17) it enables Save.
  void sourceKeyPressed(int index);

  // --- Exports list ---------------------------------------------------
  struct ExportEntry {
    QString text;    // FavName
    qint32 data = 0; // FavID
    bool ticked = false;
  };
  [[nodiscard]] const std::vector<ExportEntry>& exports() const { return exports_; }
  // Adds one entry per favourite, in FavID order. False, the list unchanged,
  // with no primary database; "Load Favs Error: " on a failure, the entries
  // read so far kept. Nothing is written to the database.
  [[nodiscard]] bool loadExports();
  // The user ticks or unticks entry i. While the dialog is shown the change
  // is written at once ("Update Favs Error: " on a failure; the tick stays
  // as set), whether the dialog is later confirmed or cancelled.
  void setExportTicked(int i, bool ticked);

  // --- The dialog's buttons -------------------------------------------
  // The number of the source the editor shows: the tag of lblSource.
  [[nodiscard]] qint32 shownSourceNumber() const { return tagNumber(); }
  // name with extension (".txt") appended unless it already ends with it,
  // compared without regard to case: "report.TXT" stays, "report.log"
  // becomes "report.log.txt".
  [[nodiscard]] static QString withExtension(const QString& name, const QString& extension);
  // A file button's choice for Txt(field): the empty text (cancelled)
  // changes nothing; otherwise the name, with extension added when one is
  // given, goes into the field, and for the source's own files (Txt(14),
  // Txt(16), Txt(17)) Save is enabled. Txt(10) holds a folder, so it takes
  // the folder of the chosen picture.
  void takeChosenFile(int field, const QString& chosen, const QString& extension = QString());
  // The primary database's "...": chosen (".db" added) goes into Txt(24)
  // when it is a file; a name that does not exist becomes a new, empty
  // weather database first, after a yes/no question. False when the field
  // was left as it was (cancelled, "No", a folder, or the database could
  // not be made, which is reported).
  bool takeChosenPrimaryDatabase(const QString& chosen);
  // Mails subject and message with the mail settings as they stand (the
  // error reporter's sendMail): true when the mail was handed over.
  using MailFunction = std::function<bool(const QString& subject, const QString& message)>;
  // The "test" button: a test mail through send; its success is shown in
  // an information box (send reports its own failures).
  bool sendTestMail(const MailFunction& send);

  // Whether loadSettings has run (whatever its result).
  [[nodiscard]] bool hasLoaded() const { return loaded_; }
  // The error log when none is set: the program folder is not writable on
  // Linux, so it lives in the user's data folder.
  [[nodiscard]] static QString defaultErrorLog();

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
  // A load failure: why, with the key, the value found and the file.
  [[nodiscard]] QString badValue(const QString& why, const QString& section, const QString& key,
                                 const QString& value) const;
  // Step 6 of the load: show source 0 in the source editor; without it the
  // editor keeps its contents and the load goes on.
  void showFirstSource();
  void setSourceTag(qint32 n);
  // "<" (-1) and ">" (+1): the target is shown only if it exists.
  void stepSource(qint32 step);
  // The leading number of the tag (the tag is always written by the holder).
  [[nodiscard]] qint32 tagNumber() const;
  // A storeSource message: title "Saving new source", exclamation icon.
  void warnSaving(const QString& text) const;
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
  bool loaded_ = false;
  PasswordProtector protector_;
  // The stored password that could not be opened at load; written back as
  // it is while the field stays empty, so a fix of the key brings it back.
  QString unopenedPassword_;

  Source editSource_;
  QString sourceCaption_ = QStringLiteral("Source Name");
  QString sourceTag_ = QStringLiteral("0");
  int sourceTypeOption_ = 0;
  bool sourceSaveEnabled_ = false;
  bool previousSourceEnabled_ = false;
  std::vector<ExportEntry> exports_;
};

}  // namespace nephelon
