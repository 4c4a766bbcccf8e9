// Key comparison speed: IndexLess on two one-level keys of a 40-character String column, under
// the built-in collation and under the locale collation "Hungarian" (code page 1250 bytes),
// beside ICU's collator called directly on the same two texts already in UTF-16.
// Prints nanoseconds per comparison, the heap allocations per comparison, and the ratio.
#include <unicode/ucol.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "TdbCollation.h"
#include "TdbIndexKey.h"
#include "TdbIndexSpecification.h"
#include "TdbText.h"
#include "TdbTypes.h"

namespace {

// Counts every allocation made through the replaced global operator new below, across the whole
// process. Relaxed ordering is enough because only running totals are read.
std::atomic<long> gAllocations{0};

}  // namespace

// Every heap allocation made through plain operator new, including any inside IndexLess, bumps the
// counter. A zero-byte request is turned into one byte so that malloc still returns a distinct
// pointer, and failure throws bad_alloc as the standard requires.
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both deletes must go to free because the replaced new takes its memory from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tdb;

// The machine is shared: each figure is the fastest of several batches.
constexpr long kRounds = 200000;
// Together with kRounds this gives 15 x 200,000 = 3,000,000 timed calls, and the allocation count
// is divided by that number.
constexpr int kBatches = 15;

struct TResult {
  double NsPerCall;
  double AllocationsPerCall;
};

template <class F>
TResult Measure(F&& call) {
  // The warm-up runs before `before` is read, so one-time setup allocations are not charged to the
  // timed calls.
  for (int i = 0; i < 10000; ++i) call();  // warm caches, collators and tables
  const long before = gAllocations.load();
  double best = 1e300;
  for (int batch = 0; batch < kBatches; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < kRounds; ++i) call();
    const auto stop = std::chrono::steady_clock::now();
    // Only the fastest batch counts. For example, a batch of 200,000 calls taking 10 ms gives 50
    // ns per call.
    best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count() / kRounds);
  }
  // Allocations are summed over all batches, not only the fastest one, so a figure of 0.00 means
  // no timed call allocated.
  const long allocations = gAllocations.load() - before;
  return {best, static_cast<double>(allocations) / (kRounds * kBatches)};
}

// Definition must stay alive while A and B are compared, because IndexLess reads the key layout
// from it.
struct TKeys {
  std::unique_ptr<TTdbSortDef> Definition;
  TTdbLongIndexInfo A, B;
};

// The same record buffer is reused. Text a is written and key A is computed from it, then b
// overwrites the buffer before key B is computed, so each key must be taken before the next write.
TKeys MakeKeys(std::u16string_view collation, std::u16string_view a, std::u16string_view b) {
  const TTdbDataType* type = TTdbDataType::GetStringType(ctString, false, 40, collation, 6);
  // The key covers one column at offset 0 and spans the type's whole data size.
  const TTdbKeyColumns columns = {{u"MEGNEV", ctString, 0, type->DataSize(), type}};
  TKeys keys;
  keys.Definition = CalcIndexDefinition(u"MEGNEV", false, columns, 6, false, nullptr);
  std::vector<uint8_t> record(static_cast<size_t>(type->DataSize()));
  TTdbDataValue cell;
  // Binds the cell to the record buffer, so SetWideString writes straight into the bytes that
  // CalcIndexInfo reads.
  type->SetReference(cell, record.data());
  type->SetWideString(cell, a);
  CalcIndexInfo(record.data(), *keys.Definition, 1, keys.A);
  type->SetWideString(cell, b);
  CalcIndexInfo(record.data(), *keys.Definition, 2, keys.B);
  return keys;
}

struct TFigures {
  TResult Builtin, Hungarian, Icu;
};

TFigures MeasurePair(const std::u16string& a, const std::u16string& b) {
  // Because the sink is volatile, each result is stored, which keeps the compiler from dropping
  // the comparisons as unused.
  volatile bool sink = false;
  TFigures f{};
  TKeys builtin = MakeKeys(u"", a, b);
  f.Builtin = Measure([&] {
    // Unique is set fresh on each call, so a value written by an earlier call cannot carry over.
    bool unique = true;
    sink = IndexLess(builtin.A.Data(), builtin.B.Data(), *builtin.Definition, 0, unique);
  });
  TKeys hungarian = MakeKeys(u"Hungarian", a, b);
  f.Hungarian = Measure([&] {
    bool unique = true;
    sink = IndexLess(hungarian.A.Data(), hungarian.B.Data(), *hungarian.Definition, 0, unique);
  });
  UErrorCode error = U_ZERO_ERROR;
  UCollator* collator = ucol_open("hu_HU", &error);
  // Secondary strength tells accents apart but ignores case. ICU skips calls once an error is set,
  // so the single check below covers both the open and this attribute.
  ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &error);
  if (U_FAILURE(error)) {
    std::fprintf(stderr, "ICU collator: %s\n", u_errorName(error));
    std::exit(1);
  }
  // UChar and char16_t are both 16-bit code units, so the texts are passed to ICU without
  // conversion.
  const auto* ua = reinterpret_cast<const UChar*>(a.data());
  const auto* ub = reinterpret_cast<const UChar*>(b.data());
  // Length 40 is passed explicitly; main guarantees that both texts have exactly 40 units.
  f.Icu = Measure([&] { sink = ucol_strcoll(collator, ua, 40, ub, 40) == UCOL_LESS; });
  ucol_close(collator);
  (void)sink;
  return f;
}

void Print(const char* title, const TFigures& f) {
  std::printf("%s\n", title);
  std::printf("  IndexLess, one-level String(40) keys, built-in collation: %7.1f ns  %.2f allocations/call"
              "  (goal < 60 ns, no allocation)\n",
              f.Builtin.NsPerCall, f.Builtin.AllocationsPerCall);
  std::printf("  IndexLess, one-level String(40) keys, \"Hungarian\" (1250): %7.1f ns  %.2f allocations/call\n",
              f.Hungarian.NsPerCall, f.Hungarian.AllocationsPerCall);
  std::printf("  ICU ucol_strcoll on the same UTF-16 texts (hu_HU):           %7.1f ns\n", f.Icu.NsPerCall);
  std::printf("  ratio Hungarian / ICU: %.2f  (goal <= 2)\n", f.Hungarian.NsPerCall / f.Icu.NsPerCall);
}

}  // namespace

int main() {
  const std::u16string a = u"Mez\u0151gazdas\u00e1gi term\u00e9kek, \u00e9l\u0151 \u00e1llatok 0112";
  const std::u16string b = u"Mez\u0151gazdas\u00e1gi term\u00e9kek, \u00e9l\u0151 \u00e1llatok 0113";
  const std::u16string c = u"Nez\u0151gazdas\u00e1gi term\u00e9kek, \u00e9l\u0151 \u00e1llatok 0112";
  // size() counts UTF-16 units. The String(40) column and the fixed length given to ucol_strcoll
  // both depend on this count being 40.
  if (a.size() != 40 || b.size() != 40 || c.size() != 40) {
    std::fprintf(stderr, "texts must have 40 characters\n");
    return 1;
  }
  Print("Two names that differ in their last character:", MeasurePair(a, b));
  Print("Two names that differ in their first character:", MeasurePair(a, c));
  return 0;
}
