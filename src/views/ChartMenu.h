#pragma once
// The context menu every chart of the window has: "Save Picture As…" (PNG,
// SVG or PDF, by the name's ending or the filter chosen) and "Copy Picture"
// (to the clipboard, as the chart is shown).

#include <QObject>
#include <QString>
#include <functional>

class QCustomPlot;
class QWidget;

namespace nephelon {

class ChartMenu final : public QObject {
  Q_OBJECT

 public:
  // Asks for the file to save to; empty when the person cancelled.
  using AskForFile = std::function<QString(QWidget* parent)>;

  // Gives plot the menu; parented to it. defaultName: the file name offered.
  ChartMenu(QCustomPlot& plot, QString defaultName);

  // The picture of the chart as shown, into path: .png, .svg or .pdf (any
  // other ending is a PNG file with ".png" added). False when it could not
  // be written.
  [[nodiscard]] bool savePicture(const QString& path) const;
  void copyPicture() const;
  // Save Picture As…: asks (the dialog, unless replaced for a test), saves,
  // and says so when it could not.
  void saveWithDialog();
  void setAskForFile(AskForFile ask) { askForFile_ = std::move(ask); }

 private:
  QCustomPlot& plot_;
  QString defaultName_;
  AskForFile askForFile_;
};

}  // namespace nephelon
