// The common base of the two trees an index file can hold: the B-tree of fixed-size items
// (TdbBTree.h) and the B+ tree of variable-length items (TdbBPlusTree.h). A tree lives in the
// pages of one client storage; page 0 holds the tree's header at GetOffset() and, after it, the
// bytes the index file keeps there (user data: the index definition and the item count).
//
// Items are index items: a 32-bit record number followed by the key bytes. The tree compares
// them only through the comparison it is given, so it knows nothing about keys.
//
// Failures: a corrupt or unreadable tree raises ETdbTreeError; the page cache's own exceptions
// (ETdbPageManager) pass through. The index file turns both into its engine errors.
//
// A tree is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TdbClientStorage.h"
#include "TdbStoragePageSite.h"

namespace tdb {

// The item comparison: true when item x sorts before item y. It must read at most the index's
// item size (record number + key size) bytes of either item, whatever the bytes say: items
// read from a damaged file reach it too.
using TVglFun = std::function<bool(const uint8_t* x, const uint8_t* y)>;

// Tree error codes (FTreeError).
constexpr int kTreeErrorNone = 0;
constexpr int kTreeErrorCorrupt = 1;    // a page or the header contradicts the tree's rules
constexpr int kTreeErrorRead = 2;       // a page cannot be read (or lies beyond the file)
constexpr int kTreeErrorWrite = 3;      // a page cannot be written
constexpr int kTreeErrorGeometry = 98;  // page size, item size or order unusable
constexpr int kTreeErrorCapacity = 171; // no page number left

class ETdbTreeError : public std::runtime_error {
 public:
  ETdbTreeError(int code, const std::string& message) : std::runtime_error(message), FCode(code) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

// One level of a tree built bottom-up, left to right: its pages and, between page k and page
// k + 1, separator k (the bytes the level above stores for it), kept one after another.
class TTdbBuildLevel {
 public:
  std::vector<int32_t> Pages;

  size_t KeyCount() const { return FEnds.size(); }
  const uint8_t* Key(size_t k) const { return FKeys.data() + (k == 0 ? 0 : FEnds[k - 1]); }
  int32_t KeySize(size_t k) const { return static_cast<int32_t>(FEnds[k] - (k == 0 ? 0 : FEnds[k - 1])); }
  void AddKey(const uint8_t* key, int32_t size);
  void DropLastKey();

 private:
  std::vector<uint8_t> FKeys;
  std::vector<size_t> FEnds;
};

class TTdbTreeBase {
 public:
  // The items of a bottom-up build, one a call, in strictly ascending order: false when none
  // is left. The item stays valid until the next call.
  using TItemSource = std::function<bool(const uint8_t*& item, int32_t& itemSize)>;

  TTdbTreeBase(TTdbClientStorage& storage, int32_t offset, TVglFun less);
  virtual ~TTdbTreeBase();
  TTdbTreeBase(const TTdbTreeBase&) = delete;
  TTdbTreeBase& operator=(const TTdbTreeBase&) = delete;

  virtual uint16_t GetVersion() const = 0;
  virtual int32_t GetHeight() = 0;
  // B-tree: an upper bound of the item count; B+ tree: its operation counter.
  virtual int64_t GetItemCount() = 0;
  int32_t GetOffset() const { return FOffset; }
  virtual int32_t GetHeaderSize() const = 0;
  int64_t GetSize() const { return FStorage->Size(); }
  virtual int32_t GetPageSize() const = 0;
  virtual int32_t CalcCapacity() const = 0;
  // A tree of the same kind and settings on another storage, not yet made or opened.
  virtual std::unique_ptr<TTdbTreeBase> Clone(TTdbClientStorage& storage) const = 0;

  // Writes an empty tree into page 0 of the (new) storage, switching it to pageSize.
  virtual void New(int32_t pageSize) = 0;
  // Reads the header from page 0 and switches the storage to the tree's page size.
  virtual void Open() = 0;
  virtual void Preload() = 0;
  void Flush();
  // Drops changes not yet flushed (rollback).
  virtual void Undo();
  // Another session changed the file: forget cached pages and the path.
  virtual void Update();
  void UpdateDir();
  virtual void Close();

  // Counts the items in key order and the neighbouring pairs that are not ascending.
  virtual void Check(int64_t& itemCount, int64_t& wrongSortCount) = 0;

  // Result codes: 0 found (the item copied out, at most the given size), 1 nothing there,
  // -1 as each tree states.
  virtual int FindFirst(uint8_t* item, int32_t maxSize) = 0;
  virtual int FindLast(uint8_t* item, int32_t maxSize) = 0;
  virtual int FindNext(const uint8_t* item, uint8_t* succItem, int32_t succSize) = 0;
  virtual int FindPrev(const uint8_t* item, uint8_t* prevItem, int32_t prevSize) = 0;
  virtual int Find(const uint8_t* item, uint8_t* foundItem, int32_t foundSize) = 0;
  // Position from 1 of the first item not smaller than key; 0 for an empty tree. An estimate
  // where SequenceNoIsExact() says so.
  virtual int64_t CalcItemSequenceNo(const uint8_t* key) = 0;
  virtual bool SequenceNoIsExact() = 0;

  virtual void Insert(const uint8_t* item, int32_t itemSize) = 0;
  // Builds an empty tree (height 0) bottom-up from the source: pages filled left to right,
  // then each level above; `placed` counts the items in the tree. After a failure (of the
  // source or of a page) the tree holds, whole and in order, the first `placed` items, or,
  // when even that cannot be finished, none; the failure passes on.
  virtual void Build(const TItemSource& next, int64_t& placed) = 0;
  virtual bool Delete(const uint8_t* item) = 0;
  virtual void Clear() = 0;

  // Bytes of page 0 at an absolute offset (after the header): the index file's own fields.
  void ReadUserData(int32_t offset, void* data, int32_t size);
  void WriteUserData(int32_t offset, const void* data, int32_t size);

  TTdbClientStorage& Storage() const { return *FStorage; }

 protected:
  [[noreturn]] static void Corrupt(const std::string& what);
  TTdbStoragePageSite& HeaderPage();  // page 0, loaded
  // A step of FindNext (forward) or FindPrev must land strictly past the item it started from:
  // every step searches from the root again, and on a damaged page that search can answer an
  // item at or behind the start, so that a walk would never end. Such a step is corruption.
  // Each step moving on in a strict weak order, a walk meets every stored item at most once.
  void CheckStep(const uint8_t* from, const uint8_t* to, bool forward) const;
  // Find must land at or after its key: a walk whose item left the index goes on from there, so
  // an answer behind the key would lead it back over items already passed.
  void CheckFound(const uint8_t* key, const uint8_t* found) const;
  // A bottom-up build: `fill` places the items, `finish` makes the levels above and the header.
  // After a failure of either, the items placed are finished, or the tree is cleared when that
  // fails too (placed 0), and the failure passes on.
  template <class TFill, class TFinish>
  void RunBuild(TFill&& fill, TFinish&& finish, int64_t& placed) {
    const auto finishOrClear = [&] {
      try {
        finish();
      } catch (...) {
        placed = 0;
        Clear();
        throw;
      }
    };
    try {
      fill();
    } catch (...) {
      try {
        finishOrClear();
      } catch (...) {
      }
      throw;
    }
    finishOrClear();
  }

  TTdbClientStorage* FStorage;
  int32_t FOffset;
  TVglFun Less;
  std::unique_ptr<TTdbStoragePageSite> FHeaderPage;
};

}  // namespace tdb
