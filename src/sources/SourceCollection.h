#pragma once
// The loaded sources, each under its sourceID as decimal text, kept in the
// order they were added (the configuration load adds them in SourceID
// order, which is the order the cycle walks).

#include "sources/Source.h"

#include <QString>
#include <memory>
#include <vector>

namespace nephelon {

class SourceCollection {
 public:
  void add(const QString& key, std::unique_ptr<Source> source) {
    entries_.push_back({key, std::move(source)});
  }
  void clear() { entries_.clear(); }
  [[nodiscard]] Source* find(const QString& key) const {
    for (const Entry& e : entries_) {
      if (e.key == key) return e.source.get();
    }
    return nullptr;
  }
  [[nodiscard]] Source* find(qint32 sourceID) const { return find(QString::number(sourceID)); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

  // Iteration in collection order, over the sources.
  template <typename F>
  void forEach(F&& f) const {
    for (const Entry& e : entries_) f(*e.source);
  }

 private:
  struct Entry {
    QString key;
    std::unique_ptr<Source> source;
  };
  std::vector<Entry> entries_;
};

}  // namespace nephelon
