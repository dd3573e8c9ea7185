#pragma once
// The user interface of the window: Qt's message, input, file and colour
// dialogs, each modal over the parent widget (or the active window), and the
// busy pointer as Qt's override cursor.
//
// The file filter comes in the logic's form (FileDialogs turns it into Qt's).
// Colours are colour numbers (red + 256 green + 65536 blue).

#include "core/UserInterface.h"

#include <QPointer>
#include <QWidget>

namespace nephelon {

class QtUserInterface final : public UserInterface {
 public:
  explicit QtUserInterface(QWidget* parent = nullptr) : parent_(parent) {}

  // The window the dialogs are modal over; nullptr: the active window.
  void setParentWidget(QWidget* parent) { parent_ = parent; }

  MessageAnswer messageBox(const QString& text, const QString& title, MessageIcon icon,
                           MessageButtons buttons) override;
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  QString pickFile(const QString& filter) override;
  qint32 pickColour(qint32 current) override;
  void pushBusyPointer() override;
  void popBusyPointer() override;

 private:
  [[nodiscard]] QWidget* parent() const;

  QPointer<QWidget> parent_;
};

}  // namespace nephelon
