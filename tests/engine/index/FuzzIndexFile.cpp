// Fuzz target: arbitrary bytes as an index file. Opening ends in an open index or error 28;
// an open index is walked forwards and backwards to its end, searched, checked and changed,
// and every operation answers a result code (errors 90, 91 or 171 for a damaged tree) - never
// a crash, a hang or a read outside a page.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TdbClientStorage.h"
#include "TdbIndexFile.h"
#include "TdbPageManager.h"
#include "dwOSFileSystem.h"
#include "FuzzScratchFile.h"

namespace {

using vilkora::fuzz::Check;

bool IsResult(int16_t rc, std::initializer_list<int16_t> allowed) {
  for (int16_t a : allowed)
    if (rc == a) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tdb::TdwOSFileSystem fileSystem;
  const std::string path = vilkora::fuzz::WriteScratchFile("F!Idx.tdbi", data, size);
  tdb::TTdbClientStorage storage(tdb::TTdbPageManager::Instance(), fileSystem, vilkora::fuzz::kFuzzClient);
  storage.SetName(path);
  tdb::TTdbIndexFile index(6, storage);
  index.SetName(u"Idx");
  const int16_t opened = index.Open(false, false);
  Check(IsResult(opened, {0, -28}));
  if (opened != 0) return 0;
  const int32_t itemSize = index.GetIndSize();
  Check(itemSize >= 5);
  // Items compare as their bytes; the comparison reads exactly the item size, as IndexLess may.
  index.SetCompareFunction([itemSize](const tdb::TTdbSortDef&, const uint8_t* x, const uint8_t* y) {
    return std::memcmp(x, y, static_cast<size_t>(itemSize)) < 0;
  });
  const std::initializer_list<int16_t> reads = {0, 1, -1, -91, -171};
  const std::initializer_list<int16_t> writes = {0, -90, -171};
  std::vector<uint8_t> item(static_cast<size_t>(itemSize));
  // Every step of a walk moves on in key order or is an error, so a walk meets each stored
  // entry at most once and takes fewer steps than the file has bytes; a longer walk is a hang.
  const int64_t maxSteps = storage.Size();
  auto walk = [&](int16_t rc, auto step) {
    for (int64_t steps = 0; rc == 0; rc = step()) Check(++steps <= maxSteps);
    return rc;
  };
  Check(IsResult(walk(index.Erster_Index(item.data()), [&] { return index.Naechster_Index(item.data()); }),
                 reads));
  Check(IsResult(walk(index.Letzter_Index(item.data()), [&] { return index.Vorheriger_Index(item.data()); }),
                 reads));
  int64_t count = 0;
  int64_t wrong = 0;
  Check(IsResult(index.Check(count, wrong), {0, -91}));
  try {
    index.BTree()->CalcItemSequenceNo(item.data());
  } catch (const std::exception&) {
    // A damaged tree may raise; the relation reports it as a read error.
  }
  // Items made from the input's bytes: searched, added and deleted on the damaged tree.
  for (size_t at = 0; at + 8 <= size && at < 64 * 8; at += 8) {
    std::fill(item.begin(), item.end(), 0);
    std::memcpy(item.data(), data + at, std::min<size_t>(8, item.size()));
    Check(IsResult(index.Suche_Index(item.data()), reads));
    const int32_t used = 4 + (data[at] % (itemSize - 4 + 1));
    if (data[at + 1] & 1) {
      Check(IsResult(index.Add_Index(item.data(), std::max(used, 5)), writes));
    } else {
      Check(IsResult(index.Loesche_Index(item.data()), writes));
    }
  }
  index.Close(false);
  return 0;
}
