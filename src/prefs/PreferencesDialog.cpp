#include "prefs/PreferencesDialog.h"

#include "import/ImportProgressDialog.h"
#include "ui_PreferencesDialog.h"
#include "views/QtUserInterface.h"

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace nephelon {

namespace {

using H = SettingsHolder;

// The "..." buttons: the filter each shows, the extension it adds, the field
// it fills, and whether it names a file the program writes (which need not
// exist yet) rather than one it reads.
struct FileButton {
  int button;
  const char* filter;
  const char* extension;
  int field;
  bool written;
};
constexpr std::array<FileButton, 7> kFileButtons{{
    {2, "Data File|currdat.lst;*.txt;*.xml|All Files|*.*", "", H::SourceFileName, false},
    {3, "History Data File (eg. history.txt)|*.txt|All Files|*.*", ".txt", H::ImportFileName, false},
    {4, "Graphic Interchange Format (*.gif)|*.gif|All Files|*.*", ".gif", H::Graphic, true},
    {9, "Error Log File (eg. *.txt)|*.txt", ".txt", H::ErrorLog, true},
    {11, "RSS Data File|*.txt;*.xml|All Files|*.*", "", H::ExportFileName, true},
    {12, "Weather Database (eg. *.db)|*.db", ".db", H::SourceDatabase, false},
    {13, "RSS Template File (*.txt;*.xml)|*.txt;*.xml", "", H::RSSFile, false},
}};
const QString kDatabaseFilter = QStringLiteral("Weather Database (eg. *.db)|*.db");

QColor qtColour(qint32 colour) { return {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF}; }

void paintSample(QLabel* sample, qint32 text, qint32 back) {
  QPalette palette = sample->palette();
  palette.setColor(QPalette::WindowText, qtColour(text));
  palette.setColor(QPalette::Window, qtColour(back));
  sample->setPalette(palette);
}

template <typename W>
W* child(QWidget* form, const QString& name) {
  W* widget = form->findChild<W*>(name);
  Q_ASSERT_X(widget != nullptr, "PreferencesDialog", qPrintable(name));
  return widget;
}

}  // namespace

PreferencesDialog::PreferencesDialog(const Env& env, SettingsHolder& holder,
                                     SettingsHolder::MailFunction sendMail, QWidget* parent)
    : QDialog(parent),
      env_(env),
      holder_(holder),
      sendMail_(std::move(sendMail)),
      ui_(std::make_unique<Ui::PreferencesDialog>()) {
  ui_->setupUi(this);
  for (int i = 0; i < H::kTextCount; ++i) texts_[static_cast<size_t>(i)] = child<QLineEdit>(this, QStringLiteral("Txt_%1").arg(i));
  for (int i = 0; i < H::kCheckCount; ++i) checks_[static_cast<size_t>(i)] = child<QCheckBox>(this, QStringLiteral("chk_%1").arg(i));
  // Shown as "*" whatever the style's own mask character.
  ui_->Txt_21->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

  import_ = [this, &env](const QString& primaryDb, const QString& importFile, qint32 sourceId, int sourceType) {
    return runImportWithProgress(this, env, primaryDb, importFile, sourceId, sourceType);
  };
  pickNewFile_ = [this](const QString& filter) { return QtUserInterface(this).pickNewFile(filter); };

  connectWidgets();
  connectFileButtons();
  connect(&holder_, &SettingsHolder::changed, this, &PreferencesDialog::showState);
  connect(&holder_, &SettingsHolder::focusRequested, this, &PreferencesDialog::focusField);
  showState();
}

PreferencesDialog::~PreferencesDialog() { holder_.setVisible(false); }

void PreferencesDialog::connectWidgets() {
  for (int i = 0; i < H::kTextCount; ++i) {
    // textEdited is the user's typing only, never showState's own setText.
    connect(texts_[static_cast<size_t>(i)], &QLineEdit::textEdited, this, [this, i](const QString& text) {
      holder_.setText(i, text);
      holder_.sourceKeyPressed(i);
    });
  }
  for (int i = 0; i < H::kCheckCount; ++i) {
    connect(checks_[static_cast<size_t>(i)], &QCheckBox::clicked, this, [this, i](bool ticked) {
      holder_.setCheck(i, ticked);
      showState();  // a refused tick leaves the holder as it was
    });
  }
  connect(ui_->cboMins, &QComboBox::activated, &holder_, &SettingsHolder::setIntervalIndex);
  connect(ui_->opt_0, &QRadioButton::clicked, this, [this] { holder_.setSourceTypeOption(0); });
  connect(ui_->opt_1, &QRadioButton::clicked, this, [this] { holder_.setSourceTypeOption(1); });

  connect(ui_->cmdSource_0, &QPushButton::clicked, &holder_, &SettingsHolder::previousSource);
  connect(ui_->cmdSource_1, &QPushButton::clicked, &holder_, &SettingsHolder::nextSource);
  connect(ui_->cmdSource_2, &QPushButton::clicked, &holder_, &SettingsHolder::newSource);
  connect(ui_->cmdSource_3, &QPushButton::clicked, this, [this] { (void)holder_.saveShownSource(); });
  connect(ui_->cmd_10, &QPushButton::clicked, this, &PreferencesDialog::importData);
  connect(ui_->cmd_14, &QPushButton::clicked, this, [this] { (void)holder_.sendTestMail(sendMail_); });

  connect(ui_->cmd_5, &QPushButton::clicked, this,
          [this] { holder_.setFontColour(env_.ui().pickColour(holder_.fontColour())); });
  connect(ui_->cmd_6, &QPushButton::clicked, this,
          [this] { holder_.setBackColour(env_.ui().pickColour(holder_.backColour())); });
  connect(ui_->cmd_7, &QPushButton::clicked, this,
          [this] { holder_.setFontColourExport(env_.ui().pickColour(holder_.fontColourExport())); });
  connect(ui_->cmd_8, &QPushButton::clicked, this,
          [this] { holder_.setBackColourExport(env_.ui().pickColour(holder_.backColourExport())); });

  connect(ui_->lstExport, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    holder_.setExportTicked(ui_->lstExport->row(item), item->checkState() == Qt::Checked);
  });

  connect(ui_->cmd_0, &QPushButton::clicked, this, &PreferencesDialog::pressOk);
  connect(ui_->cmd_1, &QPushButton::clicked, this, &QDialog::reject);
}

void PreferencesDialog::connectFileButtons() {
  for (const FileButton& b : kFileButtons) {
    auto* button = child<QPushButton>(this, QStringLiteral("cmd_%1").arg(b.button));
    connect(button, &QPushButton::clicked, this, [this, b] {
      const QString filter = QString::fromLatin1(b.filter);
      const QString chosen = b.written ? pickNewFile_(filter) : env_.ui().pickFile(filter);
      holder_.takeChosenFile(b.field, chosen, QString::fromLatin1(b.extension));
    });
  }
  connect(ui_->cmd_24, &QPushButton::clicked, this,
          [this] { (void)holder_.takeChosenPrimaryDatabase(pickNewFile_(kDatabaseFilter)); });
}

void PreferencesDialog::showState() {
  for (int i = 0; i < H::kTextCount; ++i) {
    QLineEdit* edit = texts_[static_cast<size_t>(i)];
    // Only on a change, so the cursor of the field being typed in stays.
    if (edit->text() != holder_.text(i)) edit->setText(holder_.text(i));
  }
  for (int i = 0; i < H::kCheckCount; ++i) {
    QCheckBox* box = checks_[static_cast<size_t>(i)];
    const QSignalBlocker quiet(box);
    box->setChecked(holder_.check(i));
  }
  ui_->chk_3->setEnabled(holder_.pictureCheckEnabled());
  {
    const QSignalBlocker quiet(ui_->cboMins);
    ui_->cboMins->setCurrentIndex(holder_.intervalIndex());
  }
  ui_->opt_0->setChecked(holder_.sourceTypeOption() == 0);
  ui_->opt_1->setChecked(holder_.sourceTypeOption() != 0);
  ui_->lblSource->setText(holder_.sourceCaption());
  ui_->cmdSource_0->setEnabled(holder_.previousSourceEnabled());
  ui_->cmdSource_3->setEnabled(holder_.sourceSaveEnabled());
  paintSample(ui_->lblDemo, holder_.fontColour(), holder_.backColour());
  paintSample(ui_->lblExport, holder_.fontColourExport(), holder_.backColourExport());
  showExports();
}

void PreferencesDialog::showExports() {
  QListWidget* list = ui_->lstExport;
  const QSignalBlocker quiet(list);
  const auto& entries = holder_.exports();
  while (list->count() > static_cast<int>(entries.size())) delete list->takeItem(list->count() - 1);
  for (size_t i = 0; i < entries.size(); ++i) {
    QListWidgetItem* item = list->item(static_cast<int>(i));
    if (item == nullptr) {
      item = new QListWidgetItem(list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    item->setText(entries[i].text);
    item->setData(Qt::UserRole, entries[i].data);
    item->setCheckState(entries[i].ticked ? Qt::Checked : Qt::Unchecked);
  }
}

void PreferencesDialog::focusField(int index) {
  if (index < 0 || index >= H::kTextCount) return;
  QLineEdit* edit = texts_[static_cast<size_t>(index)];
  // The field may sit on another tab than the box that asked for it.
  for (int tab = 0; tab < ui_->tabOptions->count(); ++tab) {
    if (ui_->tabOptions->widget(tab)->isAncestorOf(edit)) ui_->tabOptions->setCurrentIndex(tab);
  }
  edit->setFocus(Qt::OtherFocusReason);
}

void PreferencesDialog::pressOk() {
  // A file the settings cannot be written to keeps the dialog open as well:
  // closing would pass the unsaved settings off as saved.
  if (holder_.checkSettings() && holder_.saveSettings()) accept();
}

void PreferencesDialog::importData() {
  (void)import_(holder_.PrimaryDB(), holder_.text(H::ImportFileName), holder_.shownSourceNumber(),
                holder_.sourceTypeOption());
}

void PreferencesDialog::showEvent(QShowEvent* event) {
  holder_.setVisible(true);
  QDialog::showEvent(event);
}

void PreferencesDialog::hideEvent(QHideEvent* event) {
  holder_.setVisible(false);
  QDialog::hideEvent(event);
}

}  // namespace nephelon
