#pragma once
// How a long import tells its caller how far it is, and how the caller
// stops it.
//
// The importers call the callback every kProgressLines lines (and after
// every kProgressBytes bytes of longer lines), on the thread that runs the
// import, with the share of the file read and the rows inserted so far.
// The callback returning false asks the import to stop: it commits the
// rows inserted so far (the open batch) and ends with ImportEnd::Cancelled,
// without the count message. Every row is whole; since every line is
// tested before it is inserted, importing the same file again adds exactly
// what the cancelled import did not reach.
//
// The callback runs while the import holds the database's write lock: it
// must not write to that database itself (keeping a window painted is
// what it is for).

#include <QtGlobal>
#include <functional>

namespace nephelon {

class ImportWriter;
class TextFileReader;

struct ImportProgress {
  double share = 0;  // of the file's bytes, 0 to 1
  int imported = 0;  // rows inserted so far
};

// False: stop the import.
using ImportProgressCallback = std::function<bool(const ImportProgress&)>;

enum class ImportEnd {
  NotRun,     // no import file or no primary database: nothing happened
  Completed,  // the whole file was read; the count message was shown
  Cancelled,  // stopped by the callback; what was read is stored
  Failed,     // reported (or, for a page's unreadable date, shown)
};

struct ImportResult {
  ImportEnd end = ImportEnd::NotRun;
  int imported = 0;  // rows stored for good
  [[nodiscard]] bool completed() const { return end == ImportEnd::Completed; }
};

// The importers' side of the callback: counts the lines and calls it when
// due. Without a callback it never stops the import.
class ImportProgressMeter {
 public:
  static constexpr int kProgressLines = 256;
  static constexpr qint64 kProgressBytes = 1024 * 1024;

  explicit ImportProgressMeter(ImportProgressCallback callback) : callback_(std::move(callback)) {}

  // After each line read: false when the callback asked to stop.
  [[nodiscard]] bool keepGoing(const TextFileReader& file, const ImportWriter& writer);

 private:
  ImportProgressCallback callback_;
  int lines_ = 0;
  qint64 lastBytes_ = 0;
};

}  // namespace nephelon
