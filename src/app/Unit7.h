// The About window Form7: the product's name and version, the maker's contact lines (the mail
// and web lines open the mail client and the browser; a double-click on the first line asks for
// the picture window), and five lines about the computer, measured anew at every showing. The
// processor speed takes half a second to measure, so it is measured on a worker thread and
// filled in when ready; the window never waits for it. "MS Info" starts the system-information
// tool "hardinfo" and is enabled exactly when that tool is installed (found on PATH).
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QThread;

namespace vilkora {

class TClickableLabel;

inline const QString kSystemInformationTool = QStringLiteral("hardinfo");
inline const QString kMakerMailAddress = QStringLiteral("info@vilkora.example");
inline const QString kMakerWebAddress = QStringLiteral("www.vilkora.example");

class TForm7 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm7(QWidget* parent = nullptr);
  ~TForm7() override;

 signals:
  // The first contact line was double-clicked: the picture window is to be shown.
  void PictureRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildTopPanel();
  void BuildSystemPanel();
  void BuildButtons();
  void FillSystemInformation();
  void MeasureProcessorSpeedInBackground();
  void BitBtn2Click();

  std::vector<QLabel*> FValueLabels;  // Label13 .. Label17
  QPushButton* FBitBtn1 = nullptr;  // "Befejezés", the default button
  QPushButton* FBitBtn2 = nullptr;
  // Measurements still running; each is joined before the window goes away. Only the result
  // of the latest showing is displayed.
  std::vector<std::unique_ptr<QThread>> FMeasurements;
  quint64 FShowing = 0;
};

}  // namespace vilkora
