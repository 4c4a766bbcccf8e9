/*
 * Keeps one accessor pointer per relation slot in FAccessors, with FOwned holding ownership only
 * in the default set. FRltnIdxVector keeps the visiting order and FAccessorCount the number of
 * filled slots, and adding and deleting keep all three in step. CreateWithAccessor adds the given
 * accessor and makes its relation primary before calling Populate; Populate skips filled slots, so
 * the given accessor is kept. FindField searches the primary relation before the rest of the
 * order.
 */
#include "TdbAccessorSet.h"

#include <cassert>

#include "TdbCatalog.h"

namespace tdb {

TTdbAccessorSet::TTdbAccessorSet(TTdbCatalog& catalog, bool isDefault) : FCatalog(catalog), FDefault(isDefault) {}

std::unique_ptr<TTdbAccessorSet> TTdbAccessorSet::CreateWithAccessor(TTdbCatalog& catalog, TTdbAccessor& accessor) {
  auto set = std::make_unique<TTdbAccessorSet>(catalog, false);
  set->AddAccessor(accessor);
  set->SetPrimaryRltnIdx(accessor.RltnIdx());
  set->Populate();
  return set;
}

TTdbAccessorSet::~TTdbAccessorSet() { Clear(); }

void TTdbAccessorSet::AddAccessor(std::unique_ptr<TTdbAccessor> accessor) {
  assert(FDefault);
  const TTdbRltnIdx rltnIdx = accessor->RltnIdx();
  // A replaced accessor is deleted first so the count and order stay right, and the primary index
  // is cleared if it was primary. The new accessor goes to the end of the order.
  DeleteAccessor(rltnIdx);
  // The raw pointer is taken before ownership moves, since get() on the moved-from pointer would
  // be null.
  FAccessors[rltnIdx] = accessor.get();
  FOwned[rltnIdx] = std::move(accessor);
  ++FAccessorCount;
  FRltnIdxVector.push_back(rltnIdx);
}

void TTdbAccessorSet::AddAccessor(TTdbAccessor& accessor) {
  assert(!FDefault);
  const TTdbRltnIdx rltnIdx = accessor.RltnIdx();
  DeleteAccessor(rltnIdx);
  FAccessors[rltnIdx] = &accessor;
  ++FAccessorCount;
  FRltnIdxVector.push_back(rltnIdx);
}

void TTdbAccessorSet::DeleteAccessor(TTdbRltnIdx rltnIdx) {
  // Empty or out-of-range slots are ignored, which lets Clear walk every slot.
  if (rltnIdx < 1 || rltnIdx > kMaxRltnIdx || !FAccessors[rltnIdx]) return;
  FAccessors[rltnIdx] = nullptr;
  FOwned[rltnIdx].reset();
  --FAccessorCount;
  std::erase(FRltnIdxVector, rltnIdx);
  if (FPrimaryRltnIdx == rltnIdx) FPrimaryRltnIdx = 0;
}

TTdbAccessor* TTdbAccessorSet::GetAccessor(TTdbRltnIdx rltnIdx) const {
  return rltnIdx >= 1 && rltnIdx <= kMaxRltnIdx ? FAccessors[rltnIdx] : nullptr;
}

TTdbAccessor* TTdbAccessorSet::GetAccessorAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= FRltnIdxVector.size()) return nullptr;
  return GetAccessor(FRltnIdxVector[static_cast<size_t>(index)]);
}

void TTdbAccessorSet::Clear() {
  for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) DeleteAccessor(rltnIdx);
  FRltnIdxVector.clear();
  FPrimaryRltnIdx = 0;
}

void TTdbAccessorSet::ForgetAll() {
  assert(!FDefault);
  // FOwned is not touched, which is why only a non-default set may drop its references this way.
  FAccessors.fill(nullptr);
  FAccessorCount = 0;
  FRltnIdxVector.clear();
  FPrimaryRltnIdx = 0;
}

void TTdbAccessorSet::Populate() {
  const TTdbAccessorSet& catalogSet = FCatalog.AccessorSet();
  if (&catalogSet == this) return;
  for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
    if (FAccessors[rltnIdx]) continue;
    if (TTdbAccessor* accessor = catalogSet.GetAccessor(rltnIdx)) AddAccessor(*accessor);
  }
}

bool TTdbAccessorSet::FindField(const std::u16string& fieldName, bool deepSearch, bool caseSensitive,
                                TTdbRltnIdx& rltnIdx, int& fieldNo) const {
  // A result of 0 from FindColumn means no such column.
  const auto search = [&](TTdbRltnIdx candidate) {
    const TTdbAccessor* accessor = GetAccessor(candidate);
    if (!accessor) return false;
    const int found = accessor->Relation().FindColumn(fieldName, caseSensitive);
    if (found == 0) return false;
    rltnIdx = candidate;
    fieldNo = found;
    return true;
  };
  if (FPrimaryRltnIdx != 0 && search(FPrimaryRltnIdx)) return true;
  // With no primary relation, every relation in the order is searched whatever deepSearch says.
  // With a primary one, a false deepSearch stops after it.
  if (FPrimaryRltnIdx != 0 && !deepSearch) return false;
  for (const TTdbRltnIdx candidate : FRltnIdxVector)
    if (candidate != FPrimaryRltnIdx && search(candidate)) return true;
  return false;
}

}  // namespace tdb
