/*
 * Wraps a TdwOSFileSystem, forwarding each call while counting transfers and applying armed
 * faults. Planned errors count down per call in Due and fire once, while short transfers, the disk
 * budget and refused locks stay in force until Heal. Heal leaves the counters as they are. Only
 * write, disk-full and sync faults set Struck.
 */
#include "FaultFileSystem.h"

#include <unistd.h>

#include <algorithm>

namespace tdb::test {

TFaultFileSystem::TFaultFileSystem(const std::string& baseDirectory) {
  FInner.SetBaseDirectory(baseDirectory);
}

void TFaultFileSystem::FailRead(int n, int error) { FReadFault = TPlannedFault{n, error}; }

void TFaultFileSystem::FailWrite(int n, int error) { FWriteFault = TPlannedFault{n, error}; }

void TFaultFileSystem::FailSync(int n, int error) {
  const std::lock_guard lock(FSyncLock);
  FSyncFault = TPlannedFault{n, error};
}

void TFaultFileSystem::Heal() {
  FReadFault.reset();
  FWriteFault.reset();
  {
    const std::lock_guard lock(FSyncLock);
    FSyncFault.reset();
  }
  FEndAfterWrite.reset();
  FStruck = false;
  FShortLimit = 0;
  FLockAnswer.reset();
  FDiskBudget.reset();
}

// Each call takes one from Remaining and fires when it reaches zero, then disarms. FailWrite(2)
// lets the next write through (2 to 1) and fails the one after; an n of 1 or less fails the next
// call.
std::optional<int> TFaultFileSystem::Due(std::optional<TPlannedFault>& fault) {
  if (!fault || --fault->Remaining > 0) return std::nullopt;
  const int error = fault->Error;
  fault.reset();
  return error;
}

// Copies the wrapper's exclusive-open setting to the inner system before every open.
int32_t TFaultFileSystem::OpenFile(const std::string& filePath, uint32_t mode) {
  FInner.SetPhysicallyExclusive(PhysicallyExclusive());
  return FInner.OpenFile(filePath, mode);
}

int32_t TFaultFileSystem::FileRead(int32_t handle, int64_t pos, void* data, int32_t count) {
  ++FReadCount;
  if (const std::optional<int> error = Due(FReadFault)) {
    FInner.SetLastError(*error);
    return -1;
  }
  if (FShortLimit > 0) count = std::min(count, FShortLimit);
  return FInner.FileRead(handle, pos, data, count);
}

int32_t TFaultFileSystem::FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) {
  ++FWriteCount;
  if (const std::optional<int> error = Due(FWriteFault)) {
    FStruck = true;
    FInner.SetLastError(*error);
    return -1;
  }
  if (FShortLimit > 0) count = std::min(count, FShortLimit);
  // With a budget of 8192 and a write of 10000, the first 8192 bytes are stored, the budget drops
  // to 0 and the call fails with ENOSPC.
  if (FDiskBudget && count > *FDiskBudget) {
    const auto fits = static_cast<int32_t>(*FDiskBudget);
    if (fits > 0) FInner.FileWrite(handle, pos, data, fits);
    FDiskBudget = 0;
    FStruck = true;
    FInner.SetLastError(ENOSPC);
    return -1;
  }
  const int32_t written = FInner.FileWrite(handle, pos, data, count);
  if (FDiskBudget && written > 0) *FDiskBudget -= written;
  // Counted only for writes that reached the disk, so the planned write is stored before the
  // process ends.
  if (const std::optional<int> status = Due(FEndAfterWrite)) _exit(*status);
  return written;
}

bool TFaultFileSystem::FlushFile(int32_t handle) {
  ++FFlushCount;
  // Only the plan is locked; the real flush runs outside the lock.
  std::unique_lock lock(FSyncLock);
  const std::optional<int> error = Due(FSyncFault);
  lock.unlock();
  if (error) {
    FStruck = true;
    FInner.SetLastError(*error);
    return false;
  }
  return FInner.FlushFile(handle);
}

int TFaultFileSystem::LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) {
  if (FLockAnswer) {
    FInner.SetLastError(*FLockAnswer == 0 ? kErrorLockViolation : kErrorNoLockingSupport);
    return *FLockAnswer;
  }
  return FInner.LockFile(handle, startPos, endPos, writeLock);
}

}  // namespace tdb::test
