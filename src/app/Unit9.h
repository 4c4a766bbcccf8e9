// The record report QuickReport9: every record of Form1.Table1 (normally the one the search
// window filtered the table to) on its own A4 page, laid out in millimetres: the page header
// "Tárolt Vilkora adat", the detail band with the code, the name and the unit, and the page
// footer with the date and time, the program's name and the page number. An empty table
// prints one page with empty data texts. Shown in a modal print preview captioned
// "Nyomtatási kép:", from which the user prints or saves a PDF.
#pragma once

#include <QObject>
#include <functional>

class QPrinter;
class QWidget;

namespace tdb::da {
class TTdbTable;
}

namespace vilkora {

class TQuickReport9 : public QObject {
  Q_OBJECT
 public:
  using TPreview = std::function<void(TQuickReport9& report)>;

  TQuickReport9(tdb::da::TTdbTable& table, QWidget* parent);

  // Shows the modal preview (or what SetPreview installed instead).
  void Preview();
  // Tests put a renderer to a file here instead of the modal preview.
  void SetPreview(TPreview preview) { FPreview = std::move(preview); }
  // Lays out the report on printer: A4 portrait, one page per record.
  void Print(QPrinter& printer);

 private:
  void ShowPreviewDialog();

  tdb::da::TTdbTable& FTable;
  QWidget* FParent;
  TPreview FPreview;
};

}  // namespace vilkora
