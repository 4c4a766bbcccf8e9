/*
 * Holds the parts shared by both tree kinds: the separator store of a bottom-up build level, the
 * corruption checks built on the item comparison, and access to page 0. The header page site is
 * made with the tree and loaded again on each HeaderPage call; Undo, Update and Close unload it.
 */
#include "TdbTreeBase.h"

namespace tdb {

void TTdbBuildLevel::AddKey(const uint8_t* key, int32_t size) {
  // Keys are packed back to back and FEnds records each end offset: keys of 3 and 5 bytes give
  // FEnds {3, 8}, so Key(1) starts at 3 with KeySize 5.
  FKeys.insert(FKeys.end(), key, key + size);
  FEnds.push_back(FKeys.size());
}

void TTdbBuildLevel::DropLastKey() {
  FEnds.pop_back();
  // Truncates to the previous key's end; there must be at least one key.
  FKeys.resize(FEnds.empty() ? 0 : FEnds.back());
}

TTdbTreeBase::TTdbTreeBase(TTdbClientStorage& storage, int32_t offset, TVglFun less)
    : FStorage(&storage), FOffset(offset), Less(std::move(less)),
      FHeaderPage(storage.CreatePageSite()) {}

TTdbTreeBase::~TTdbTreeBase() = default;

void TTdbTreeBase::Corrupt(const std::string& what) {
  throw ETdbTreeError(kTreeErrorCorrupt, "Index tree is corrupt: " + what);
}

void TTdbTreeBase::CheckStep(const uint8_t* from, const uint8_t* to, bool forward) const {
  // Less is strict, so a step onto an equal item also counts as corruption.
  if (forward ? !Less(from, to) : !Less(to, from)) Corrupt("a step does not move on in key order");
}

void TTdbTreeBase::CheckFound(const uint8_t* key, const uint8_t* found) const {
  if (Less(found, key)) Corrupt("a search lands before its key");
}

TTdbStoragePageSite& TTdbTreeBase::HeaderPage() {
  // Loading on each call reloads page 0 after Undo, Update or Close unloaded it.
  FHeaderPage->LoadPage(0);
  return *FHeaderPage;
}

void TTdbTreeBase::Flush() { FStorage->Flush(); }

void TTdbTreeBase::Undo() {
  FHeaderPage->UnloadPage();
  FStorage->Undo();
}

void TTdbTreeBase::Update() {
  FHeaderPage->UnloadPage();
  FStorage->Invalidate();
}

void TTdbTreeBase::UpdateDir() { FStorage->UpdateDir(); }

void TTdbTreeBase::Close() { FHeaderPage->UnloadPage(); }

void TTdbTreeBase::ReadUserData(int32_t offset, void* data, int32_t size) {
  TTdbStoragePageSite& page = HeaderPage();
  // User data must start after the tree header and end inside page 0; reading reports corruption,
  // writing a geometry error.
  if (offset < FOffset + GetHeaderSize() || size < 0 || offset + size > page.PageSize())
    Corrupt("page 0 too small for the index definition");
  page.CopyTo(data, offset, size);
}

void TTdbTreeBase::WriteUserData(int32_t offset, const void* data, int32_t size) {
  TTdbStoragePageSite& page = HeaderPage();
  if (offset < FOffset + GetHeaderSize() || size < 0 || offset + size > page.PageSize())
    throw ETdbTreeError(kTreeErrorGeometry, "page 0 too small for the index definition");
  page.CopyFrom(data, offset, size);
}

}  // namespace tdb
