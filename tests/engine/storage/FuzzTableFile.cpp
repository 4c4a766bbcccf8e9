// Fuzz target: arbitrary bytes as a table file. Opening must end in the file's data or one of
// the errors of a bad table file (2, 38, 124, 134, 138) with a message free of control
// characters, and reading every record of a file that opened must either succeed or fail with
// error 2 - never crash, hang or read outside a buffer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TdbClientStorage.h"
#include "TdbError.h"
#include "TdbHeapDataFile.h"
#include "TdbPageManager.h"
#include "dwOSFileSystem.h"
#include "FuzzScratchFile.h"

using vilkora::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tdb::TdwOSFileSystem fileSystem;
  const std::string path = vilkora::fuzz::WriteScratchFile("F.tdbt", data, size);
  for (const std::u16string key : {u"", u"k", u"pw;42"}) {
    auto storage = std::make_unique<tdb::TTdbClientStorage>(tdb::TTdbPageManager::Instance(), fileSystem, vilkora::fuzz::kFuzzClient, nullptr);
    storage->SetName(path);
    tdb::TTdbHeapDataFile file(std::move(storage));
    tdb::TTdbTableSchema schema;
    try {
      file.Open(true, false, key, schema);
    } catch (const tdb::ETdbEngine& e) {
      const int code = e.Code();
      Check(code == 2 || code == 38 || code == 124 || code == 134 || code == 138);
      const char* message = e.what();
      Check(std::none_of(message, message + std::strlen(message), [](char c) { return c > 0 && c < 0x20; }));
      continue;
    }
    Check(file.RecordSize() == schema.Columns.RecordSize());
    std::vector<uint8_t> record(static_cast<size_t>(file.RecordSize()));
    for (int32_t recNo = file.GetFirstRecordNo(); recNo > 0; recNo = file.GetNextRecordNo(recNo)) {
      try {
        file.ReadRecord(recNo, record.data());
      } catch (const tdb::ETdbEngine& e) {
        Check(e.Code() == 2);
        break;
      }
    }
    file.Close();
  }
  std::remove(path.c_str());
  return 0;
}
