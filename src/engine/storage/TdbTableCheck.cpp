// The table check and its repair. A process that dies between writing the index files and the
// data file (or the other way round) leaves indexes that disagree with the records; a copied
// or damaged file may hold a header that disagrees with its length. The check reads every
// index against the records, the record-id counter against the ids, and the header against
// the file length, and answers readable findings. The repair rebuilds every index from the
// records the data file counts (a lost one from the definition left of it), moves the
// record-id counter past the largest id, and fails naming what it could not mend.
#include <algorithm>
#include <string>

#include "TdbBaseTable.h"
#include "TdbHeapDataFile.h"
#include "TdbTableLockScope.h"
#include "TdbText.h"

namespace tdb {

namespace {

using TKind = TTdbCheckFinding::TKind;

constexpr int kWriteError = 3;
constexpr int kNotMended = 135;  // its message is the one argument

std::string Quoted(const std::u16string& name) { return "\"" + Utf16ToUtf8(name) + "\""; }

}  // namespace

std::vector<TTdbCheckFinding> TTdbBaseTable::Check() {
  std::vector<TTdbCheckFinding> findings;
  if (!FDataFile) return findings;
  const TTdbTableLockScope read = ReadLockScope(OpenLocks());
  Flush();  // the file lengths and pages read below are those of the whole table
  const int32_t count = FDataFile->GetRecordCount();

  const int64_t needed = FDataFile->GetStorageSize();
  // The file ends at the end of the page or cache tile that holds the last record.
  const int64_t unit = std::max<int64_t>(TTdbHeapDataFile::kPageSize, FFileSystem.GetPageSize());
  const int64_t allowed = (needed + unit - 1) / unit * unit;
  const int64_t length = FDataFile->Storage().FileLength();
  if (length < needed)
    findings.push_back({TKind::cfHeader, {},
                        "The table file holds " + std::to_string(length) + " bytes, fewer than the " +
                            std::to_string(count) + " records its header counts need (" + std::to_string(needed) + ")"});
  else if (length > allowed)
    findings.push_back({TKind::cfHeader, {},
                        "The table file holds " + std::to_string(length - needed) +
                            " bytes beyond the last of the " + std::to_string(count) + " records its header counts"});

  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
  if (FRecordIdFieldNo != 0) {
    const int32_t largest = LargestRecordId();
    const auto next = static_cast<uint32_t>(FDataFile->ReadNextRecordId());
    if (!NextRecordIdFits(static_cast<int32_t>(next), largest))
      findings.push_back({TKind::cfRecordIdCounter, {},
                          next > kRecordIdsSpent || next == 0
                              ? "The next record id " + std::to_string(static_cast<int32_t>(next)) + " is outside 1 to " +
                                    std::to_string(kRecordIdsSpent)
                              : "The next record id " + std::to_string(next) + " is not above the largest record id " +
                                    std::to_string(largest)});
  }

  CheckValueFile(true, findings);
  CheckValueFile(false, findings);

  for (int indexNo = 0; indexNo <= FLastIndexNo; ++indexNo) {
    const TIndexSlot& slot = Slot(indexNo);
    if (!slot.File) continue;
    const std::string name = Quoted(slot.Name);
    TTdbIndexFile* file = GetIndexFile(indexNo);
    int64_t itemCount = 0;
    int64_t wrongSortCount = 0;
    if (!file || file->Check(itemCount, wrongSortCount) < 0) {
      findings.push_back({TKind::cfIndexUnavailable, slot.Name, "Index " + name + " cannot be opened or read"});
      continue;
    }
    if (wrongSortCount > 0)
      findings.push_back({TKind::cfIndexOrder, slot.Name,
                          "Index " + name + " holds " + std::to_string(wrongSortCount) + " items out of order"});
    if (file->GetItemCount() != itemCount)
      findings.push_back({TKind::cfIndexItemCount, slot.Name,
                          "Index " + name + " counts " + std::to_string(file->GetItemCount()) + " items but holds " +
                              std::to_string(itemCount)});
    // Every item must be the item of the record it names, and each record must have one.
    TTdbSortDef& definition = *file->IndexDef();
    std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
    int64_t stale = 0;
    // A unique index holds each key once: equal keys are neighbours in key order.
    const bool unique = file->GetMustBeUnique();
    int64_t duplicates = 0;
    std::string firstDuplicate;
    std::vector<uint8_t> item(static_cast<size_t>(definition.FSize), 0);
    std::vector<uint8_t> previous;
    std::vector<uint8_t> found;
    int64_t unreachable = 0;
    TTdbLongIndexInfo expected(definition);
    int16_t result = file->Erster_Index(item.data());
    for (int64_t walked = 0; result == 0 && walked <= itemCount; ++walked) {
      const int32_t recNo = TdwMemory::ReadInt32(item.data(), 0);
      if (unique && !previous.empty() && IsSameIndexKey(previous.data(), item.data(), definition) &&
          duplicates++ == 0)
        firstDuplicate = "records " + std::to_string(TdwMemory::ReadInt32(previous.data(), 0)) + " and " +
                         std::to_string(recNo);
      if (unique) previous = item;
      // Neighbours in order do not make an order (stored values that break the comparison's
      // rules sort in a ring): every item must be where a search for it looks.
      found = item;
      if (file->Suche_Index(found.data()) != 0 || found != item) ++unreachable;
      bool matches = recNo >= 1 && recNo <= count && !seen[static_cast<size_t>(recNo)];
      if (matches) {
        FDataFile->ReadRecord(recNo, record.data());
        CalcIndexInfo(record.data(), definition, recNo, expected);
        expected.Bytes().resize(item.size(), 0);
        matches = IsSameIndexKey(expected.Data(), item.data(), definition);
      }
      if (matches)
        seen[static_cast<size_t>(recNo)] = true;
      else
        ++stale;
      result = file->Naechster_Index(item.data());
    }
    if (result < 0 && result != -1)
      findings.push_back({TKind::cfIndexUnavailable, slot.Name, "Index " + name + " cannot be read to its end"});
    const int64_t missing = std::count(seen.begin() + 1, seen.end(), false);
    if (missing > 0)
      findings.push_back({TKind::cfIndexMissingRecords, slot.Name,
                          "Index " + name + " does not include all table records (" + std::to_string(missing) +
                              " of " + std::to_string(count) + " missing)"});
    if (stale > 0)
      findings.push_back({TKind::cfIndexStaleItems, slot.Name,
                          "Index " + name + " holds " + std::to_string(stale) +
                              " items that match no record of the table"});
    if (unreachable > 0)
      findings.push_back({TKind::cfIndexOrder, slot.Name,
                          "Index " + name + " holds " + std::to_string(unreachable) +
                              " items a search for them does not find (out of order)"});
    if (duplicates > 0)
      findings.push_back({TKind::cfIndexDuplicateKeys, slot.Name,
                          "Unique index " + name + " holds " + std::to_string(duplicates) +
                              " items whose key another item holds too (first " + firstDuplicate + ")"});
  }
  return findings;
}

void TTdbBaseTable::CutStoredStringsAtNul() {
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
  for (int32_t recNo = 1; recNo <= FDataFile->GetRecordCount(); ++recNo) {
    FDataFile->ReadRecord(recNo, record.data());
    const std::vector<uint8_t> stored = record;
    CutStringsAtNul(record.data(), true);
    if (record == stored) continue;
    FDataFile->WriteRecord(recNo, record.data());
    MarkDataWritten();
  }
}

std::vector<TTdbCheckFinding> TTdbBaseTable::Repair() {
  if (!FDataFile) return {};
  const TTdbTableLockScope upgrade = UpgradeLock(OpenLocks());
  const TTdbTableLockScope write = WriteLock(OpenLocks());
  std::vector<TTdbCheckFinding> findings = Check();
  if (findings.empty()) return findings;
  const auto any = [&](auto predicate) { return std::any_of(findings.begin(), findings.end(), predicate); };
  const bool mendIndexes = any([](const TTdbCheckFinding& f) { return f.Kind >= TKind::cfIndexUnavailable && f.Kind <= TKind::cfIndexItemCount; });
  const bool mendMemo = any([](const TTdbCheckFinding& f) { return f.Kind == TKind::cfMemoChains; });
  const bool mendBlob = any([](const TTdbCheckFinding& f) { return f.Kind == TKind::cfBlobChains; });
  const bool cutFile = any([](const TTdbCheckFinding& f) { return f.Kind == TKind::cfHeader; });
  // Bytes beyond the counted records (an append that died before its header was written) are
  // cut off by the flush; records the header does not count never reached the table.
  if (cutFile && !FDataFile->Storage().ReadOnly()) {
    const int64_t pages = (FDataFile->GetStorageSize() + TTdbHeapDataFile::kPageSize - 1) / TTdbHeapDataFile::kPageSize;
    FDataFile->Storage().SetPageCount(static_cast<int32_t>(pages));
    MarkDataWritten();
  }
  if (FRecordIdFieldNo != 0) RecalcAutoInc();
  // Index order breaks on stored strings that do not end at their first NUL (written before
  // the engine cut them): their records get the value a reader sees.
  if (any([](const TTdbCheckFinding& f) { return f.Kind == TKind::cfIndexOrder; })) CutStoredStringsAtNul();
  if (mendMemo) RepairValueFile(true);
  if (mendBlob) RepairValueFile(false);
  if (mendIndexes) {
    for (int indexNo = 0; indexNo <= FLastIndexNo; ++indexNo) {
      if (!Slot(indexNo).File) continue;
      if (TTdbIndexFile* file = GetIndexFile(indexNo)) {
        BuildIndex(*file, true);
        Slot(indexNo).Written = true;
      } else {
        RebuildLostIndex(indexNo);
      }
    }
    SetupSystemIndexes();
  }
  if (Flush() < 0) throw ETdbEngine(kWriteError, {FDataFile->Storage().Name()});
  // What is still found is what the repair cannot mend (equal keys of a unique index, record
  // ids run out): it fails naming it rather than count it mended.
  if (const std::vector<TTdbCheckFinding> left = Check(); !left.empty())
    throw ETdbEngine(kNotMended, {Utf16ToUtf8(GetName()) + ": " + left.front().Text + " (the repair cannot mend this)"});
  return findings;
}

}  // namespace tdb
