// Fuzz target: arbitrary bytes as a memo file and as a blob file. Opening always succeeds (a
// bad header opens the file as damaged); values named by numbers taken from the input read
// back or answer the file's damage error; the table check ends and the repair leaves a file
// whose check is clean and which takes new values that read back - never a crash, a hang, a
// huge allocation or a read outside the file.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FuzzScratchFile.h"
#include "TdbBlobFile.h"
#include "TdbClientStorage.h"
#include "TdbMemoFile.h"
#include "TdbPageManager.h"
#include "dwMemory.h"
#include "dwOSFileSystem.h"

namespace {

using vilkora::fuzz::Check;

// First blocks named by the input: its 32-bit numbers after the header, some as they are and
// some brought into the file's block range.
std::vector<int32_t> NamedValues(const uint8_t* data, size_t size, int32_t lastBlock) {
  std::vector<int32_t> values;
  for (size_t at = 12; at + 4 <= size && values.size() < 24; at += 4) {
    const int32_t raw = tdb::TdwMemory::ReadInt32(data, at);
    values.push_back(at % 8 == 0 ? raw : static_cast<int32_t>(static_cast<uint32_t>(raw) % (uint32_t(lastBlock) + 2)));
  }
  return values;
}

void Exercise(tdb::TTdbBlockedBinaryFile& file, int damageError, const uint8_t* data, size_t size,
              const std::function<void(int32_t)>& readMore) {
  const std::vector<int32_t> values = NamedValues(data, size, file.LastBlock());
  for (int32_t value : values) {
    std::string read;
    const int16_t rc = file.ReadString(value, read);
    Check(rc == 0 || rc == -damageError);
    readMore(value);
  }
  const tdb::TTdbBlockCheck check = file.Check(values);
  std::vector<int32_t> sound;
  for (int32_t value : values)
    if (std::find(check.BrokenValues.begin(), check.BrokenValues.end(), value) == check.BrokenValues.end())
      sound.push_back(value);
  if (file.CreateBlockList(sound) != 0) {
    Check(file.Empty() == 0);
    sound.clear();
  }
  Check(!file.Damaged());
  Check(file.Check(sound).Findings.empty());
  // New values on the mended file: written, read back, one rewritten.
  const std::string value(data, data + std::min<size_t>(size, 3000));
  int32_t first = file.WriteString(0, value);
  Check(first >= 0);
  std::string read;
  Check(file.ReadString(first, read) == 0);
  first = file.WriteString(first, value.substr(0, value.size() / 2));
  Check(first >= 0);
  if (first != 0) sound.push_back(first);
  Check(file.Check(sound).Findings.empty());
}

// Opens the input as a file of class TFile named `name` and exercises it.
template <class TFile>
void Run(const char* name, int damageError, const uint8_t* data, size_t size,
         const std::function<std::function<void(int32_t)>(TFile&)>& moreReads) {
  static tdb::TdwOSFileSystem fileSystem;
  const std::string path = vilkora::fuzz::WriteScratchFile(name, data, size);
  tdb::TTdbClientStorage storage(tdb::TTdbPageManager::Instance(), fileSystem, vilkora::fuzz::kFuzzClient);
  storage.SetName(path);
  TFile file(storage, 6, nullptr);
  Check(file.Open(false, false) == 0);
  Exercise(file, damageError, data, size, moreReads(file));
  file.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run<tdb::TTdbMemoFile>("F.tdbm", 112, data, size, [data](tdb::TTdbMemoFile& memo) {
    return [&memo, data](int32_t value) {
      const int32_t length = memo.CalcMemoLength(value);
      Check(length >= 0 || length == -112);
      std::string text;
      const int16_t rc = memo.ReadMemo(value, text, data[0], data[0] & 1);
      Check((rc == 0 && text.size() <= data[0]) || rc == -112);
    };
  });
  Run<tdb::TTdbBlobFile>("F.tdbb", 113, data, size, [](tdb::TTdbBlobFile& blob) {
    return [&blob](int32_t value) {
      const int32_t length = blob.CalcBlobLength(value);
      Check(length >= 0 || length == -113);
      const int32_t type = blob.ReadBlobType(value);
      Check((type >= 0 && type <= 0xFFFF) || type == -113);
      std::u16string text;
      const int16_t rc = blob.ReadWideString(value, text);
      Check(rc == 0 || (rc == -113 && text == u"Error in Blob"));
    };
  });
  return 0;
}
