/*
 * Converts the lock file's packed little-endian header and entries to and from their structs,
 * checks whether header counters are plausible, and picks the lock and move file names. Read and
 * Write use the offsets of the layout, so callers pass buffers of at least 30 bytes for a header
 * and 56 for an entry.
 */
#include "TdbLockFileLayout.h"

#include <algorithm>

#include "dwMemory.h"

namespace tdb {

void TTdbTableLockData::Read(const uint8_t* bytes) {
  Tag = TdwMemory::ReadUInt32(bytes, 0);
  Version = TdwMemory::ReadInt16(bytes, 4);
  ChangeCount = TdwMemory::ReadInt64(bytes, 6);
  IndexCount = TdwMemory::ReadInt16(bytes, 14);
  ReadLocks = TdwMemory::ReadInt16(bytes, 16);
  UpgradeLocks = TdwMemory::ReadInt16(bytes, 18);
  WriteLocks = TdwMemory::ReadInt16(bytes, 20);
  LockWaiters = TdwMemory::ReadInt16(bytes, 22);
  WriteWaiters = TdwMemory::ReadInt16(bytes, 24);
  ItemCount = TdwMemory::ReadInt16(bytes, 26);
  SessionCount = TdwMemory::ReadInt16(bytes, 28);
}

void TTdbTableLockData::Write(uint8_t* bytes) const {
  TdwMemory::WriteUInt32(bytes, 0, Tag);
  TdwMemory::WriteInt16(bytes, 4, Version);
  TdwMemory::WriteInt64(bytes, 6, ChangeCount);
  TdwMemory::WriteInt16(bytes, 14, IndexCount);
  TdwMemory::WriteInt16(bytes, 16, ReadLocks);
  TdwMemory::WriteInt16(bytes, 18, UpgradeLocks);
  TdwMemory::WriteInt16(bytes, 20, WriteLocks);
  TdwMemory::WriteInt16(bytes, 22, LockWaiters);
  TdwMemory::WriteInt16(bytes, 24, WriteWaiters);
  TdwMemory::WriteInt16(bytes, 26, ItemCount);
  TdwMemory::WriteInt16(bytes, 28, SessionCount);
}

bool TTdbTableLockData::IsPlausible() const {
  // Each count must lie in 0..ItemCount. For example, ItemCount 3 with SessionCount 4 fails.
  const auto within = [this](int16_t count) { return count >= 0 && count <= ItemCount; };
  return ItemCount >= 0 && within(SessionCount) && within(ReadLocks) && within(LockWaiters) &&
         within(WriteWaiters) && UpgradeLocks >= 0 && UpgradeLocks <= 1 && WriteLocks >= 0 &&
         WriteLocks <= 1;
}

void TTdbSessionLockData::Read(const uint8_t* bytes) {
  Id = TdwMemory::ReadInt64(bytes, 0);
  // Capping the length byte at 40 keeps the name within bytes 9..48, so a damaged length never
  // pulls TableLock at byte 49 into the name.
  const size_t length = std::min<size_t>(bytes[8], kLockNameLength);
  Name.assign(reinterpret_cast<const char*>(bytes + 9), length);
  TableLock = bytes[49];
  DesiredLock = bytes[50];
  EditRecNo = TdwMemory::ReadInt32(bytes, 51);
  VitalSign = bytes[55];
}

void TTdbSessionLockData::Write(uint8_t* bytes) const {
  // The zero fill leaves the name bytes past its length at zero, so two writes of the same entry
  // give the same bytes.
  std::fill(bytes, bytes + kLockEntrySize, uint8_t{0});
  TdwMemory::WriteInt64(bytes, 0, Id);
  const size_t length = std::min(Name.size(), kLockNameLength);
  bytes[8] = static_cast<uint8_t>(length);
  std::copy_n(Name.begin(), length, bytes + 9);
  bytes[49] = TableLock;
  bytes[50] = DesiredLock;
  TdwMemory::WriteInt32(bytes, 51, EditRecNo);
  bytes[55] = VitalSign;
}

TTdbLockFileNames LockFileNamesOf(const std::string& baseFileName, int tableLevel, bool isRelTable) {
  // Level is tested first, so a level-6-or-higher link table gets .tdbl/.tdbv, not .rnt/.rmv.
  if (tableLevel >= 6) return {baseFileName + ".tdbl", baseFileName + ".tdbv"};
  if (isRelTable) return {baseFileName + ".rnt", baseFileName + ".rmv"};
  return {baseFileName + ".net", baseFileName + ".mov"};
}

}  // namespace tdb
