/*
 * Lists the graph's favourites and hands the rename or deletion of the chosen one back to the
 * graph. Each list item carries its favourite's tag, and the number read from that tag is the id
 * the graph is given. The two actions never edit the list themselves: the graph's
 * favouritesChanged signal rebuilds it. Both questions go through replaceable functions, so the
 * actions can run without a box on screen.
 */
#include "views/ManageFavouritesDialog.h"

#include "core/Numbers.h"
#include "graph/HistoryGraph.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace nephelon {

ManageFavouritesDialog::ManageFavouritesDialog(HistoryGraph& graph, QWidget* parent)
    : QDialog(parent), graph_(graph), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("frmManageFavourites"));
  setWindowTitle(QStringLiteral("Manage Favourites"));
  list_->setObjectName(QStringLiteral("lstFavourites"));
  rename_ = new QPushButton(QStringLiteral("&Rename…"), this);
  rename_->setObjectName(QStringLiteral("cmdRename"));
  delete_ = new QPushButton(QStringLiteral("&Delete"), this);
  delete_->setObjectName(QStringLiteral("cmdDelete"));
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(rename_);
  buttons->addWidget(delete_);
  buttons->addStretch();
  auto* row = new QHBoxLayout;
  row->addWidget(list_, 1);
  row->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(close);
  resize(420, 300);

  // The ok flag separates a cancelled dialog, which gives nullopt, from an empty name that was
  // accepted, which still goes to the graph.
  askForName_ = [](QWidget* owner, const QString& current) -> std::optional<QString> {
    bool ok = false;
    const QString name = QInputDialog::getText(owner, QStringLiteral("Rename Favourite"), QStringLiteral("New name:"),
                                               QLineEdit::Normal, current, &ok);
    if (!ok) return std::nullopt;
    return name;
  };
  confirm_ = [](QWidget* owner, const QString& name) {
    return QMessageBox::question(owner, QStringLiteral("Delete Favourite"),
                                 QStringLiteral("Delete the favourite \"%1\" and its traces?").arg(name)) ==
           QMessageBox::Yes;
  };

  connect(rename_, &QPushButton::clicked, this, &ManageFavouritesDialog::renameChosen);
  connect(delete_, &QPushButton::clicked, this, &ManageFavouritesDialog::deleteChosen);
  connect(list_, &QListWidget::itemDoubleClicked, this, &ManageFavouritesDialog::renameChosen);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    rename_->setEnabled(row >= 0);
    delete_->setEnabled(row >= 0);
  });
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(&graph_, &HistoryGraph::favouritesChanged, this, &ManageFavouritesDialog::showFavourites);
  showFavourites();
}

void ManageFavouritesDialog::showFavourites() {
  // Read before clear(), which deletes the items and leaves no current row.
  const int row = list_->currentRow();
  list_->clear();
  for (const FavouriteEntry& entry : graph_.favourites()) {
    auto* item = new QListWidgetItem(entry.caption, list_);
    item->setData(Qt::UserRole, entry.tag);
  }
  // Keeps the same row chosen, but no further than the last: if row 4 of five favourites goes,
  // min(4, 3) picks row 3. An empty list gives min(0, -1), which is -1, no current row.
  list_->setCurrentRow(std::min(row < 0 ? 0 : row, list_->count() - 1));
  // Set here too, because currentRowChanged stays silent when the row does not change, as with a
  // list that is empty from the start.
  rename_->setEnabled(list_->currentRow() >= 0);
  delete_->setEnabled(list_->currentRow() >= 0);
}

void ManageFavouritesDialog::renameChosen() {
  const QListWidgetItem* item = list_->currentItem();
  if (item == nullptr) return;
  // Without a number from the tag there is no id to pass on, so nothing is asked.
  const auto id = leadingInt32(item->data(Qt::UserRole).toString());
  if (!id) return;
  const auto name = askForName_(this, item->text());
  if (!name) return;
  (void)graph_.renameFavourite(id.value(), *name);  // a refusal is said by the graph
}

void ManageFavouritesDialog::deleteChosen() {
  const QListWidgetItem* item = list_->currentItem();
  if (item == nullptr) return;
  const auto id = leadingInt32(item->data(Qt::UserRole).toString());
  // The id is tested first, so the question appears only for an item that has one.
  if (!id || !confirm_(this, item->text())) return;
  (void)graph_.deleteFavourite(id.value());  // a failure is reported by the graph
}

}  // namespace nephelon
