// qelgen COUNT [--seed N]: writes a synthetic product classification of COUNT records to
// standard output as RFC 4180 CSV with the header row KOD,MEGNEV,MEGYS, records in ordinal
// order (codes scattered). The same COUNT and seed always give the same bytes.
#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>

#include "ClassificationGenerator.h"

namespace {

bool ParseNumber(std::string_view text, uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

int Usage() {
  std::fputs("usage: qelgen COUNT [--seed N]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t count = 0;
  uint64_t seed = 1;
  if (argc != 2 && argc != 4) return Usage();
  if (!ParseNumber(argv[1], count)) return Usage();
  if (argc == 4 && (std::string_view(argv[2]) != "--seed" || !ParseNumber(argv[3], seed))) return Usage();
  try {
    std::ios::sync_with_stdio(false);
    tdb::bench::WriteClassificationCsv(std::cout, tdb::bench::TClassificationGenerator(seed, count), count);
    std::cout.flush();
    if (!std::cout) {
      std::fputs("qelgen: writing standard output failed\n", stderr);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qelgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
