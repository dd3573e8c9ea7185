#pragma once
// One configured weather source: a row of the Sources table (its files,
// format, log multiple, history database and data ID) together with its own
// current reading. The source owns its reading.
//
// The database operations follow the shape every operation shares (see
// db/Database.h withDatabase): an empty path does nothing and returns the
// failure value; failures are reported once with the operation's title.
//
// Single-threaded.

#include "core/Env.h"
#include "core/Reading.h"

#include <QString>

namespace nephelon {

class ListControl;

class Source {
 public:
  static constexpr qint16 kHeavyWeather = 0;
  static constexpr qint16 kRss = 1;

  explicit Source(const Env& env) : env_(&env), wData_(env) {}

  // Reads SourceFileName into the reading (RSS when sourceType is not 0).
  [[nodiscard]] bool Refresh() { return wData_.Refresh(SourceFileName_, sourceType_ != kHeavyWeather); }

  // Writes this source as the row of key, or, when there is no such row,
  // adds it as a new row and hands the new key back in key. Title
  // "Database Write Error: ".
  [[nodiscard]] bool saveSource(const QString& path, qint32& key);
  // Inserts this source as a new row with the next free key (one more than
  // the largest, 0 for the first), says so in a "New Source Added" box, and
  // returns the key; -1 on failure. Title "Database write Error: ".
  [[nodiscard]] qint32 addNew(const QString& path);
  // Loads the row of key; false (the object unchanged) when there is none.
  // Title "Database Read Error: ".
  [[nodiscard]] bool getSource(const QString& path, qint32 key);

  [[nodiscard]] Reading& wData() { return wData_; }
  [[nodiscard]] const Reading& wData() const { return wData_; }
  void setWData(const Reading& reading) { wData_ = reading; }

  [[nodiscard]] bool Enabled() const { return Enabled_; }
  void setEnabled(bool v) { Enabled_ = v; }
  [[nodiscard]] qint32 LogMultiple() const { return LogMultiple_; }
  void setLogMultiple(qint32 v) { LogMultiple_ = v; }
  [[nodiscard]] qint32 LogCounter() const { return LogCounter_; }
  void setLogCounter(qint32 v) { LogCounter_ = v; }
  [[nodiscard]] const QString& ImportFileName() const { return ImportFileName_; }
  void setImportFileName(const QString& v) { ImportFileName_ = v; }
  [[nodiscard]] const QString& ExportFileName() const { return ExportFileName_; }
  void setExportFileName(const QString& v) { ExportFileName_ = v; }
  [[nodiscard]] const QString& SourceFileName() const { return SourceFileName_; }
  void setSourceFileName(const QString& v) { SourceFileName_ = v; }
  [[nodiscard]] qint16 sourceType() const { return sourceType_; }
  void setSourceType(qint16 v) { sourceType_ = v; }
  [[nodiscard]] const QString& sourceName() const { return sourceName_; }
  void setSourceName(const QString& v) { sourceName_ = v; }
  [[nodiscard]] qint32 sourceID() const { return sourceID_; }
  void setSourceID(qint32 v) { sourceID_ = v; }
  [[nodiscard]] const QString& sourceDatabase() const { return sourceDatabase_; }
  void setSourceDatabase(const QString& v) { sourceDatabase_ = v; }
  [[nodiscard]] qint32 dataID() const { return dataID_; }
  void setDataID(qint32 v) { dataID_ = v; }

 private:
  const Env* env_;
  Reading wData_;
  bool Enabled_ = false;
  qint32 LogMultiple_ = 0;
  qint32 LogCounter_ = 0;
  QString ImportFileName_;
  QString ExportFileName_;
  QString SourceFileName_;
  qint16 sourceType_ = 0;
  QString sourceName_;
  qint32 sourceID_ = 0;
  QString sourceDatabase_;
  qint32 dataID_ = 0;
};

// Fills list with the sources' names, each carrying its sourceID as item
// data, when kind is "sources"; condition is program text placed after
// "SELECT * FROM Sources " (callers pass the empty text). Leaves the list
// untouched and returns false when path or kind is empty. Title "Database
// Write Error: ".
[[nodiscard]] bool fillSourceCombo(const Env& env, const QString& path, ListControl& list,
                                   const QString& kind, const QString& condition);

}  // namespace nephelon
