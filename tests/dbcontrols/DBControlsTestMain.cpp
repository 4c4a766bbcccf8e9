// One run of the control tests: the 100,000-record table is made once and shared.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "DBControlsTests.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QElapsedTimer timer;
  timer.start();
  tdb::dbc::test::TQelTable table;
  std::printf("Qel table of %d records made in %lld ms\n", tdb::dbc::test::TQelTable::kRecordCount,
              static_cast<long long>(timer.elapsed()));
  int failed = tdb::dbc::test::RunDBGridTest(table, argc, argv);
  failed += tdb::dbc::test::RunDBNavigatorTest(table, argc, argv);
  return failed == 0 ? 0 : 1;
}
