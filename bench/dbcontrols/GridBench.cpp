// How long the grid takes to show a page, on Qt's offscreen platform, against the frame budget
// of 16 ms, beside a plain QTableView over a QStandardItemModel that holds the same page (what
// Qt alone costs for the same pixels). The grid has the maintenance window's size and columns
// (761 x 254 pixels: KOD 100, MEGNEV 600, MEGYS 60). For each case it prints the median and the
// 99th percentile of:
//   - repainting the page in place (every cell read through the data link from the ring);
//   - Page Down and repainting, in code order and in name order (the dataset fetches a page of
//     records through the engine, then the grid paints them); at the end the grid starts over
//     from the first record, outside the timing;
//   - the plain view repainting its page.
//
// Usage: bench_dbcontrols [--repeat n] [record count]   (default 500 repetitions, 1,000,000
// records; making the table takes about a minute per million records)
#include <QApplication>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DBGrid.h"
#include "QelTable.h"

namespace {

using namespace tdb;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 16.0;

struct TFigures {
  double Median;
  double P99;
};

TFigures Measure(int repeats, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(repeats));
  for (int i = 0; i < repeats; ++i) {
    prepare();
    const auto start = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

void Print(const char* what, const TFigures& figures) {
  std::printf("%-44s median %7.3f ms   p99 %7.3f ms   %s\n", what, figures.Median, figures.P99,
              figures.P99 < kFrameMs ? "within a frame" : "OVER A FRAME");
}

std::vector<dbc::TDBGridColumn> Form2Columns() {
  dbc::TDBGridColumn kod{QStringLiteral("KOD"), QStringLiteral("Kód"), 100, {}, Qt::AlignCenter};
  dbc::TDBGridColumn megnev{QStringLiteral("MEGNEV"), QStringLiteral("Megnevezés"), 600, {},
                            Qt::AlignLeft | Qt::AlignVCenter};
  dbc::TDBGridColumn megys{QStringLiteral("MEGYS"), QStringLiteral("M. egys."), 60, Qt::AlignHCenter,
                           Qt::AlignCenter};
  return {kod, megnev, megys};
}

void PageDown(QWidget& view) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(&view, &press);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int repeats = 500;
  int count = 1'000'000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeats = std::max(std::atoi(argv[++i]), 1);
    else count = std::max(std::atoi(argv[i]), 1);
  }

  const auto start = Clock::now();
  dbc::test::TQelTable qel(count);
  std::printf("Qel table of %d records made in %.1f s; %d repetitions\n", count,
              std::chrono::duration<double>(Clock::now() - start).count(), repeats);

  auto table = qel.NewTable();
  da::TDataSource source;
  source.SetDataSet(table.get());
  dbc::TDBGrid grid;
  grid.resize(761, 254);
  grid.SetColumns(Form2Columns());
  grid.SetDataSource(&source);
  grid.show();
  table->Open();
  QApplication::processEvents();
  std::printf("page of %d rows\n", grid.VisibleRows());

  const auto nothing = [] {};
  Print("grid: repaint in place", Measure(repeats, nothing, [&] { grid.repaint(); }));
  const auto restartAtEnd = [&] {
    if (table->Eof()) table->First();
  };
  const auto pageDown = [&] {
    PageDown(grid.View());
    grid.repaint();
  };
  Print("grid: Page Down and repaint, code order", Measure(repeats, restartAtEnd, pageDown));
  table->SetIndexName(u"INDMN");
  table->First();
  Print("grid: Page Down and repaint, name order", Measure(repeats, restartAtEnd, pageDown));

  // The same page in memory, for what painting alone costs.
  QStandardItemModel page(grid.Model().rowCount(), grid.Model().columnCount());
  for (int row = 0; row < page.rowCount(); ++row)
    for (int column = 0; column < page.columnCount(); ++column)
      page.setItem(row, column, new QStandardItem(grid.Model().index(row, column).data().toString()));
  QTableView plain;
  plain.resize(grid.View().size());
  plain.setModel(&page);
  plain.setWordWrap(false);
  for (int column = 0; column < page.columnCount(); ++column) plain.setColumnWidth(column, grid.View().columnWidth(column));
  plain.show();
  QApplication::processEvents();
  Print("plain QTableView: repaint in place", Measure(repeats, nothing, [&] { plain.repaint(); }));
  return 0;
}
