#include "ClassificationGenerator.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "Csv.h"
#include "DemoClassification.h"

namespace tdb::bench {

namespace {

__extension__ typedef unsigned __int128 TUInt128;

// SplitMix64's finaliser: spreads every bit of x over the result.
uint64_t Mix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// SplitMix64: small, fast, and good enough to pick words.
struct TRandom {
  uint64_t State;

  uint64_t Next() { return Mix(State += 0x9e3779b97f4a7c15u); }
  // Uniform enough below n > 0 for word lists: the bias of the modulo is below 2^-40.
  uint64_t Below(uint64_t n) { return Next() % n; }
};

// A leading phrase of a demo name with the unit of its record.
struct THead {
  std::string Phrase;
  std::string Unit;
  size_t QualifierCount;  // phrases that followed it in the demo name
};

// What one heading (the first four digits of a code) of the demo offers a name.
struct THeading {
  std::string Code;
  std::vector<THead> Heads;
  std::vector<std::string> Qualifiers;  // every later phrase of the chapter's names, once
};

// The phrases of a name: the parts between the ", " that separate them. A comma inside
// parentheses, after a cut-off compound ("ágy-, asztal- és konyhai") or before "de" (a range:
// "legalább 50 kg, de legfeljebb 110 kg") stays inside its phrase.
std::vector<std::string> Phrases(std::string_view name) {
  std::vector<std::string> phrases;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '(') ++depth;
    if (name[i] == ')' && depth > 0) --depth;
    const bool separator = depth == 0 && name.compare(i, 2, ", ") == 0 && i > 0 && name[i - 1] != '-' &&
                           name.compare(i + 2, 3, "de ") != 0;
    if (separator) {
      phrases.emplace_back(name.substr(start, i - start));
      start = i + 2;
    }
  }
  phrases.emplace_back(name.substr(start));
  return phrases;
}

std::vector<THeading> ReadHeadings() {
  const std::vector<TCsvRow> rows = ParseCsv(DemoClassificationCsv());
  if (rows.empty() || rows[0] != TCsvRow{"KOD", "MEGNEV", "MEGYS"})
    throw std::runtime_error("data/qel.csv: the header row is not KOD,MEGNEV,MEGYS");
  std::map<std::string, THeading> headings;
  std::map<std::string, std::vector<std::string>> chapterQualifiers;
  for (size_t i = 1; i < rows.size(); ++i) {
    const TCsvRow& row = rows[i];
    if (row.size() != 3 || row[0].size() < 4 || row[1].empty())
      throw std::runtime_error("data/qel.csv: record " + std::to_string(i) + " is not a code, a name and a unit");
    std::vector<std::string> phrases = Phrases(row[1]);
    headings[row[0].substr(0, 4)].Heads.push_back({phrases[0], row[2], phrases.size() - 1});
    std::vector<std::string>& qualifiers = chapterQualifiers[row[0].substr(0, 2)];
    qualifiers.insert(qualifiers.end(), phrases.begin() + 1, phrases.end());
  }
  for (auto& [chapter, qualifiers] : chapterQualifiers) {
    std::sort(qualifiers.begin(), qualifiers.end());
    qualifiers.erase(std::unique(qualifiers.begin(), qualifiers.end()), qualifiers.end());
  }
  std::vector<THeading> result;
  for (auto& [code, heading] : headings) {
    heading.Code = code;
    heading.Qualifiers = chapterQualifiers[code.substr(0, 2)];
    result.push_back(std::move(heading));
  }
  return result;
}

const std::vector<THeading>& Headings() {
  static const std::vector<THeading> headings = ReadHeadings();
  return headings;
}

size_t Characters(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

uint64_t PowerOfTen(int exponent) {
  uint64_t power = 1;
  while (exponent-- > 0) power *= 10;
  return power;
}

// The phrase with each number standing alone between blanks drawn anew, digit count kept, in
// half the cases: "legfeljebb 50 kg tömegű" may become "legfeljebb 37 kg tömegű".
std::string WithNumbersRedrawn(const std::string& phrase, TRandom& random) {
  if (random.Below(2) != 0) return phrase;
  std::string result;
  size_t start = 0;
  while (start <= phrase.size()) {
    size_t end = phrase.find(' ', start);
    if (end == std::string::npos) end = phrase.size();
    const std::string_view word(phrase.data() + start, end - start);
    const bool number = !word.empty() && word.size() <= 18 &&
                        word.find_first_not_of("0123456789") == std::string_view::npos;
    if (number) {
      const uint64_t low = PowerOfTen(static_cast<int>(word.size()) - 1);
      result += std::to_string(low + random.Below(low * 9));
    } else {
      result += word;
    }
    if (end < phrase.size()) result += ' ';
    start = end + 1;
  }
  return result;
}

// A name of `heading` and its unit: a leading phrase of the heading, then qualifiers of its
// chapter, as many as fit within the column.
std::pair<std::string, std::string> MakeName(const THeading& heading, TRandom& random) {
  const THead& head = heading.Heads[random.Below(heading.Heads.size())];
  std::string name = head.Phrase;
  size_t characters = Characters(name);
  // As many qualifiers as the phrase had in the demo, at least one, and up to two more, so
  // that names rarely repeat; a partial shuffle picks distinct ones.
  const size_t count =
      std::min(std::max<size_t>(head.QualifierCount, 1) + random.Below(3), heading.Qualifiers.size());
  std::vector<uint32_t> order(heading.Qualifiers.size());
  std::iota(order.begin(), order.end(), 0u);
  for (size_t i = 0; i < count; ++i) {
    std::swap(order[i], order[i + random.Below(order.size() - i)]);
    const std::string qualifier = WithNumbersRedrawn(heading.Qualifiers[order[i]], random);
    const size_t added = 2 + Characters(qualifier);
    if (characters + added > TClassificationGenerator::kMaxMegnevLength) continue;
    (name += ", ") += qualifier;
    characters += added;
  }
  return {std::move(name), head.Unit};
}

constexpr uint64_t kNameStream = 0x6e616d6573u;  // keeps Name() apart from Record()

}  // namespace

TClassificationGenerator::TClassificationGenerator(uint64_t seed, uint64_t setSize)
    : FSeed(seed), FNameState(Mix(seed ^ kNameStream)), FSubheadingDigits(0), FCodeCapacity(0) {
  const uint64_t headings = Headings().size();
  for (int digits : {4, 6, 8, 10, 12, 13}) {
    if (headings * PowerOfTen(digits) / 10 >= setSize) {
      FSubheadingDigits = digits;
      FCodeCapacity = headings * PowerOfTen(digits);
      break;
    }
  }
  if (FSubheadingDigits == 0)
    throw std::length_error("no code of up to 17 characters leaves room for " + std::to_string(setSize) + " records");
  // Successive ordinals step by the golden section of the code space, so they scatter evenly;
  // a step coprime to the space visits every code once.
  FMultiplier = static_cast<uint64_t>(static_cast<double>(FCodeCapacity) * 0.6180339887498949) | 1;
  while (std::gcd(FMultiplier, FCodeCapacity) != 1) FMultiplier += 2;
  FOffset = Mix(seed) % FCodeCapacity;
}

TClassificationRecord TClassificationGenerator::Record(uint64_t n) const {
  if (n >= FCodeCapacity)
    throw std::out_of_range("ordinal " + std::to_string(n) + " is beyond the " + std::to_string(FCodeCapacity) +
                            " codes of this set size");
  const std::vector<THeading>& headings = Headings();
  const uint64_t code = static_cast<uint64_t>((TUInt128{FMultiplier} * n + FOffset) % FCodeCapacity);
  const THeading& heading = headings[code % headings.size()];
  const std::string subheading = std::to_string(code / headings.size());
  TRandom random{Mix(FSeed + Mix(n))};
  auto [name, unit] = MakeName(heading, random);
  return {heading.Code + std::string(static_cast<size_t>(FSubheadingDigits) - subheading.size(), '0') + subheading,
          std::move(name), std::move(unit)};
}

std::vector<TClassificationRecord> TClassificationGenerator::Records(uint64_t count) const {
  if (count > FCodeCapacity) throw std::out_of_range("more records than codes of this set size");
  std::vector<TClassificationRecord> records;
  records.reserve(count);
  for (uint64_t n = 0; n < count; ++n) records.push_back(Record(n));
  return records;
}

std::string TClassificationGenerator::Name() {
  TRandom random{FNameState};
  const std::vector<THeading>& headings = Headings();
  std::string name = MakeName(headings[random.Below(headings.size())], random).first;
  FNameState = random.State;
  return name;
}

void WriteClassificationCsv(std::ostream& out, const TClassificationGenerator& generator, uint64_t count) {
  if (count > generator.CodeCapacity()) throw std::out_of_range("more records than codes of this set size");
  std::string text;
  AppendCsvRow(text, {"KOD", "MEGNEV", "MEGYS"});
  for (uint64_t n = 0; n < count; ++n) {
    const TClassificationRecord record = generator.Record(n);
    AppendCsvRow(text, {record.Kod, record.Megnev, record.Megys});
    if (text.size() >= 1 << 16) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace tdb::bench
