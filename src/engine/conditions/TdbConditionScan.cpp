#include "TdbConditionScan.h"

#include <algorithm>
#include <vector>

#include "TdbBaseTable.h"
#include "TdbConditionBounds.h"
#include "TdbIndexFile.h"
#include "TdbRelation.h"
#include "TdbSqlCondition.h"
#include "TdbText.h"
#include "dwMemory.h"

namespace tdb {

namespace {

constexpr int kIndexCorrupt = 95;

// The relation's read lock for the length of a walk.
class TReadScope {
 public:
  explicit TReadScope(TTdbRelation& relation) : FRelation(relation) { FRelation.BeginRead(); }
  ~TReadScope() { FRelation.EndRead(); }
  TReadScope(const TReadScope&) = delete;
  TReadScope& operator=(const TReadScope&) = delete;

 private:
  TTdbRelation& FRelation;
};

// Of the table's records, the part above which an index range is read faster by visiting every
// record in record order: a record of the range costs an index step and a read of its data page
// out of order besides the evaluation.
constexpr int64_t kLargeRangeDivisor = 3;

bool RangeIsLarge(TTdbIndexFile& file, const TTdbLongIndexInfo& lower, const TTdbLongIndexInfo& upper,
                  int32_t records) {
  const int64_t below = file.ItemSequenceNo(lower.Data());
  const int64_t above = below < 0 ? below : file.ItemSequenceNo(upper.Data());
  if (above < 0) TdbRaiseResult(above, {Utf16ToUtf8(file.Name())});
  return (above - below) * kLargeRangeDivisor > records;
}

}  // namespace

void TTdbConditionScan::Walk(bool recordOrder, const std::function<bool(int32_t recNo)>& match) {
  FVisited = 0;
  TTdbLongIndexInfo lower;
  TTdbLongIndexInfo upper;
  // Before the read lock: a temporary index is made under the exclusive one.
  FIndexNo = FindBestIndexAndBounds(FCondition, FRelation, lower, upper);
  const TReadScope lock(FRelation);
  std::vector<uint8_t> record(static_cast<size_t>(FRelation.GetRecordSize()));
  const int32_t records = FRelation.GetRecordCount();
  if (FIndexNo >= 0 && recordOrder && RangeIsLarge(*FRelation.GetIndexFile(FIndexNo), lower, upper, records))
    FIndexNo = -1;
  // A base table reads without a lock per record: the walk holds the read lock.
  auto* table = dynamic_cast<TTdbBaseTable*>(&FRelation);
  const auto satisfies = [&](int32_t recNo) {
    if (table) {
      table->ReadRecordInWalk(recNo, record.data());
    } else if (const int16_t result = FRelation.ReadRecord(recNo, record.data()); result < 0) {
      TdbRaiseResult(result, {Utf16ToUtf8(FRelation.GetName())});
    }
    ++FVisited;
    return FCondition.Evaluate(record.data()) == TTdbTruth::ttTrue;
  };
  if (FIndexNo < 0) {
    for (int32_t recNo = 1; recNo <= records; ++recNo)
      if (satisfies(recNo) && !match(recNo)) return;
    return;
  }
  // In record order the range's records are read one data page after another instead of all
  // over the file.
  std::vector<int32_t> inRange;
  // The index file itself, under the walk's read lock: the relation's stepping would take the
  // lock and copy the item again for every step.
  TTdbIndexFile& file = *FRelation.GetIndexFile(FIndexNo);
  const TTdbSortDef& definition = *file.IndexDef();
  std::vector<uint8_t> item = lower.Bytes();
  item.resize(static_cast<size_t>(definition.FSize), 0);
  const auto failed = [&](int16_t result) {
    if (result < -1) TdbRaiseResult(result, {Utf16ToUtf8(file.Name())});
    return result != 0;
  };
  // An index holds one item per record of the table: more items in a range than records, or an
  // item naming no record, is damage, and a damaged index must not keep the walk going.
  int64_t items = 0;
  const auto damaged = [&] { return ETdbEngine(kIndexCorrupt, {Utf16ToUtf8(file.Name())}); };
  for (bool found = !failed(file.Suche_Index(item.data())); found; found = !failed(file.Naechster_Index(item.data()))) {
    if (++items > records) throw damaged();
    bool unique = true;
    if (IndexLess(upper.Data(), item.data(), definition, 0, unique)) break;
    const int32_t recNo = TdwMemory::ReadInt32(item.data(), 0);
    if (recNo < 1 || recNo > records) throw damaged();
    if (recordOrder) {
      inRange.push_back(recNo);
    } else if (satisfies(recNo) && !match(recNo)) {
      return;
    }
  }
  std::sort(inRange.begin(), inRange.end());
  for (const int32_t recNo : inRange)
    if (satisfies(recNo) && !match(recNo)) return;
}

void TTdbConditionScan::BuildRecordList(TTdbBookmarkList& list) {
  std::vector<bool> listed;
  if (list.Count() > 0) {
    listed.resize(static_cast<size_t>(FRelation.GetRecordCount()) + 1);
    for (int32_t i = list.FindFirst(); i >= 0; i = list.FindNext(i))
      if (const int32_t recNo = list.GetItem(i); static_cast<size_t>(recNo) < listed.size()) listed[static_cast<size_t>(recNo)] = true;
  }
  Walk(true, [&](int32_t recNo) {
    if (listed.empty() || !listed[static_cast<size_t>(recNo)]) list.Append(recNo);
    return true;
  });
  list.Sort();
}

int32_t TTdbConditionScan::Locate(const std::function<bool(int32_t recNo)>& accept) {
  int32_t located = 0;
  Walk(false, [&](int32_t recNo) {
    if (accept && !accept(recNo)) return true;
    located = recNo;
    return false;
  });
  return located;
}

}  // namespace tdb
