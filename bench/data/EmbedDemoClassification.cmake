# Writes OUTPUT, a C++ source defining DemoClassificationCsv() over the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.new" "// Made by EmbedDemoClassification.cmake from ${INPUT}.
#include \"DemoClassification.h\"

namespace tdb::bench {

namespace {
// One byte more than the file, so an empty file still makes a valid array.
constexpr unsigned char kText[] = {${bytes}0};
}  // namespace

std::string_view DemoClassificationCsv() { return {reinterpret_cast<const char*>(kText), sizeof kText - 1}; }

}  // namespace tdb::bench
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
