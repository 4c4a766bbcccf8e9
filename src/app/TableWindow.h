// What the maintenance window (Form2) and the search window (Form5) share: the search box with
// its context menu, the record-count labels, the filter button that shows the filter builder,
// "Befejezés", and the grid of the table's three columns bound to Form1.DataSource1. The two
// windows lay these out and add their own parts.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace tdb::da {
class TTdbTable;
}
namespace tdb::dbc {
class TDBGrid;
struct TDBGridOptions;
}

namespace vilkora {

struct TForms;
class TSearchBox;

class TTableWindow : public QDialog {
  Q_OBJECT
 public:
  // Writes Form1.Table1's record count into the count label (Label2).
  void ShowRecordCount();

  TSearchBox* Edit1() const { return FEdit1; }
  QLabel* Label2() const { return FLabel2; }
  tdb::dbc::TDBGrid* DBGrid1() const { return FDBGrid1; }

 protected:
  TTableWindow(TForms& forms, const char* name, const QString& caption, const QSize& clientSize);

  tdb::da::TTdbTable& Table() const;
  // The search box, placed in parent (its text colour is the window's).
  void MakeSearchBox(QWidget* parent, const QRect& geometry, const QColor& colour);
  // "Tárolt rekordok száma" above the count, both centred in a column of the given width.
  void MakeCountLabels(QWidget* parent, const QPoint& at, int width);
  // The filter button: shows the filter builder modally.
  QToolButton* MakeFilterButton(QWidget* parent, const QString& hint, const QRect& geometry);
  QPushButton* MakeBitBtn1(QWidget* parent, const QRect& geometry);
  // A 3-pixel separator panel.
  void MakeSeparator(QWidget* parent, const char* name, int left, int height);
  // The grid on Form1.DataSource1 in the lower panel (Panel2): blue text, bold navy titles,
  // the columns "Kód" (100), "Megnevezés" (nameWidth) and "M. egys." (60, centred).
  void MakeGrid(int top, const tdb::dbc::TDBGridOptions& options, int nameWidth);

  void showEvent(QShowEvent* event) override;

  TForms& FForms;

 private:
  TSearchBox* FEdit1 = nullptr;
  QLabel* FLabel2 = nullptr;
  tdb::dbc::TDBGrid* FDBGrid1 = nullptr;
};

}  // namespace vilkora
