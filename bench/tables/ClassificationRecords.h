// Deterministic records shaped like the product classification's: KOD (unique, up to 17
// characters, in scattered order), MEGNEV (a Hungarian product name of up to 100 characters with
// accented letters) and MEGYS (a unit of measure). The same seed gives the same records.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tdb::bench {

struct TClassificationRecord {
  std::string Kod;     // UTF-8
  std::string Megnev;  // UTF-8
  std::string Megys;   // UTF-8
};

class TClassificationGenerator {
 public:
  explicit TClassificationGenerator(uint64_t seed) : FRandom(seed) {}

  // The record with ordinal `n` (0 to 99,999,999): its code is a permutation of n, so distinct
  // ordinals give distinct codes; the name and unit are drawn from the word lists.
  TClassificationRecord Record(uint32_t n);
  // A name for replacing MEGNEV.
  std::string Name();
  // `count` records with ordinals 0 to count - 1.
  std::vector<TClassificationRecord> Records(uint32_t count);

 private:
  std::mt19937_64 FRandom;
};

}  // namespace tdb::bench
