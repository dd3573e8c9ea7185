/*
 * Binds the dialog's widgets to a RemoteClient, which holds all the state shown. User input goes
 * into the client through its setters and button methods; the client answers with changed or
 * entriesReplaced, and showState or showEntries copies its fields back into the widgets. Closing
 * is asked of the client first, and the dialog ends only on its gone signal. A client that has
 * reached Gone is replaced at the next exec.
 */
#include "remote/RemoteClientWindow.h"

#include "ui_RemoteClientWindow.h"

#include <QSignalBlocker>

namespace nephelon {

namespace {

QDate toQDate(DateTime day) {
  const DateTime::Civil c = day.civil();
  return QDate(c.year, c.month, c.day);
}

// Typing a character runs setAddress, changed and then showState; calling setText with the same
// text there would move the cursor to the end.
void setTextKeepingCursor(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) edit->setText(text);
}

}  // namespace

RemoteClientWindow::RemoteClientWindow(const Env& env, SettingsStore& store, std::function<QString()> primaryDb,
                                       QWidget* parent)
    : QDialog(parent),
      env_(env),
      store_(store),
      primaryDb_(std::move(primaryDb)),
      ui_(std::make_unique<Ui::RemoteClientWindow>()) {
  ui_->setupUi(this);
  // The lambdas look up client_ when they run, so these connections, made once, serve every later
  // session too. textEdited ignores setText, so showState does not feed back here.
  connect(ui_->txt_0, &QLineEdit::textEdited, this, [this](const QString& text) { client_->setAddress(text); });
  connect(ui_->txt_1, &QLineEdit::textEdited, this, [this](const QString& text) { client_->setPortText(text); });
  connect(ui_->cmd_0, &QPushButton::clicked, this, [this] { client_->connectPressed(); });
  connect(ui_->cmd_1, &QPushButton::clicked, this, [this] { client_->downloadPressed(); });
  connect(ui_->lst, &QListWidget::itemChanged, this, &RemoteClientWindow::onItemChanged);
  connect(ui_->DPickOn, &QCheckBox::toggled, this, [this](bool on) { client_->setDateOn(on); });
  connect(ui_->DPick, &QDateEdit::dateChanged, this, [this](QDate d) {
    if (auto day = DateTime::fromCivil(d.year(), d.month(), d.day())) client_->setDate(*day);
  });
  startSession();
}

RemoteClientWindow::~RemoteClientWindow() = default;

void RemoteClientWindow::startSession() {
  // Replacing the client destroys the previous one and its connections; the database path is asked
  // for anew each session.
  client_ = std::make_unique<RemoteClient>(env_, store_, primaryDb_());
  client_->setQuitWait(kQuitWaitMilliseconds);
  connect(client_.get(), &RemoteClient::changed, this, &RemoteClientWindow::showState);
  connect(client_.get(), &RemoteClient::entriesReplaced, this, &RemoteClientWindow::showEntries);
  // The server closed the connection (or the close went through): unload.
  connect(client_.get(), &RemoteClient::gone, this, [this] { QDialog::done(QDialog::Rejected); });
  client_->load();
  // Clears the rows left from the previous session, as a new client starts with an empty list.
  showEntries();
  showState();
}

int RemoteClientWindow::exec() {
  // Gone is final: connectTo refuses in that state, so reopening needs a new client.
  if (client_->state() == RemoteClient::State::Gone) startSession();
  return QDialog::exec();
}

void RemoteClientWindow::reject() {
  // Not connected: unloads now (gone); connected: "QT" and the window stays.
  (void)client_->requestClose();
}

void RemoteClientWindow::showState() {
  const RemoteClient& c = *client_;
  setTextKeepingCursor(ui_->txt_0, c.address());
  setTextKeepingCursor(ui_->txt_1, c.portText());
  ui_->frmConnect->setEnabled(c.connectionEnabled());
  ui_->frmConnect->setTitle(c.connectionCaption());
  ui_->frmRemote->setEnabled(c.downloadEnabled());
  ui_->frmRemote->setTitle(c.downloadCaption());
  QStringList lines;
  for (const DownloadCounts& counts : c.downloadCounts()) lines << counts.line();
  ui_->lblCounts->setText(lines.join(u'\n'));
  {
    // Unblocked, clearing row 0 would run onItemChanged, which would read a still checked row 1
    // and tick its entry again.
    const QSignalBlocker block(ui_->lst);
    const auto& entries = c.entries();
    for (int i = 0; i < ui_->lst->count() && static_cast<std::size_t>(i) < entries.size(); ++i) {
      ui_->lst->item(i)->setCheckState(entries[static_cast<std::size_t>(i)].ticked ? Qt::Checked : Qt::Unchecked);
    }
  }
  {
    // Otherwise setting the date would call setDate, whose changed signal re-enters this method.
    const QSignalBlocker blockOn(ui_->DPickOn);
    const QSignalBlocker blockDate(ui_->DPick);
    ui_->DPickOn->setChecked(c.dateOn());
    ui_->DPick->setEnabled(c.dateOn());
    ui_->DPick->setDate(toQDate(c.date()));
  }
}

void RemoteClientWindow::showEntries() {
  const QSignalBlocker block(ui_->lst);
  ui_->lst->clear();
  for (const RemoteClient::Entry& e : client_->entries()) {
    // Constructing the item with the list as parent appends it and gives the list ownership.
    auto* item = new QListWidgetItem(e.text, ui_->lst);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, e.data);
    item->setCheckState(e.ticked ? Qt::Checked : Qt::Unchecked);
  }
}

void RemoteClientWindow::onItemChanged() {
  // Which item changed matters less than keeping every tick in step.
  for (int i = 0; i < ui_->lst->count(); ++i) {
    const bool ticked = ui_->lst->item(i)->checkState() == Qt::Checked;
    const auto index = static_cast<std::size_t>(i);
    // Each setTicked runs showState at once, so rows that already agree are passed over.
    if (index < client_->entries().size() && client_->entries()[index].ticked != ticked) {
      client_->setTicked(index, ticked);
    }
  }
}

}  // namespace nephelon
