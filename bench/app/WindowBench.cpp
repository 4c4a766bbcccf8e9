// The search window and the filter builder on a large classification table, on Qt's offscreen
// platform, against the frame budget of 16 ms. Prints the median and the 99th percentile of:
//   - the table component's FindNearest alone for the same texts (no window shown), so that the
//     keystroke's cost splits into the search and what the grid asks afterwards;
//   - one keystroke in the search window's box (the box's text grows by one character: the
//     table's FindNearest, then the grid repainted on the found row), by code and by name; the
//     prefixes are taken from random records, one to all of their characters;
//   - applying a two-condition filter in the filter builder ("Beállít": the engine's filter, the
//     record count into both count labels) and repainting the grid's first page, beside the
//     engine's own time for the same filter (a table component without controls switching the
//     filter on and counting, in the same index order).
//
// Usage: bench_app [--repeat n] [record count]   (default 500 keystrokes per order, 1,000,000
// records; the table is filled through the table component, about a minute per million)
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "Application.h"
#include "ClassificationGenerator.h"
#include "DBGrid.h"
#include "Forms.h"
#include "QelTable.h"
#include "SearchBox.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 16.0;
constexpr uint64_t kSeed = 29;

struct TFigures {
  double Median;
  double P99;
};

TFigures Measure(int repeats, const std::function<void(int)>& prepare, const std::function<void()>& work) {
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(repeats));
  for (int i = 0; i < repeats; ++i) {
    prepare(i);
    const auto start = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

void Print(const char* what, const TFigures& figures, bool framed = true) {
  std::printf("%-52s median %8.3f ms   p99 %8.3f ms   %s\n", what, figures.Median, figures.P99,
              !framed ? "" : figures.P99 < kFrameMs ? "within a frame" : "OVER A FRAME");
}

void Fill(tdb::da::TTdbTable& table, const tdb::bench::TClassificationGenerator& generator, int count) {
  table.DisableControls();
  for (int i = 0; i < count; ++i) {
    const auto record = generator.Record(static_cast<uint64_t>(i));
    table.AppendRecord({tdb::da::FromUtf8(record.Kod), tdb::da::FromUtf8(record.Megnev),
                        tdb::da::FromUtf8(record.Megys)});
  }
  table.EnableControls();
  table.First();
}

// Prefixes of random records' codes or names, one to all of their characters.
std::vector<QString> Prefixes(const tdb::bench::TClassificationGenerator& generator, int count,
                              int repeats, bool names) {
  std::mt19937_64 random(kSeed);
  std::vector<QString> prefixes;
  for (int i = 0; i < repeats; ++i) {
    const auto record = generator.Record(random() % static_cast<uint64_t>(count));
    const QString text = QString::fromStdString(names ? record.Megnev : record.Kod).left(names ? 40 : 17);
    prefixes.push_back(text.left(1 + static_cast<int>(random() % static_cast<uint64_t>(text.size()))));
  }
  return prefixes;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  vilkora::StartUp(application);
  int repeats = 500;
  int count = 1'000'000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
      repeats = std::max(1, std::atoi(argv[++i]));
    else
      count = std::max(1, std::atoi(argv[i]));
  }

  QTemporaryDir directory;
  if (!vilkora::test::MakeQelTable(directory.path(), false)) {
    std::fputs("bench_app: the table could not be made\n", stderr);
    return 1;
  }
  QDir::setCurrent(directory.path());
  vilkora::TForms forms;
  forms.Create();
  forms.Form1->show();
  auto& table = forms.Form1->Table1;
  const tdb::bench::TClassificationGenerator generator(kSeed, static_cast<uint64_t>(count));
  const auto filling = Clock::now();
  Fill(table, generator, count);
  std::printf("%d records through Form1.Table1 in %.1f s\n", count,
              std::chrono::duration<double>(Clock::now() - filling).count());

  for (const bool names : {false, true}) {
    table.SetIndexName(names ? u"INDMN" : u"KOD");
    const std::vector<QString> prefixes = Prefixes(generator, count, repeats, names);
    int next = 0;
    Print(names ? "table alone: FindNearest, by name" : "table alone: FindNearest, by code",
          Measure(repeats, [](int) {}, [&] {
            table.FindNearest({prefixes[static_cast<size_t>(next++)].toStdU16String()});
          }));
  }
  table.SetIndexName(u"KOD");

  vilkora::TForm5& form5 = *forms.Form5;
  form5.show();
  QApplication::processEvents();
  vilkora::TSearchBox& box = *form5.Edit1();
  QWidget& grid = *form5.DBGrid1();
  for (const bool names : {false, true}) {
    (names ? box.Magyar1() : box.Kd1())->trigger();
    const std::vector<QString> prefixes = Prefixes(generator, count, repeats, names);
    // Untimed: the text without its last character; timed: the last keystroke and the paint.
    const auto prepare = [&](int i) {
      box.setText(prefixes[static_cast<size_t>(i)].chopped(1));
      grid.repaint();
    };
    int next = 0;
    const auto keystroke = [&] {
      box.setText(prefixes[static_cast<size_t>(next++)]);
      grid.repaint();
    };
    Print(names ? "search window: keystroke to found row, by name" : "search window: keystroke to found row, by code",
          Measure(repeats, prepare, keystroke));
  }
  box.Kd1()->trigger();
  form5.hide();

  // Two conditions, about a third of the table passing.
  const std::u16string condition = u"KOD >= '3' And KOD < '6'";
  tdb::da::TTdbTable engineOnly;
  engineOnly.SetDatabaseName(u"TdbDatabase1");
  engineOnly.SetTableName(u"Qel");
  engineOnly.SetIndexName(u"KOD");  // the order the window shows
  engineOnly.Open();
  int passing = 0;
  const int filterRepeats = std::max(3, repeats / 50);
  Print("engine alone: filter on and record count",
        Measure(filterRepeats,
                [&](int) {
                  // A new text each time: nothing of the last evaluation is reused.
                  engineOnly.SetFilteredValue(false);
                  engineOnly.SetFilter(u"");
                },
                [&] {
                  engineOnly.SetFilter(condition);
                  engineOnly.SetFilteredValue(true);
                  passing = engineOnly.RecordCount();
                }),
        false);
  engineOnly.Close();

  vilkora::TForm6& form6 = *forms.Form6;
  form6.show();
  form5.show();
  QApplication::processEvents();
  form6.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setEditText(QStringLiteral("Kód"));
  form6.findChild<QComboBox*>(QStringLiteral("ComboBox2"))->setEditText(QStringLiteral(">="));
  form6.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("3"));
  form6.findChild<QComboBox*>(QStringLiteral("ComboBox3"))->setEditText(QStringLiteral("And"));
  form6.findChild<QComboBox*>(QStringLiteral("ComboBox4"))->setEditText(QStringLiteral("Kód"));
  form6.findChild<QComboBox*>(QStringLiteral("ComboBox5"))->setEditText(QStringLiteral("<"));
  form6.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("6"));
  form6.Compose();
  form6.findChild<QWidget*>(QStringLiteral("RadioButton1"))->setProperty("checked", true);
  Print("filter builder: Beállít, counts and first page",
        Measure(filterRepeats,
                [&](int) {
                  table.SetFilteredValue(false);
                  table.SetFilter(u"");
                },
                [&] {
                  form6.BitBtn2Click();
                  grid.repaint();
                }),
        false);
  std::printf("%d of %d records pass \"%s\"; the window shows %s\n", passing, count,
              tdb::da::ToUtf8(condition).c_str(), qPrintable(form5.Label2()->text()));
  return 0;
}
