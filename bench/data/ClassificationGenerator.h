// Deterministic synthetic product classifications shaped like the demo classification
// data/qel.csv, for benchmarks and stress tests of 20,000 to 1,000,000 records and more.
//
// KOD: the 4-digit heading (chapter and heading) of a demo record followed by as many digits as
// leave the set as sparse as a real classification, with ten codes for each record: 4 digits
// (8-digit codes, as in the demo; its 280 headings hold them up to 280,000 records), then 6,
// 8, 10, 12 and 13 (17 characters, the column's width). Ordinals map onto codes one to one, in scattered
// order, so appending records by ordinal lands all over a code index.
// MEGNEV: a name of the same heading: the leading phrase of one of the heading's demo names
// (so first letters and accents are distributed as in the demo) followed by at least one
// qualifier drawn from the phrases of the chapter's names, some with their numbers drawn
// anew; at most 250 characters. Of 100,000 names about nine in ten differ, of 1,000,000 three
// in four.
// MEGYS: the unit of the demo record whose leading phrase the name took.
//
// Record(n) depends only on the seed, the set size and n, so any record can be made alone and
// from any thread; Name() draws from the generator's own stream.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tdb::bench {

struct TClassificationRecord {
  std::string Kod;     // UTF-8
  std::string Megnev;  // UTF-8
  std::string Megys;   // UTF-8

  bool operator==(const TClassificationRecord&) const = default;
};

class TClassificationGenerator {
 public:
  static constexpr size_t kMaxKodLength = 17;      // characters
  static constexpr size_t kMaxMegnevLength = 250;  // characters

  // A generator for sets of up to `setSize` records; the set size decides the codes' length.
  // Throws std::length_error when no code length leaves room for that many.
  explicit TClassificationGenerator(uint64_t seed, uint64_t setSize = 100'000);

  // The number of ordinals that have a code: at least ten times the set size.
  uint64_t CodeCapacity() const { return FCodeCapacity; }
  // The record with ordinal `n`; distinct ordinals give distinct codes. Throws
  // std::out_of_range from CodeCapacity() on.
  TClassificationRecord Record(uint64_t n) const;
  // The records with ordinals 0 to count - 1.
  std::vector<TClassificationRecord> Records(uint64_t count) const;
  // A name for replacing MEGNEV; each call gives the next one of the seed's stream.
  std::string Name();

 private:
  uint64_t FSeed;
  uint64_t FNameState;
  int FSubheadingDigits;
  uint64_t FCodeCapacity;
  uint64_t FMultiplier;  // coprime to FCodeCapacity
  uint64_t FOffset;
};

// Writes the header row and the records with ordinals 0 to count - 1 as RFC 4180 CSV.
void WriteClassificationCsv(std::ostream& out, const TClassificationGenerator& generator, uint64_t count);

}  // namespace tdb::bench
