// The demo classification data/qel.csv as it was when the library was built, so the generator
// needs no file at run time.
#pragma once

#include <string_view>

namespace tdb::bench {

// The file's bytes: RFC 4180 with the header row KOD,MEGNEV,MEGYS.
std::string_view DemoClassificationCsv();

}  // namespace tdb::bench
