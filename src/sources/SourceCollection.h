#pragma once
// The loaded sources, each under its sourceID as decimal text, kept in the
// order they were added (the configuration load adds them in SourceID
// order, which is the order the cycle walks). Beside each source's record
// it holds what the run keeps for it: its latest reading, the cycles left
// before its next row is due and whether its file was reported stale.

#include "core/Reading.h"
#include "sources/Source.h"

#include <QString>
#include <memory>
#include <vector>

namespace nephelon {

struct LoadedSource {
  Source source;
  Reading latest;
  qint32 logCounter = 0;  // a row is due when this falls below 1
  // Its current-data file was reported stale and has not been written since.
  bool staleReported = false;
};

class SourceCollection {
 public:
  void add(const QString& key, Source source) {
    entries_.push_back({key, std::make_unique<LoadedSource>(LoadedSource{std::move(source), {}, 0})});
  }
  void clear() { entries_.clear(); }
  // Entries are held by pointer, so one found stays put while others are added.
  [[nodiscard]] LoadedSource* loaded(const QString& key) const {
    for (const Entry& e : entries_) {
      if (e.key == key) return e.loaded.get();
    }
    return nullptr;
  }
  [[nodiscard]] LoadedSource* loaded(qint32 sourceID) const { return loaded(QString::number(sourceID)); }
  // The record alone, for those that only read the source's fields.
  [[nodiscard]] const Source* find(const QString& key) const {
    const LoadedSource* l = loaded(key);
    return l == nullptr ? nullptr : &l->source;
  }
  [[nodiscard]] const Source* find(qint32 sourceID) const { return find(QString::number(sourceID)); }
  // The source a person names: by its name without regard to letter case
  // (an exact match first), else by the key the text is; null for neither.
  [[nodiscard]] const Source* findNamedOrNumbered(const QString& text) const {
    const Source* found = nullptr;
    const Source* folded = nullptr;
    forEach([&](const LoadedSource& l) {
      if (found == nullptr && l.source.sourceName == text) found = &l.source;
      if (folded == nullptr && l.source.sourceName.compare(text, Qt::CaseInsensitive) == 0) folded = &l.source;
    });
    if (found == nullptr) found = folded;
    bool isKey = false;
    const int key = text.toInt(&isKey);
    if (found == nullptr && isKey) found = find(key);
    return found;
  }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

  // Iteration in collection order, over the loaded sources.
  template <typename F>
  void forEach(F&& f) const {
    for (const Entry& e : entries_) f(*e.loaded);
  }

 private:
  struct Entry {
    QString key;
    std::unique_ptr<LoadedSource> loaded;
  };
  std::vector<Entry> entries_;
};

}  // namespace nephelon
