// The table check and repair of a memo or blob file (members of TTdbBlockedBinaryFile): every
// block 1..LastBlock should be on the free list or in exactly one value's chain.
#include <algorithm>
#include <set>

#include "TdbBlockedBinaryFile.h"
#include "dwMemory.h"

namespace tdb {

namespace {

constexpr int32_t kOnFreeList = -1;

std::string Num(int64_t value) { return std::to_string(value); }

std::string Owner(int32_t owner) {
  return owner == kOnFreeList ? "the free list" : "the value at block " + Num(owner);
}

}  // namespace

std::vector<int32_t> TTdbBlockedBinaryFile::ScanBlocks(const std::vector<int32_t>& firstBlocks,
                                                       TTdbBlockCheck& check) {
  std::vector<int32_t> owner(static_cast<size_t>(FLastBlock) + 1, 0);
  if (!FHeaderDamage.empty()) check.Findings.push_back(FHeaderDamage);

  // The free list: it ends past LastBlock; a block met twice is a loop.
  for (int32_t block = FNextBlock; block <= FLastBlock;) {
    if (block < 1) {
      check.Findings.push_back("The free list leads to block " + Num(block));
      break;
    }
    if (owner[static_cast<size_t>(block)] != 0) {
      check.Findings.push_back("The free list meets block " + Num(block) + " twice");
      break;
    }
    owner[static_cast<size_t>(block)] = kOnFreeList;
    ReadBlock(block, FTempBlock.data());
    block = ChainPointer(TdwMemory::ReadInt32(FTempBlock.data(), 0));
    if (block > FLastBlock + 1) check.Findings.push_back("The free list leads to block " + Num(block));
  }

  // The values: a chain that cannot be walked, or that shares a block with another value, is
  // broken; a block a value shares with the free list stays the value's.
  std::set<int32_t> broken;
  for (int32_t first : firstBlocks) {
    if (first == 0) continue;
    std::vector<int32_t> blocks;
    try {
      blocks = WalkChain(first);
    } catch (const EBlockDamage& damage) {
      check.Findings.push_back(damage.what());
      broken.insert(first);
      continue;
    }
    for (int32_t block : blocks) {
      int32_t& claim = owner[static_cast<size_t>(block)];
      if (claim == first) {
        check.Findings.push_back("The value at block " + Num(first) + " is named twice");
        broken.insert(first);
        break;
      }
      if (claim != 0) {
        check.Findings.push_back("Block " + Num(block) + " is in " + Owner(claim) + " and in the value at block " +
                                 Num(first));
        if (claim != kOnFreeList) {
          broken.insert(claim);
          broken.insert(first);
          continue;
        }
      }
      claim = first;
    }
  }

  // Blocks in no chain, reported as runs.
  for (int32_t block = 1; block <= FLastBlock; ++block) {
    if (owner[static_cast<size_t>(block)] != 0) continue;
    int32_t end = block;
    while (end < FLastBlock && owner[static_cast<size_t>(end) + 1] == 0) ++end;
    check.Findings.push_back(end == block ? "Block " + Num(block) + " is neither free nor in a value"
                                          : "Blocks " + Num(block) + " to " + Num(end) +
                                                " are neither free nor in a value");
    block = end;
  }

  check.BrokenValues.assign(broken.begin(), broken.end());
  for (int32_t& claim : owner)
    if (claim == kOnFreeList || broken.count(claim) != 0) claim = 0;
  return owner;
}

TTdbBlockCheck TTdbBlockedBinaryFile::Check(const std::vector<int32_t>& firstBlocks) {
  TTdbBlockCheck check;
  if (FUnreadable) {
    check.Findings.push_back(FHeaderDamage);
    for (int32_t first : firstBlocks)
      if (first != 0) check.BrokenValues.push_back(first);
    return check;
  }
  ScanBlocks(firstBlocks, check);
  return check;
}

int16_t TTdbBlockedBinaryFile::CreateBlockList(const std::vector<int32_t>& firstBlocks) {
  if (FUnreadable) return Fail(DamageError());
  TTdbBlockCheck check;
  const std::vector<int32_t> owner = ScanBlocks(firstBlocks, check);
  // Every block no sound value uses joins the free list, in ascending order.
  std::vector<int32_t> free;
  for (int32_t block = 1; block <= FLastBlock; ++block)
    if (owner[static_cast<size_t>(block)] == 0) free.push_back(block);
  for (size_t i = 0; i < free.size(); ++i) {
    std::fill(FWorkBlock.begin(), FWorkBlock.end(), uint8_t{0});
    TdwMemory::WriteInt32(FWorkBlock.data(), 0, i + 1 < free.size() ? free[i + 1] : FLastBlock + 1);
    WriteBlock(free[i], FWorkBlock.data());
  }
  FNextBlock = free.empty() ? FLastBlock + 1 : free.front();
  FFree.assign(static_cast<size_t>(FLastBlock) + 1, false);
  for (int32_t block : free) FFree[static_cast<size_t>(block)] = true;
  FFreeCount = static_cast<int32_t>(free.size());
  FFreeMapValid = true;
  FDamaged = false;
  FHeaderDamage.clear();
  WriteHeader();
  return 0;
}

}  // namespace tdb
