#pragma once
// What the logic may ask of whoever is in front of the program: message
// boxes, an input box, the busy pointer, file and colour choices. The window,
// the headless runner and the tests each implement it.

#include <QString>

namespace nephelon {

enum class MessageIcon { None, Critical, Question, Exclamation, Information };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// The answer of a box nobody is there to answer: its first button.
[[nodiscard]] constexpr MessageAnswer firstButton(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
      return MessageAnswer::Ok;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
      return MessageAnswer::Yes;
  }
  return MessageAnswer::Ok;
}

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // Shows a modal message and returns the button pressed. An implementation
  // without a person to ask returns the first button's answer.
  virtual MessageAnswer messageBox(const QString& text, const QString& title, MessageIcon icon = MessageIcon::None,
                                   MessageButtons buttons = MessageButtons::Ok) = 0;
  // Asks for a line of text; the empty text when cancelled.
  virtual QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;
  // Open-file dialog; filter is pairs of description and patterns separated
  // by "|". The empty text when cancelled.
  virtual QString pickFile(const QString& filter) = 0;
  // Colour dialog preselected with current; current when cancelled.
  virtual qint32 pickColour(qint32 current) = 0;

  // The busy pointer nests: it shows while at least one BusyPointer lives.
  virtual void pushBusyPointer() = 0;
  virtual void popBusyPointer() = 0;
};

// Shows the busy pointer for its lifetime, so the previous pointer comes back
// on every path out of the operation that made it.
class BusyPointer {
 public:
  explicit BusyPointer(UserInterface& ui) : ui_(ui) { ui_.pushBusyPointer(); }
  ~BusyPointer() { ui_.popBusyPointer(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  UserInterface& ui_;
};

}  // namespace nephelon
