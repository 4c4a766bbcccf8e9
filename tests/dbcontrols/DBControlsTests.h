// The test classes of one run over the shared table; each answers its number of failed tests.
#pragma once

#include "QelTable.h"

namespace tdb::dbc::test {

int RunDBGridTest(TQelTable& table, int argc, char** argv);
int RunDBNavigatorTest(TQelTable& table, int argc, char** argv);

}  // namespace tdb::dbc::test
