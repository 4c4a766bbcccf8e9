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
constexpr int32_t kSignatureOffset = 0;
constexpr int32_t kVersionOffset = 4;
constexpr int32_t kTreeHeaderOffset = 6;

}  // namespace

TTdbIndexFile::TTdbIndexFile(int16_t version, TTdbClientStorage& storage)
    : FVersion(version), FStorage(&storage) {}

TTdbIndexFile::~TTdbIndexFile() = default;

std::unique_ptr<TTdbIndexFile> TTdbIndexFile::CreateCopy(const TTdbIndexFile& indexFile,
                                                         TTdbClientStorage& storage) {
  auto copy = std::make_unique<TTdbIndexFile>(indexFile.FVersion, storage);
  copy->SetName(indexFile.FName);
  copy->FOnError = indexFile.FOnError;
  copy->FCompareFunction = indexFile.FCompareFunction;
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

TTdbIndexFile::TCompareFunction TTdbIndexFile::PlainIndexLess() {
  return [](const TTdbSortDef& definition, const uint8_t* x, const uint8_t* y) {
    bool unique = true;
    return IndexLess(x, y, definition, 0, unique);
  };
}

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
  if (definition->LevelCount > MaxIndexLevels(FVersion)) return Fail(ETdbEngine(61));
  FIndexDef = std::move(definition);
  return 0;
}

bool TTdbIndexFile::UsesBPlusTree(int16_t version) const {
  return version == 6 && FIndexDef && FIndexDef->IsVarSize;
}

std::unique_ptr<TTdbTreeBase> TTdbIndexFile::MakeTree(bool bPlus, int16_t version) {
  // The trees call through the index file, so the owner may set the comparison later, and it
  // always compares by this file's definition.
  TVglFun less = [this](const uint8_t* x, const uint8_t* y) { return FCompareFunction(*FIndexDef, x, y); };
  if (bPlus)
    return std::make_unique<TTdbBPlusTree>(*FStorage, kTreeHeaderOffset, std::move(less),
                                           FIndexDef ? FIndexDef->FSize : 4);
  auto tree = std::make_unique<TTdbBTree>(*FStorage, static_cast<uint16_t>(version),
                                          version >= 4 ? kTreeHeaderOffset : 0, std::move(less));
  if (FIndexDef) tree->SetItemSize(FIndexDef->FSize);
  return tree;
}

int32_t TTdbIndexFile::DefinitionOffset() const {
  return FTree->GetOffset() + FTree->GetHeaderSize();
}

int16_t TTdbIndexFile::NewStorage(int16_t version, int32_t pageSize) {
  if (!FIndexDef) return Fail(Error(4));
  // A B+ tree page takes items up to its entry limit: an index whose longest item exceeds it
  // would refuse every long value at insert, so it is refused here.
  if (UsesBPlusTree(version) && FIndexDef->FSize > TTdbBPlusTree::kMaxEntrySize)
    return Fail(Error(11));
  FVersion = version;
  int code = 4;
  try {
    const std::vector<uint8_t> block = WriteDefinitionBlock(*FIndexDef, version);
    FStorage->SetPageSize(kFirstPageSize);
    FStorage->NewStorage();
    const bool bPlus = UsesBPlusTree(version);
    FTree = MakeTree(bPlus, version);
    FTree->New(pageSize);
    if (version >= 4) {
      uint8_t head[6];
      TdwMemory::WriteInt32(head, 0, bPlus ? kBPlusTreeSignature : kBTreeSignature);
      TdwMemory::WriteInt16(head, 4, version);
      TTdbStoragePageSite& page0 = FStorage->WorkPage();
      page0.LoadPage(0);
      page0.CopyFrom(head, kSignatureOffset, 6);
    }
    FTree->WriteUserData(DefinitionOffset(), block.data(), static_cast<int32_t>(block.size()));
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
  FTree.reset();
  FStorage->Close();
  return Fail(code == 61 ? ETdbEngine(61) : Error(4));
}

void TTdbIndexFile::ReadDefinition() {
  const int32_t offset = DefinitionOffset();
  std::vector<uint8_t> block(static_cast<size_t>(FTree->GetPageSize() - offset));
  FTree->ReadUserData(offset, block.data(), static_cast<int32_t>(block.size()));
  auto definition = ReadDefinitionBlock(block, FVersion);
  definition->SetName(FName);
  if (auto* bPlusTree = dynamic_cast<TTdbBPlusTree*>(FTree.get())) {
    definition->IsVarSize = true;
    bPlusTree->SetItemSize(definition->FSize);
  }
  if (auto* bTree = dynamic_cast<TTdbBTree*>(FTree.get()); bTree && bTree->KeySize() != definition->FSize)
    throw ETdbTreeError(kTreeErrorCorrupt, "The tree's item size differs from the definition's");
  if (definition->IsCalculated && FCalculationFactory) {
    std::u16string_view text = definition->FSource;
    definition->FCalculation = FCalculationFactory->Compile(text.substr(1, text.size() - 2), FVersion);
  }
  FIndexDef = std::move(definition);
  FItemCountOffset = offset + DefinitionItemCountOffset(FVersion);
  if (GetItemCount() < 0) throw ETdbTreeError(kTreeErrorCorrupt, "Negative item count");
}

int16_t TTdbIndexFile::Open(bool readOnly, bool exclusive) {
  FReadOnly = readOnly;
  FExclusive = exclusive;
  try {
    FStorage->SetPageSize(kFirstPageSize);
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
  FTree.reset();
  FIndexDef.reset();
  FStorage->Close();
  IsLost = true;
  return Fail(Error(28));
}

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
    WriteItemCount(GetItemCount() + 1);
    return 0;
  });
}

int16_t TTdbIndexFile::Loesche_Index(const uint8_t* key) {
  return Guard(90, [&]() -> int16_t {
    if (FTree->Delete(key)) WriteItemCount(std::max(0, GetItemCount() - 1));
    return 0;
  });
}

int16_t TTdbIndexFile::Suche_Index(uint8_t* key) {
  return Guard(91, [&]() -> int16_t {
    FFound.assign(static_cast<size_t>(GetIndSize()), 0);
    const int rc = FTree->Find(key, FFound.data(), GetIndSize());
    if (rc == 0) std::memcpy(key, FFound.data(), FFound.size());
    return static_cast<int16_t>(rc);
  });
}

int16_t TTdbIndexFile::Erster_Index(uint8_t* key) {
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

int16_t TTdbIndexFile::BulkInsert(int64_t count, const TGetIndexItem& getIndexItem,
                                  const TProgress& progress, int64_t batchKeyBytes) {
  return Guard(90, [&]() -> int16_t {
    const size_t size = static_cast<size_t>(GetIndSize());
    if (progress) progress(0, count);
    std::vector<uint8_t> item(size);
    // Each batch item keeps its record number and used key bytes; the rest reads as zeros.
    std::vector<std::vector<uint8_t>> batch;
    int64_t next = 0;
    int64_t done = 0;
    while (next < count) {
      batch.clear();
      int64_t keyBytes = 0;
      while (next < count && keyBytes < batchKeyBytes) {
        std::fill(item.begin(), item.end(), 0);
        const int32_t keyLength = std::clamp<int32_t>(getIndexItem(next++, item.data()), 0,
                                                      static_cast<int32_t>(size) - 4);
        keyBytes += keyLength;
        batch.emplace_back(item.begin(), item.begin() + 4 + keyLength);
      }
      std::vector<const std::vector<uint8_t>*> order;
      order.reserve(batch.size());
      for (const auto& entry : batch) order.push_back(&entry);
      std::vector<uint8_t> left(size), right(size);
      std::sort(order.begin(), order.end(), [&](const std::vector<uint8_t>* a, const std::vector<uint8_t>* b) {
        std::fill(std::copy(a->begin(), a->end(), left.begin()), left.end(), 0);
        std::fill(std::copy(b->begin(), b->end(), right.begin()), right.end(), 0);
        return FCompareFunction(*FIndexDef, left.data(), right.data());
      });
      for (const std::vector<uint8_t>* entry : order) {
        std::fill(std::copy(entry->begin(), entry->end(), item.begin()), item.end(), 0);
        FTree->Insert(item.data(), static_cast<int32_t>(entry->size()));
        WriteItemCount(GetItemCount() + 1);
        if (++done % 1000 == 0 && progress) progress(done, count);
      }
    }
    if (progress) progress(count, count);
    return 0;
  });
}

void TTdbIndexFile::SetPrimary() {
  FIsPrimary = true;
  SetUnique(true);
}

void TTdbIndexFile::SetUnique(bool unique) {
  if (FIndexDef) FIndexDef->IsUnique = unique;
}

uint8_t* TTdbIndexFile::GetWorkInfo(int index) {
  std::vector<uint8_t>& info = FWorkInfos.at(static_cast<size_t>(index));
  if (info.size() != static_cast<size_t>(GetIndSize())) info.assign(static_cast<size_t>(GetIndSize()), 0);
  return info.data();
}

std::vector<uint8_t> TTdbIndexFile::CreateLongIndexInfo() const {
  return std::vector<uint8_t>(static_cast<size_t>(GetIndSize()), 0);
}

bool TTdbIndexFile::IsSameName(const std::u16string& name) const {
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
  if (UsesBPlusTree(FVersion)) return TTdbBPlusTree::kPageSize;
  return TTdbBTree::CalcPageSize(static_cast<uint16_t>(FVersion), GetIndSize(), capacity);
}

}  // namespace tdb
