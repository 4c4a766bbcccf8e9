// Local session: renaming a table, every file of it, while no session uses it.
#include "TdbLocSess.h"
#include "TdbTableFiles.h"
#include "TdbText.h"

namespace tdb {

namespace {

constexpr int kFileNotFound = 37;
constexpr int kTableNameInvalid = 58;

}  // namespace

int16_t TTdbLocalSession::RenameTable(const std::string& oldName, const std::string& newName) {
  try {
    const std::string dataFile = OpenCatalog().FindDataFile(oldName);
    if (dataFile.empty()) throw ETdbEngine(kFileNotFound, {oldName});
    const std::u16string stem = Utf8ToUtf16(TdbStandardTableName(newName));
    if (!TdbIsPlainName(stem)) throw ETdbEngine(kTableNameInvalid, {newName});
    CloseIfOpen(dataFile);
    // Exclusive use: no other session has the table while its files change their names.
    TTdbBaseTable table(FPageManager, *FDataFileSystem, FHandle, &FServices);
    if (const int16_t opened = table.Open(dataFile, kAllRights | tdbright::kExclusive, FSettings.Key, true); opened < 0)
      TdbRaiseResult(opened, {dataFile});
    table.Setup(true);
    const int16_t renamed = table.Rename(stem);
    const int16_t closed = table.Close();
    return renamed < 0 ? renamed : closed;
  } catch (const ETdbEngine& error) {
    return Failed(error);
  }
}

}  // namespace tdb
