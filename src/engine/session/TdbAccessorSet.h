// TTdbAccessorSet: accessors grouped by relation slot, one per slot 1..254. The catalogue's
// own set (the default set) owns the "Session_Default" accessor of every open relation; the
// sets of conditions refer to accessors owned elsewhere: one given accessor, the others taken
// from the catalogue's set. A set also keeps the order in which a condition visits its
// relations and the relation it is primarily about.
//
// Used by the session's thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "TdbAccessor.h"

namespace tdb {

class TTdbCatalog;

class TTdbAccessorSet {
 public:
  TTdbAccessorSet(TTdbCatalog& catalog, bool isDefault);
  // A set around one accessor; the other relations get the catalogue's accessors.
  static std::unique_ptr<TTdbAccessorSet> CreateWithAccessor(TTdbCatalog& catalog, TTdbAccessor& accessor);
  ~TTdbAccessorSet();
  TTdbAccessorSet(const TTdbAccessorSet&) = delete;
  TTdbAccessorSet& operator=(const TTdbAccessorSet&) = delete;

  bool IsDefault() const { return FDefault; }
  // The default set takes ownership; REQUIRES: IsDefault().
  void AddAccessor(std::unique_ptr<TTdbAccessor> accessor);
  // Stored at its relation's slot, not owned; REQUIRES: !IsDefault().
  void AddAccessor(TTdbAccessor& accessor);
  // Frees an owned accessor, forgets any other.
  void DeleteAccessor(TTdbRltnIdx rltnIdx);
  TTdbAccessor* GetAccessor(TTdbRltnIdx rltnIdx) const;
  // The accessor of the index-th relation of the visiting order.
  TTdbAccessor* GetAccessorAt(int index) const;
  int AccessorCount() const { return FAccessorCount; }
  void Clear();
  // Drops every reference (nothing is freed); REQUIRES: !IsDefault().
  void ForgetAll();
  // Fills the empty slots with the catalogue's accessors of the open relations.
  void Populate();
  void SetOrder(std::vector<TTdbRltnIdx> order) { FRltnIdxVector = std::move(order); }
  const std::vector<TTdbRltnIdx>& Order() const { return FRltnIdxVector; }
  void SetPrimaryRltnIdx(TTdbRltnIdx rltnIdx) { FPrimaryRltnIdx = rltnIdx; }
  TTdbRltnIdx PrimaryRltnIdx() const { return FPrimaryRltnIdx; }
  // Finds a column by name: in the primary relation first, then (deepSearch) in the other
  // relations in visiting order. False when no relation of the set has it.
  bool FindField(const std::u16string& fieldName, bool deepSearch, bool caseSensitive, TTdbRltnIdx& rltnIdx,
                 int& fieldNo) const;

 private:
  TTdbCatalog& FCatalog;
  const bool FDefault;
  std::array<TTdbAccessor*, kMaxRltnIdx + 1> FAccessors{};
  std::array<std::unique_ptr<TTdbAccessor>, kMaxRltnIdx + 1> FOwned;
  std::vector<TTdbRltnIdx> FRltnIdxVector;
  int FAccessorCount = 0;
  TTdbRltnIdx FPrimaryRltnIdx = 0;
};

}  // namespace tdb
