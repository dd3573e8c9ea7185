#pragma once
// A list the logic fills: a combo box or list box in the window, a plain
// vector in a headless run or a test. Items carry a 32-bit value.

#include <QString>
#include <vector>

namespace nephelon {

class ListControl {
 public:
  virtual ~ListControl() = default;
  virtual void clear() = 0;
  virtual void addItem(const QString& text, qint32 itemData) = 0;
};

// The list that keeps its items in memory.
class ItemList final : public ListControl {
 public:
  struct Item {
    QString text;
    qint32 itemData = 0;
  };
  void clear() override { items.clear(); }
  void addItem(const QString& text, qint32 itemData) override { items.push_back({text, itemData}); }
  std::vector<Item> items;
};

}  // namespace nephelon
