/*
 * Carries out the logic's requests for boxes, files and colours with Qt's dialogs, translating the
 * logic's own enums and colour numbers on the way in and the answers on the way back. Each dialog
 * call blocks until the person has answered, and takes its parent widget afresh from parent(). The
 * busy pointer is a stack kept by Qt, so pushes and pops have to be paired.
 */
#include "views/QtUserInterface.h"

#include "prefs/FileDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace nephelon {

namespace {

// None leaves the switch for the final return, which also serves a value outside the enum.
QMessageBox::Icon qtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Critical:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::Ok:
      break;
  }
  return QMessageBox::Ok;
}

// The answer of the first button, which is also what closing the box by
// its close button or Escape gives when the box has no Cancel.
MessageAnswer firstAnswer(MessageButtons buttons) {
  return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? MessageAnswer::Yes
                                                                                    : MessageAnswer::Ok;
}

}  // namespace

// The guarded pointer turns null when its widget is destroyed, so the active window then takes
// over. That may be null too, which gives a box without a parent.
QWidget* QtUserInterface::parent() const { return parent_ ? parent_.data() : QApplication::activeWindow(); }

MessageAnswer QtUserInterface::messageBox(const QString& text, const QString& title, MessageIcon icon,
                                          MessageButtons buttons) {
  QMessageBox box(qtIcon(icon), title, text, qtButtons(buttons), parent());
  // Escape or the close box then counts as No, so dismissing a Yes/No question does not agree to
  // it.
  if (buttons == MessageButtons::YesNo) box.setEscapeButton(QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Ok:
      return MessageAnswer::Ok;
    case QMessageBox::Cancel:
      return MessageAnswer::Cancel;
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    default:
      return firstAnswer(buttons);
  }
}

QString QtUserInterface::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent(), title, prompt, QLineEdit::Normal, defaultText, &ok);
  // Cancel gives a null string. It is also empty, so a caller that tests only isEmpty() cannot
  // tell it from an empty answer.
  return ok ? text : QString();
}

QString QtUserInterface::pickFile(const QString& filter) { return FileDialogs::pickFile(parent(), filter); }

qint32 QtUserInterface::pickColour(qint32 current) {
  // Red is in the lowest byte: 33023 is 255 + 256 * 128, so red 255, green 128 and blue 0.
  const QColor initial(current & 0xFF, (current >> 8) & 0xFF, (current >> 16) & 0xFF);
  const QColor chosen = QColorDialog::getColor(initial, parent());
  // A cancelled dialog returns an invalid colour; the caller then gets its own number back
  // unchanged.
  if (!chosen.isValid()) return current;
  return chosen.red() + 256 * chosen.green() + 65536 * chosen.blue();
}

// Each call adds a cursor to the stack, so after two pushes the pointer stays busy until the
// second pop.
void QtUserInterface::pushBusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void QtUserInterface::popBusyPointer() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace nephelon
