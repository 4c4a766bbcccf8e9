// TTdbIndexFile: one index of a table in a file of its own. It creates and opens the file,
// chooses the tree (B-tree for fixed-size keys and every file below level 6, B+ tree for
// variable-length keys at level 6), keeps the index definition and the item count in page 0,
// and offers the item operations the base table and the relation use.
//
// Page 0:
//   OFFSET  SIZE     MEANING                                            FILES
//   0       4        signature: 15021999 (AF 37 E5 00) B-tree,          levels 4 to 6
//                    bytes C9 78 66 A6 B+ tree
//   4       2        version: the table level                           levels 4 to 6
//   6       24 / 22  B-tree / B+ tree header                            levels 4 to 6
//   0       14       B-tree header                                      levels 1 to 3
//   D       ...      definition block (TdbIndexDefBlock.h), D = 30 (B-tree), 28 (B+ tree) or
//                    14 (levels 1 to 3)
//
// Results are SmallInt codes: 0 success, 1 nothing found where stated, negative: the negated
// engine error number. Every error is also handed to the error handler (the owning relation)
// as the engine exception, which names the index or its file where the message has room.
//
// The storage is the owner's: its name is the index file's name, and at level 6 it carries the
// table's cipher, so the page cache encrypts every page; below level 6 it has none.
//
// One relation uses an index file at a time (one thread).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TdbCalculation.h"
#include "TdbClientStorage.h"
#include "TdbError.h"
#include "TdbIndexKind.h"
#include "TdbSortDef.h"
#include "TdbTreeBase.h"

namespace tdb {

class TTdbIndexFile {
 public:
  using TErrorHandler = std::function<void(const ETdbEngine& error)>;
  // Item `index` (0 .. count - 1) of the source into `item` (FSize bytes); answers its key
  // length in bytes.
  using TGetIndexItem = std::function<int32_t(int64_t index, uint8_t* item)>;
  using TProgress = std::function<void(int64_t done, int64_t total)>;
  // The item comparison. It is handed the definition of the index file that calls it, never
  // holds one, so a copy of the file (CreateCopy) compares by its own definition.
  using TCompareFunction = std::function<bool(const TTdbSortDef& definition, const uint8_t* x, const uint8_t* y)>;

  // A build sorts batches whose key bytes add up to this much (the item reaching it is the
  // last of its batch).
  static constexpr int64_t kBulkBatchKeyBytes = 41943040;
  static constexpr int32_t kBTreeSignature = 15021999;
  static constexpr int32_t kBPlusTreeSignature = static_cast<int32_t>(0xA66678C9u);

  TTdbIndexFile(int16_t version, TTdbClientStorage& storage);
  // Same definition, name, kind and comparison on another storage (not yet created). A
  // calculated definition has its expression compiled anew; the owner binds it
  // (TTdbSortDef::Bind) before keys are built with it.
  static std::unique_ptr<TTdbIndexFile> CreateCopy(const TTdbIndexFile& indexFile,
                                                   TTdbClientStorage& storage);
  ~TTdbIndexFile();
  TTdbIndexFile(const TTdbIndexFile&) = delete;
  TTdbIndexFile& operator=(const TTdbIndexFile&) = delete;

  void SetName(const std::u16string& name);
  const std::u16string& Name() const { return FName; }
  const std::string& FileName() const { return FStorage->Name(); }
  void SetOnError(TErrorHandler onError) { FOnError = std::move(onError); }
  // The item comparison: IndexLess with the relation's options (see PlainIndexLess).
  void SetCompareFunction(TCompareFunction compare);
  // Compiles the expression of a calculated definition read from a file; without one the
  // definition keeps its text in FSource only (and binding it is error 13).
  void SetCalculationFactory(ITdbCalculationFactory* factory) { FCalculationFactory = factory; }

  // IndexLess without options. REQUIRES: the definition is bound.
  static TCompareFunction PlainIndexLess();

  // Takes the definition; -61 when it has more levels than the version allows.
  int16_t SetIndexDefinition(std::unique_ptr<TTdbSortDef> definition);
  const TTdbSortDef* IndexDef() const { return FIndexDef.get(); }
  TTdbSortDef* IndexDef() { return FIndexDef.get(); }

  // Creates the file (storage name set by the owner) for the definition; -4 on failure, -11
  // when the definition's items are longer than its tree can hold (a variable-length index
  // at level 6 takes items up to TTdbBPlusTree::kMaxEntrySize bytes).
  int16_t NewStorage(int16_t version, int32_t pageSize);
  // -37 for a missing or inaccessible file, -28 for an unreadable header or definition; both
  // mark the index lost.
  int16_t Open(bool readOnly, bool exclusive);
  // The definition page 0 of a file that cannot be opened still holds, for a table of level
  // `tableLevel`: the signature tells where the block lies, or where it is unreadable each place
  // a file of that level can have it is tried. A calculated one is compiled; `fits` (binding it
  // to the table) decides between readings. Null when no reading fits or page 0 cannot be read.
  // REQUIRES: the file is not open.
  std::unique_ptr<TTdbSortDef> ReadDamagedDefinition(int16_t tableLevel,
                                                     const std::function<bool(TTdbSortDef&)>& fits);
  // Flushes first when update is set; -10 on failure.
  int16_t Close(bool update);
  int16_t Flush();
  void Undo();
  void Update();
  void UpdateDir();

  // Item operations. Items are FSize bytes (record number + key); itemSize: the bytes the
  // item really uses (a B+ tree stores only those).
  int16_t Add_Index(const uint8_t* item, int32_t itemSize);
  int16_t Loesche_Index(const uint8_t* key);
  int16_t Suche_Index(uint8_t* key);
  int16_t Erster_Index(uint8_t* key);
  int16_t Letzter_Index(uint8_t* key);
  int16_t Naechster_Index(uint8_t* key);
  int16_t Vorheriger_Index(uint8_t* key);
  int16_t Clear_Index();
  // Inserts `count` items from the source in sorted batches, raising the item count with each
  // (after a failure it counts the items in the tree). A batch meeting an empty tree builds it
  // bottom-up (TTdbTreeBase::Build), later ones are inserted item by item; equal items are
  // stored once. progress gets (0, count), every 1000 items, and (count, count).
  int16_t BulkInsert(int64_t count, const TGetIndexItem& getIndexItem, const TProgress& progress,
                     int64_t batchKeyBytes = kBulkBatchKeyBytes);

  int32_t GetItemCount();
  // The tree's position of an item (1 + the items smaller than it, TTdbTreeBase::
  // CalcItemSequenceNo); -91 when the tree cannot be read.
  int64_t ItemSequenceNo(const uint8_t* item);
  int32_t GetIndSize() const { return FIndexDef ? FIndexDef->FSize : 0; }
  bool GetUnique() const { return FIndexDef && FIndexDef->IsUnique; }
  bool GetMustBeUnique() const { return GetUnique() || FIsPrimary; }
  void SetPrimary();
  void SetUnique(bool unique);
  bool GetIsPrimary() const { return FIsPrimary; }
  TTdbIndexKind Kind() const { return FKind; }
  bool GetIsAutomatic() const { return IsAutomaticIndex(FKind); }
  bool GetCalculated() const { return IsOpen && FIndexDef && FIndexDef->IsCalculated; }
  int16_t Version() const { return FVersion; }

  // Scratch item i (0..4) of FSize bytes, made on first use and freed on close.
  uint8_t* GetWorkInfo(int index);
  std::vector<uint8_t> CreateLongIndexInfo() const;
  // name without a ".ind" or ".tdbi" extension is the index name.
  bool IsSameName(const std::u16string& name) const;
  // The B-tree page size for the definition's item size and a capacity.
  int32_t CalcPageSizeForCapacity(int64_t capacity) const;

  TTdbTreeBase* BTree() { return FTree.get(); }
  // Counts items in key order and pairs out of order (-91 when the tree is unreadable).
  int16_t Check(int64_t& itemCount, int64_t& wrongSortCount);

  bool IsOpen = false;
  bool IsLost = false;

 private:
  bool UsesBPlusTree(int16_t version) const;
  std::unique_ptr<TTdbTreeBase> MakeTree(bool bPlus, int16_t version);
  int32_t DefinitionOffset() const;
  void WriteItemCount(int32_t count);
  void ReadDefinition();
  void CompileCalculation(TTdbSortDef& definition) const;
  // The comparison every tree and build step goes through: a plain function is called
  // directly, without the std::function around it.
  bool ItemLess(const uint8_t* x, const uint8_t* y) const {
    return FPlainCompare ? FPlainCompare(*FIndexDef, x, y) : FCompareFunction(*FIndexDef, x, y);
  }
  ETdbEngine Error(int code) const;
  int16_t Fail(const ETdbEngine& error);
  // Runs an operation, turning every failure into engine error `code` (tree capacity: 171).
  template <class TOperation>
  int16_t Guard(int code, TOperation&& operation);

  TTdbIndexKind FKind = TTdbIndexKind::tikUnknown;
  int16_t FVersion;
  std::unique_ptr<TTdbSortDef> FIndexDef;
  std::array<std::vector<uint8_t>, 5> FWorkInfos;
  int32_t FItemCountOffset = 0;
  std::u16string FName;
  TTdbClientStorage* FStorage;
  bool FReadOnly = false;
  bool FExclusive = false;
  TErrorHandler FOnError;
  TCompareFunction FCompareFunction;
  using TPlainCompare = bool (*)(const TTdbSortDef& definition, const uint8_t* x, const uint8_t* y);
  TPlainCompare FPlainCompare = nullptr;  // the function FCompareFunction holds, when it is a plain one
  ITdbCalculationFactory* FCalculationFactory = nullptr;
  bool FIsPrimary = false;
  std::unique_ptr<TTdbTreeBase> FTree;
  std::vector<uint8_t> FFound;
};

}  // namespace tdb
