/*
 * Runs one index file: a B-tree, or at level 6 a B+ tree for variable-size definitions, over
 * client storage, with the definition block and item count kept in page 0 behind the tree header.
 * NewStorage or Open must succeed first. They create or load FTree and FIndexDef and set
 * FItemCountOffset, which every later item operation relies on while keeping the stored count in
 * step. Public operations return int16 codes: Guard converts tree, engine and other std::exception
 * failures to engine errors, passes them to FOnError and returns TdbResult of them. Both trees
 * compare through ItemLess, so a compare function set later still takes effect.
 */
#include "TdbIndexFile.h"

#include <algorithm>
#include <cstring>

#include "TdbBPlusTree.h"
#include "TdbBTree.h"
#include "TdbIndexDefBlock.h"
#include "TdbIndexKey.h"
#include "TdbPageManErrors.h"
#include "TdbText.h"
#include "dwMemory.h"

namespace tdb {

namespace {

// Page 0 is first read with this page size, before the tree tells its own.
constexpr int32_t kFirstPageSize = 4096;
// From level 4 on, page 0 starts with an Int32 signature and an Int16 version, and the tree header
// follows at 6.
constexpr int32_t kSignatureOffset = 0;
constexpr int32_t kVersionOffset = 4;
constexpr int32_t kTreeHeaderOffset = 6;

}  // namespace

// The storage is held by pointer and must outlive the index file.
TTdbIndexFile::TTdbIndexFile(int16_t version, TTdbClientStorage& storage)
    : FVersion(version), FStorage(&storage) {}

TTdbIndexFile::~TTdbIndexFile() = default;

// Copies settings and definition but no tree, so the copy is closed. The calculation is compiled
// anew from FSource with its parentheses stripped; without a factory the copy has none.
std::unique_ptr<TTdbIndexFile> TTdbIndexFile::CreateCopy(const TTdbIndexFile& indexFile,
                                                         TTdbClientStorage& storage) {
  auto copy = std::make_unique<TTdbIndexFile>(indexFile.FVersion, storage);
  copy->SetName(indexFile.FName);
  copy->FOnError = indexFile.FOnError;
  copy->FCompareFunction = indexFile.FCompareFunction;
  copy->FPlainCompare = indexFile.FPlainCompare;
  copy->FCalculationFactory = indexFile.FCalculationFactory;
  copy->FIsPrimary = indexFile.FIsPrimary;
  if (indexFile.FIndexDef) {
    auto definition = std::make_unique<TTdbSortDef>();
    const TTdbSortDef& source = *indexFile.FIndexDef;
    definition->SetName(source.Name());
    definition->FSource = source.FSource;
    definition->IsUnique = source.IsUnique;
    definition->IsVarSize = source.IsVarSize;
    definition->IsCalculated = source.IsCalculated;
    definition->LevelCount = source.LevelCount;
    definition->Items = source.Items;
    definition->FSize = source.FSize;
    definition->FTableLevel = source.FTableLevel;
    if (source.IsCalculated && indexFile.FCalculationFactory) {
      std::u16string_view text = source.FSource;
      definition->FCalculation = indexFile.FCalculationFactory->Compile(
          text.substr(1, text.size() >= 2 ? text.size() - 2 : 0), source.FTableLevel);
    }
    copy->FIndexDef = std::move(definition);
  }
  return copy;
}

void TTdbIndexFile::SetName(const std::u16string& name) {
  FName = name;
  FKind = IndexKindOf(name, FVersion);
}

namespace {

// Compares by the definition alone starting at level 0. The unique flag IndexLess receives is a
// local whose value is dropped.
bool PlainLess(const TTdbSortDef& definition, const uint8_t* x, const uint8_t* y) {
  bool unique = true;
  return IndexLess(x, y, definition, 0, unique);
}

}  // namespace

TTdbIndexFile::TCompareFunction TTdbIndexFile::PlainIndexLess() { return &PlainLess; }

// When the std::function holds a plain TPlainCompare, that pointer is cached in FPlainCompare; for
// any other callable the cache is null.
void TTdbIndexFile::SetCompareFunction(TCompareFunction compare) {
  FCompareFunction = std::move(compare);
  const TPlainCompare* plain = FCompareFunction.target<TPlainCompare>();
  FPlainCompare = plain ? *plain : nullptr;
}

// Codes 37 and 10 (storage open and close failures) name the storage, 90 names nothing, and every
// other code names the index.
ETdbEngine TTdbIndexFile::Error(int code) const {
  switch (code) {
    case 90: return ETdbEngine(90);  // its message names nothing
    case 37:
    case 10: return ETdbEngine(code, {FStorage->Name()});
    default: return ETdbEngine(code, {Utf16ToUtf8(FName)});
  }
}

int16_t TTdbIndexFile::Fail(const ETdbEngine& error) {
  if (FOnError) FOnError(error);
  return TdbResult(error);
}

// A capacity tree error becomes 171 naming the index. Other tree errors and any other
// std::exception become Error(code), and engine errors pass through as thrown. Exceptions not
// derived from std::exception are not caught.
template <class TOperation>
int16_t TTdbIndexFile::Guard(int code, TOperation&& operation) {
  try {
    return operation();
  } catch (const ETdbTreeError& e) {
    return Fail(e.Code() == kTreeErrorCapacity ? ETdbEngine(171, {Utf16ToUtf8(FName)}) : Error(code));
  } catch (const ETdbEngine& e) {
    return Fail(e);
  } catch (const std::exception&) {
    return Fail(Error(code));
  }
}

int16_t TTdbIndexFile::SetIndexDefinition(std::unique_ptr<TTdbSortDef> definition) {
  // On refusal the previous definition stays in place.
  if (definition->LevelCount > MaxIndexLevels(FVersion)) return Fail(ETdbEngine(61));
  FIndexDef = std::move(definition);
  return 0;
}

// Only level 6 with a variable-size definition uses a B+ tree; every other case uses a B-tree.
bool TTdbIndexFile::UsesBPlusTree(int16_t version) const {
  return version == 6 && FIndexDef && FIndexDef->IsVarSize;
}

std::unique_ptr<TTdbTreeBase> TTdbIndexFile::MakeTree(bool bPlus, int16_t version) {
  // The trees call through the index file, so the owner may set the comparison later, and it
  // always compares by this file's definition.
  TVglFun less = [this](const uint8_t* x, const uint8_t* y) { return ItemLess(x, y); };
  // The B+ tree gets the item size at construction (4 without a definition). The B-tree gets it
  // afterwards, and below level 4 its header starts at 0.
  if (bPlus)
    return std::make_unique<TTdbBPlusTree>(*FStorage, kTreeHeaderOffset, std::move(less),
                                           FIndexDef ? FIndexDef->FSize : 4);
  auto tree = std::make_unique<TTdbBTree>(*FStorage, static_cast<uint16_t>(version),
                                          version >= 4 ? kTreeHeaderOffset : 0, std::move(less));
  if (FIndexDef) tree->SetItemSize(FIndexDef->FSize);
  return tree;
}

// The definition block sits directly behind the tree header, so its position is known only once
// FTree exists.
int32_t TTdbIndexFile::DefinitionOffset() const {
  return FTree->GetOffset() + FTree->GetHeaderSize();
}

int16_t TTdbIndexFile::NewStorage(int16_t version, int32_t pageSize) {
  // A B+ tree needs the item size before New, so there must be a definition.
  if (!FIndexDef) return Fail(Error(4));
  // A B+ tree page takes items up to its entry limit: an index whose longest item exceeds it
  // would refuse every long value at insert, so it is refused here.
  if (UsesBPlusTree(version) && FIndexDef->FSize > TTdbBPlusTree::kMaxEntrySize)
    return Fail(Error(11));
  FVersion = version;
  // Every failure ends as error 4, except an engine error 61, which is reported as such.
  int code = 4;
  try {
    // The block is built before the storage is touched, so a definition the version cannot hold
    // fails before anything is created.
    const std::vector<uint8_t> block = WriteDefinitionBlock(*FIndexDef, version);
    // Storage is created with the 4096-byte first page size; the tree's own page size goes to New.
    FStorage->SetPageSize(kFirstPageSize);
    FStorage->NewStorage();
    const bool bPlus = UsesBPlusTree(version);
    FTree = MakeTree(bPlus, version);
    FTree->New(pageSize);
    // Only level 4 and up carry a signature and version. A file without a signature is what Open
    // reads as level 1.
    if (version >= 4) {
      uint8_t head[6];
      TdwMemory::WriteInt32(head, 0, bPlus ? kBPlusTreeSignature : kBTreeSignature);
      TdwMemory::WriteInt16(head, 4, version);
      TTdbStoragePageSite& page0 = FStorage->WorkPage();
      page0.LoadPage(0);
      page0.CopyFrom(head, kSignatureOffset, 6);
    }
    FTree->WriteUserData(DefinitionOffset(), block.data(), static_cast<int32_t>(block.size()));
    // The item count lives inside the block just written, at 0 from D or at 51 below level 4, and
    // is zeroed through the tree.
    FItemCountOffset = DefinitionOffset() + DefinitionItemCountOffset(version);
    WriteItemCount(0);
    FReadOnly = false;
    FExclusive = false;
    IsOpen = true;
    IsLost = false;
    return 0;
  } catch (const ETdbEngine& e) {
    if (e.Code() == 61) code = 61;
  } catch (const std::exception&) {
  }
  // On failure the tree is dropped and the storage closed, leaving the file closed with FVersion
  // already changed.
  FTree.reset();
  FStorage->Close();
  return Fail(code == 61 ? ETdbEngine(61) : Error(4));
}

void TTdbIndexFile::ReadDefinition() {
  const int32_t offset = DefinitionOffset();
  // The block passed on is the rest of the page from D; ReadDefinitionBlock itself checks that its
  // fields fit.
  std::vector<uint8_t> block(static_cast<size_t>(FTree->GetPageSize() - offset));
  FTree->ReadUserData(offset, block.data(), static_cast<int32_t>(block.size()));
  auto definition = ReadDefinitionBlock(block, FVersion);
  definition->SetName(FName);
  // A B+ tree makes the definition variable-size and takes its item size from the definition. A
  // B-tree must already agree with the definition's item size.
  if (auto* bPlusTree = dynamic_cast<TTdbBPlusTree*>(FTree.get())) {
    definition->IsVarSize = true;
    bPlusTree->SetItemSize(definition->FSize);
  }
  if (auto* bTree = dynamic_cast<TTdbBTree*>(FTree.get()); bTree && bTree->KeySize() != definition->FSize)
    throw ETdbTreeError(kTreeErrorCorrupt, "The tree's item size differs from the definition's");
  // The definition is compiled before it is installed, so a failing compile leaves FIndexDef
  // untouched and the exception reaches Open.
  CompileCalculation(*definition);
  FIndexDef = std::move(definition);
  FItemCountOffset = offset + DefinitionItemCountOffset(FVersion);
  if (GetItemCount() < 0) throw ETdbTreeError(kTreeErrorCorrupt, "Negative item count");
}

// Without a factory a calculated definition stays uncompiled. The substring assumes FSource is
// wrapped in parentheses, as ReadDefinitionBlock writes it.
void TTdbIndexFile::CompileCalculation(TTdbSortDef& definition) const {
  if (!definition.IsCalculated || !FCalculationFactory) return;
  std::u16string_view text = definition.FSource;
  definition.FCalculation = FCalculationFactory->Compile(text.substr(1, text.size() - 2), definition.FTableLevel);
}

// Reads page 0 raw in read-only mode, closes the storage, then tries the definition block at the
// offsets the signature allows. It returns the first definition that parses, compiles and is
// accepted by `fits`, or null; FTree and FIndexDef are not touched.
std::unique_ptr<TTdbSortDef> TTdbIndexFile::ReadDamagedDefinition(int16_t tableLevel,
                                                                  const std::function<bool(TTdbSortDef&)>& fits) {
  std::vector<uint8_t> page(static_cast<size_t>(kFirstPageSize), 0);
  try {
    FStorage->SetPageSize(kFirstPageSize);
    FStorage->Open(true, false);
    TTdbStoragePageSite& page0 = FStorage->WorkPage();
    page0.LoadPage(0);
    page0.CopyTo(page.data(), 0, kFirstPageSize);
    page0.UnloadPage();
  } catch (const std::exception&) {
    FStorage->Close();
    return nullptr;
  }
  FStorage->Close();
  // The block follows the tree header: D = 30 behind a B-tree's, 28 behind a B+ tree's (both
  // after signature and version), 14 in a file of levels 1 to 3.
  const int32_t signature = TdwMemory::ReadInt32(page.data(), kSignatureOffset);
  std::vector<int32_t> offsets;
  // With an unknown signature at level 4 or above, both offsets are tried, the B-tree's first.
  if (tableLevel < 4)
    offsets = {14};
  else if (signature == kBTreeSignature)
    offsets = {30};
  else if (signature == kBPlusTreeSignature)
    offsets = {28};
  else
    offsets = {30, 28};
  // A parse or compile failure, or a rejection by `fits`, moves on to the next offset.
  for (const int32_t offset : offsets) {
    try {
      auto definition = ReadDefinitionBlock(std::vector<uint8_t>(page.begin() + offset, page.end()), tableLevel);
      CompileCalculation(*definition);
      if (fits(*definition)) return definition;
    } catch (const std::exception&) {
    }
  }
  return nullptr;
}

int16_t TTdbIndexFile::Open(bool readOnly, bool exclusive) {
  FReadOnly = readOnly;
  FExclusive = exclusive;
  try {
    FStorage->SetPageSize(kFirstPageSize);
    // If the storage cannot be opened, the file is marked lost and error 37 names the storage.
    FStorage->Open(readOnly, exclusive);
  } catch (const std::exception&) {
    IsLost = true;
    return Fail(Error(37));
  }
  try {
    TTdbStoragePageSite& page0 = FStorage->WorkPage();
    page0.LoadPage(0);
    const int32_t signature = page0.ReadInt32(kSignatureOffset);
    const int16_t storedVersion = page0.ReadInt16(kVersionOffset);
    page0.UnloadPage();
    // A signed file must be at level 4 to 6, and a B+ tree only at 6. A file with neither
    // signature is read as level 1 with a B-tree header at 0.
    const bool signed4 = signature == kBTreeSignature || signature == kBPlusTreeSignature;
    if (signed4 && (storedVersion < 4 || storedVersion > 6))
      throw ETdbTreeError(kTreeErrorCorrupt, "Unknown index file version");
    if (signature == kBPlusTreeSignature && storedVersion != 6)
      throw ETdbTreeError(kTreeErrorCorrupt, "B+ tree below level 6");
    FVersion = signed4 ? storedVersion : 1;
    FTree = MakeTree(signature == kBPlusTreeSignature, FVersion);
    FTree->Open();
    ReadDefinition();
    IsOpen = true;
    IsLost = false;
    return 0;
  } catch (const std::exception&) {
  }
  // Any failure after the storage opened resets tree and definition, closes the storage, marks the
  // file lost and reports 28.
  FTree.reset();
  FIndexDef.reset();
  FStorage->Close();
  IsLost = true;
  return Fail(Error(28));
}

// Flushes only when updating a writable open file. Cleanup runs even when the flush fails, and the
// flush result is what is returned.
int16_t TTdbIndexFile::Close(bool update) {
  const int16_t result = Guard(10, [&]() -> int16_t {
    if (update && IsOpen && !FReadOnly) FTree->Flush();
    return 0;
  });
  for (auto& info : FWorkInfos) info = std::vector<uint8_t>();
  if (FTree) FTree->Close();
  FTree.reset();
  FIndexDef.reset();
  FStorage->Close();
  IsOpen = false;
  return result;
}

int16_t TTdbIndexFile::Flush() {
  // A read-only or unopened file has nothing to write, which counts as success.
  if (FReadOnly || !FTree) return 0;
  return Guard(90, [&]() -> int16_t {
    FTree->Flush();
    return 0;
  });
}

void TTdbIndexFile::Undo() {
  if (FTree) FTree->Undo();
}

void TTdbIndexFile::Update() {
  if (FTree) FTree->Update();
}

void TTdbIndexFile::UpdateDir() {
  if (FTree) FTree->UpdateDir();
}

int32_t TTdbIndexFile::GetItemCount() {
  if (!FTree) return 0;
  uint8_t bytes[4];
  FTree->ReadUserData(FItemCountOffset, bytes, 4);
  return TdwMemory::ReadInt32(bytes, 0);
}

void TTdbIndexFile::WriteItemCount(int32_t count) {
  uint8_t bytes[4];
  TdwMemory::WriteInt32(bytes, 0, count);
  FTree->WriteUserData(FItemCountOffset, bytes, 4);
}

int16_t TTdbIndexFile::Add_Index(const uint8_t* item, int32_t itemSize) {
  return Guard(90, [&]() -> int16_t {
    FTree->Insert(item, itemSize);
    // The count is raised only after Insert returns, so a refused insert leaves it unchanged.
    WriteItemCount(GetItemCount() + 1);
    return 0;
  });
}

int16_t TTdbIndexFile::Loesche_Index(const uint8_t* key) {
  return Guard(90, [&]() -> int16_t {
    // The count drops only when Delete reports a removal, and never below 0.
    if (FTree->Delete(key)) WriteItemCount(std::max(0, GetItemCount() - 1));
    return 0;
  });
}

// The match goes to FFound first and is copied into `key` only on rc 0, so a miss leaves `key` as
// given. `key` must hold GetIndSize() bytes.
int16_t TTdbIndexFile::Suche_Index(uint8_t* key) {
  return Guard(91, [&]() -> int16_t {
    FFound.assign(static_cast<size_t>(GetIndSize()), 0);
    const int rc = FTree->Find(key, FFound.data(), GetIndSize());
    if (rc == 0) std::memcpy(key, FFound.data(), FFound.size());
    return static_cast<int16_t>(rc);
  });
}

int64_t TTdbIndexFile::ItemSequenceNo(const uint8_t* item) {
  int64_t place = 0;
  const int16_t result = Guard(91, [&]() -> int16_t {
    place = FTree->CalcItemSequenceNo(item);
    return 0;
  });
  // A negative Guard result is returned in place of the position.
  return result < 0 ? result : place;
}

int16_t TTdbIndexFile::Erster_Index(uint8_t* key) {
  // FindFirst writes straight into `key`, unlike Suche_Index and the step methods.
  return Guard(91, [&]() -> int16_t { return static_cast<int16_t>(FTree->FindFirst(key, GetIndSize())); });
}

int16_t TTdbIndexFile::Letzter_Index(uint8_t* key) {
  return Guard(91, [&]() -> int16_t { return static_cast<int16_t>(FTree->FindLast(key, GetIndSize())); });
}

int16_t TTdbIndexFile::Naechster_Index(uint8_t* key) {
  return Guard(91, [&]() -> int16_t {
    FFound.assign(static_cast<size_t>(GetIndSize()), 0);
    const int rc = FTree->FindNext(key, FFound.data(), GetIndSize());
    if (rc == 0) std::memcpy(key, FFound.data(), FFound.size());
    return static_cast<int16_t>(rc);
  });
}

int16_t TTdbIndexFile::Vorheriger_Index(uint8_t* key) {
  return Guard(91, [&]() -> int16_t {
    FFound.assign(static_cast<size_t>(GetIndSize()), 0);
    const int rc = FTree->FindPrev(key, FFound.data(), GetIndSize());
    if (rc == 0) std::memcpy(key, FFound.data(), FFound.size());
    return static_cast<int16_t>(rc);
  });
}

int16_t TTdbIndexFile::Clear_Index() {
  return Guard(90, [&]() -> int16_t {
    FTree->Clear();
    WriteItemCount(0);
    return 0;
  });
}

int16_t TTdbIndexFile::Check(int64_t& itemCount, int64_t& wrongSortCount) {
  return Guard(91, [&]() -> int16_t {
    FTree->Check(itemCount, wrongSortCount);
    return 0;
  });
}

// Collects items in batches of about batchKeyBytes key bytes and sorts each batch by ItemLess. The
// first batch into an empty tree is built bottom-up; later batches, or any batch into a non-empty
// tree, are inserted one by one. The stored count is rewritten after every batch and on failure.
int16_t TTdbIndexFile::BulkInsert(int64_t count, const TGetIndexItem& getIndexItem,
                                  const TProgress& progress, int64_t batchKeyBytes) {
  return Guard(90, [&]() -> int16_t {
    const int32_t size = GetIndSize();
    if (progress) progress(0, count);
    const int32_t firstCount = GetItemCount();
    int64_t done = 0;    // items in the tree
    int64_t handed = 0;  // items taken from the sorted batches
    int64_t reported = 0;
    const auto report = [&] {
      // Reports every 1000 handed items, once each, however often it is called.
      if (handed > 0 && handed % 1000 == 0 && reported != handed && progress) {
        reported = handed;
        progress(handed, count);
      }
    };
    try {
      std::vector<uint8_t> item(static_cast<size_t>(size));
      // A batch keeps the used bytes of its items (record number and key) one after another
      // and `size` zero bytes behind the last, so an item is compared where it lies: a
      // comparison reads no further than the item's used bytes (as it does on a tree page,
      // where other entries follow), and never past the buffer.
      std::vector<uint8_t> batch;
      std::vector<size_t> starts;
      // The items in key order, each where it lies in the batch with its used bytes (the
      // comparisons of the sort read the items without a detour through `starts`).
      struct TPlacedItem {
        const uint8_t* Bytes;
        int32_t Used;
      };
      std::vector<TPlacedItem> order;
      int64_t next = 0;
      while (next < count) {
        batch.clear();
        starts.clear();
        int64_t keyBytes = 0;
        while (next < count && keyBytes < batchKeyBytes) {
          std::fill(item.begin(), item.end(), 0);
          // The callback returns the key length, clamped to the room behind the record number.
          // With size 20, a returned 30 becomes 16, and the item occupies 20 bytes in the batch.
          const int32_t keyLength = std::clamp<int32_t>(getIndexItem(next++, item.data()), 0, size - 4);
          keyBytes += keyLength;
          starts.push_back(batch.size());
          batch.insert(batch.end(), item.begin(), item.begin() + 4 + keyLength);
        }
        const size_t end = batch.size();
        // The extra start makes Used a plain difference of neighbours, including for the last
        // item.
        starts.push_back(end);
        batch.resize(end + static_cast<size_t>(size), 0);
        const size_t items = starts.size() - 1;
        order.resize(items);
        for (size_t i = 0; i < items; ++i)
          order[i] = {batch.data() + starts[i], static_cast<int32_t>(starts[i + 1] - starts[i])};
        std::sort(order.begin(), order.end(),
                  [&](const TPlacedItem& a, const TPlacedItem& b) { return ItemLess(a.Bytes, b.Bytes); });
        // Only the first batch into an empty tree is built. After it the height is non-zero, so
        // later batches take the insert branch.
        if (FTree->GetHeight() == 0) {
          // An empty tree is built bottom-up from the sorted batch, equal items once.
          size_t at = 0;
          const uint8_t* previous = nullptr;
          int64_t placed = 0;
          const TTdbTreeBase::TItemSource source = [&](const uint8_t*& out, int32_t& outSize) {
            for (report(); at < items; ++at, report()) {
              const uint8_t* candidate = order[at].Bytes;
              ++handed;
              // Equal items have one record number: the comparison ends on it.
              if (previous != nullptr && TdwMemory::ReadInt32(previous, 0) == TdwMemory::ReadInt32(candidate, 0) &&
                  !ItemLess(previous, candidate))
                continue;
              previous = out = candidate;
              outSize = order[at].Used;
              ++at;
              return true;
            }
            return false;
          };
          try {
            // Build reports through `placed` how many items it took, even when it throws, so
            // `done` matches the tree.
            FTree->Build(source, placed);
          } catch (...) {
            done += placed;
            throw;
          }
          done += placed;
        } else {
          // Each item is copied into the zeroed full-size buffer, so Insert sees zeros after the
          // used bytes.
          for (const auto& [bytes, used] : order) {
            std::copy_n(bytes, used, item.begin());
            std::fill(item.begin() + used, item.end(), 0);
            FTree->Insert(item.data(), used);
            ++done;
            ++handed;
            report();
          }
        }
        WriteItemCount(static_cast<int32_t>(firstCount + done));
      }
    } catch (...) {
      // The count stays true to the tree even when the build stops half way.
      try {
        WriteItemCount(static_cast<int32_t>(firstCount + done));
      } catch (...) {
      }
      throw;
    }
    if (progress) progress(count, count);
    return 0;
  });
}

void TTdbIndexFile::SetPrimary() {
  FIsPrimary = true;
  // A primary index is always unique.
  SetUnique(true);
}

void TTdbIndexFile::SetUnique(bool unique) {
  // Without a definition this has no effect.
  if (FIndexDef) FIndexDef->IsUnique = unique;
}

uint8_t* TTdbIndexFile::GetWorkInfo(int index) {
  // An index outside FWorkInfos throws. A buffer of the wrong size is replaced with zeros, while
  // one of the current item size keeps its contents.
  std::vector<uint8_t>& info = FWorkInfos.at(static_cast<size_t>(index));
  if (info.size() != static_cast<size_t>(GetIndSize())) info.assign(static_cast<size_t>(GetIndSize()), 0);
  return info.data();
}

std::vector<uint8_t> TTdbIndexFile::CreateLongIndexInfo() const {
  return std::vector<uint8_t>(static_cast<size_t>(GetIndSize()), 0);
}

bool TTdbIndexFile::IsSameName(const std::u16string& name) const {
  // One ".ind" or ".tdbi" extension is stripped, compared ASCII case-insensitively, when the name
  // is longer than it. For example, "Orders.TDBI" compares as "Orders".
  std::u16string_view bare = name;
  for (std::u16string_view extension : {std::u16string_view(u".ind"), std::u16string_view(u".tdbi")})
    if (bare.size() > extension.size() &&
        SameTextAscii(bare.substr(bare.size() - extension.size()), extension)) {
      bare = bare.substr(0, bare.size() - extension.size());
      break;
    }
  return SameTextAscii(bare, FName);
}

int32_t TTdbIndexFile::CalcPageSizeForCapacity(int64_t capacity) const {
  // A B+ tree has a fixed page size; a B-tree page size depends on version, item size and
  // capacity.
  if (UsesBPlusTree(FVersion)) return TTdbBPlusTree::kPageSize;
  return TTdbBTree::CalcPageSize(static_cast<uint16_t>(FVersion), GetIndSize(), capacity);
}

}  // namespace tdb
