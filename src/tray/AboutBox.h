#pragma once
// The about box "About Nephelon": title, version, description,
// disclaimer, legal notice, two links and "System Info...".
//
// The links come in from the program's settings: an e-mail address (or a
// mailto: address) and a web page (http or https). An empty one, or a web
// page of another kind, is not shown. A link opens through the desktop
// (QDesktopServices::openUrl).
//
// "System Info..." starts the first system information program of a short
// list found on PATH; when none is there or it cannot start, the message
// "System Information Is Unavailable At This Time" goes through the user
// interface.

#include "core/UserInterface.h"

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace Ui {
class AboutBox;
}

namespace nephelon {

class AboutBox final : public QDialog {
  Q_OBJECT

 public:
  AboutBox(UserInterface& ui, const QString& mailLink, const QString& webLink, QWidget* parent = nullptr);
  ~AboutBox() override;

  // What lblLink_0 (0) and lblLink_1 (1) open; empty when it is not shown.
  [[nodiscard]] QUrl linkTarget(int index) const;
  void openLink(int index);
  void startSysInfo();

  // The system information programs looked for, in order.
  [[nodiscard]] static QStringList systemInfoPrograms();
  // The path of the first of them on PATH; empty when none is installed.
  [[nodiscard]] static QString findSystemInfoProgram();

 private:
  void showLink(int index, const QString& caption, const QUrl& target);

  UserInterface& ui_;
  std::unique_ptr<Ui::AboutBox> form_;
  QUrl targets_[2];
};

}  // namespace nephelon
