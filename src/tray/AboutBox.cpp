/*
 * Fills a dialog with the program's title, version and legal text, and turns two settings strings
 * into clickable links. Each string goes through mailTarget or webTarget once, in the constructor.
 * The resulting URL is kept in targets_, where an empty one means a hidden label and a click that
 * opens nothing. A click looks its URL up again by index instead of using the address in the
 * label's markup. The system information button goes through a list of program names and starts
 * the first one found, with a message box when that does not work.
 */
#include "tray/AboutBox.h"

#include "tray/ProgramVersion.h"
#include "ui_AboutBox.h"

#include <QDesktopServices>
#include <QIcon>
#include <QProcess>
#include <QStandardPaths>

namespace nephelon {

namespace {

// Text that already starts with mailto:, in whatever letter case, is kept as it is, so the scheme
// is not doubled. Blank text and text QUrl rejects both give the empty URL, which showLink takes
// as no link.
QUrl mailTarget(const QString& link) {
  const QString text = link.trimmed();
  if (text.isEmpty()) return {};
  const QUrl url(text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? text
                                                                                : QStringLiteral("mailto:") + text);
  return url.isValid() ? url : QUrl();
}

// Only pages: a settings value must not make the box open a local file or
// start a program through the desktop's handlers.
QUrl webTarget(const QString& link) {
  const QString text = link.trimmed();
  if (text.isEmpty()) return {};
  // fromUserInput completes a bare host name with http, so a setting without a scheme still passes
  // the check below. An absolute local path becomes a file URL, which the same check turns away.
  const QUrl url = QUrl::fromUserInput(text);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) ? url : QUrl();
}

}  // namespace

AboutBox::AboutBox(UserInterface& ui, const QString& mailLink, const QString& webLink, QWidget* parent)
    : QDialog(parent), ui_(ui), form_(std::make_unique<Ui::AboutBox>()) {
  // setupUi creates the labels and buttons, so it has to run before form_'s widgets are used.
  form_->setupUi(this);
  QFont title = form_->lblTitle->font();
  title.setBold(true);
  // The size is relative to the form's own font: a 10 point label becomes 16 points.
  title.setPointSizeF(title.pointSizeF() * 1.6);
  form_->lblTitle->setFont(title);
  form_->lblVersion->setText(QStringLiteral("Version ") + QStringLiteral(NEPHELON_VERSION_TEXT));
  form_->lblDescription->setText(
      QStringLiteral("A desktop companion for a home weather station: it logs, graphs and publishes the "
                     "station's readings."));
  // The legal notice, seven blanks, then the trademark notice (there is none).
  form_->lblKorrin->setText(QStringLiteral("Copyright (C) the Nephelon developers. Nephelon is free software "
                                           "under the GNU General Public License, version 3 or later "
                                           "(GPL-3.0-or-later).") +
                            QString(7, QLatin1Char(' ')));
  form_->picIcon->setPixmap(QIcon(QStringLiteral(":/nephelon/nephelon.svg")).pixmap(64, 64));
  showLink(0, mailLink.trimmed(), mailTarget(mailLink));
  showLink(1, webLink.trimmed(), webTarget(webLink));

  connect(form_->lblLink_0, &QLabel::linkActivated, this, [this] { openLink(0); });
  connect(form_->lblLink_1, &QLabel::linkActivated, this, [this] { openLink(1); });
  connect(form_->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(form_->cmdSysInfo, &QPushButton::clicked, this, &AboutBox::startSysInfo);
}

// Defined here because the header only declares Ui::AboutBox, and unique_ptr needs the complete
// type to delete it.
AboutBox::~AboutBox() = default;

void AboutBox::showLink(int index, const QString& caption, const QUrl& target) {
  QLabel* label = index == 0 ? form_->lblLink_0 : form_->lblLink_1;
  // Stored even when empty, so that linkTarget gives the empty URL for a hidden label.
  targets_[index] = target;
  label->setVisible(!target.isEmpty());
  if (target.isEmpty()) return;
  // The caption is shown as text, never read as markup.
  label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                     .arg(QString::fromUtf8(target.toEncoded()).toHtmlEscaped(), caption.toHtmlEscaped()));
}

// An index other than 0 and 1 gives the empty URL instead of reading outside targets_.
QUrl AboutBox::linkTarget(int index) const { return index == 0 || index == 1 ? targets_[index] : QUrl(); }

void AboutBox::openLink(int index) {
  const QUrl target = linkTarget(index);
  if (!target.isEmpty()) (void)QDesktopServices::openUrl(target);
}

QStringList AboutBox::systemInfoPrograms() {
  return {QStringLiteral("hardinfo"), QStringLiteral("kinfocenter"), QStringLiteral("gnome-system-monitor"),
          QStringLiteral("mate-system-monitor")};
}

QString AboutBox::findSystemInfoProgram() {
  for (const QString& name : systemInfoPrograms()) {
    const QString path = QStandardPaths::findExecutable(name);
    if (!path.isEmpty()) return path;
  }
  return {};
}

void AboutBox::startSysInfo() {
  const QString program = findSystemInfoProgram();
  // The program runs detached and may outlive this one. When it cannot be started, the next name
  // in the list is not tried; the message below appears, as it does when none was found.
  if (!program.isEmpty() && QProcess::startDetached(program, {})) return;
  ui_.messageBox(QStringLiteral("System Information Is Unavailable At This Time"), QStringLiteral("Nephelon"),
                 MessageIcon::None, MessageButtons::Ok);
}

}  // namespace nephelon
