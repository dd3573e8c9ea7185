#pragma once
// Favourites > Manage…: the favourites in a list, renamed or deleted by the
// history graph's own rules (HistoryGraph::renameFavourite and
// deleteFavourite report what they refuse). The list follows the graph's
// favourites as they change.

#include <QDialog>
#include <functional>

class QListWidget;
class QPushButton;

namespace nephelon {

class HistoryGraph;

class ManageFavouritesDialog final : public QDialog {
  Q_OBJECT

 public:
  // Asks for the new name (the input dialog, unless replaced for a test);
  // nullopt when the person cancelled.
  using AskForName = std::function<std::optional<QString>(QWidget* parent, const QString& current)>;
  // Asks whether to delete the favourite named so.
  using Confirm = std::function<bool(QWidget* parent, const QString& name)>;

  explicit ManageFavouritesDialog(HistoryGraph& graph, QWidget* parent = nullptr);
  void setAskForName(AskForName ask) { askForName_ = std::move(ask); }
  void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

  void renameChosen();
  void deleteChosen();

 private:
  void showFavourites();

  HistoryGraph& graph_;
  QListWidget* list_;
  QPushButton* rename_;
  QPushButton* delete_;
  AskForName askForName_;
  Confirm confirm_;
};

}  // namespace nephelon
