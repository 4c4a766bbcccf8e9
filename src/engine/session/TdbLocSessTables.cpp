// The local session's tables: finding, testing, listing, opening, creating, emptying,
// deleting and checking them by name in the database directory.
#include <algorithm>

#include "TdbLocSess.h"
#include "TdbTableFiles.h"
#include "TdbText.h"
#include "TdbTypeCodes.h"
#include "dwPathNames.h"

namespace tdb {

namespace {

constexpr int kWriteError = 3;
constexpr int kFileNotFound = 37;
constexpr int kTableNameInvalid = 58;
constexpr int kInvalidAccess = 87;
constexpr int kLevelFeature = 117;

// The extension of the file name part, with its dot; empty when there is none.
std::string ExtensionOf(const std::string& path) {
  // Only a dot after the last slash counts: "/db/t.dat" gives ".dat", "/db.v2/t" gives nothing,
  // and a bare ".dat" gives ".dat".
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : path.substr(dot);
}

bool IsExtension(const std::string& extension, const char* expected) {
  return pathnames::SameNameIgnoringCase(extension, expected);
}

// Only the first four characters are compared, ignoring case, so "SYS_Log" is a system name and
// any name shorter than four characters never is.
bool IsSystemName(const std::string& name) {
  return name.size() >= 4 && pathnames::SameNameIgnoringCase(name.substr(0, 4), "sys_");
}

}  // namespace

// --- Finding and listing ----------------------------------------------------------------------

bool TTdbLocalSession::ExistsTable(const std::string& tablePath) {
  // Without an open database, OpenCatalog throws error 37, which becomes the last error. So false
  // means either "no such table" or "no database open".
  try {
    return !OpenCatalog().FindDataFile(tablePath).empty();
  } catch (const ETdbEngine& error) {
    Failed(error);
    return false;
  }
}

std::vector<std::string> TTdbLocalSession::GetTableNames() {
  std::vector<std::string> names;
  if (!FCatalog) return names;
  // A managed database lists column 1 of sys_UserTables row by row until First or Next answers
  // nonzero. When that relation has no accessor, the list is empty.
  if (FCatalog->DbManagementLevel() == TTdbManagementLevel::tmlManaged) {
    if (TTdbAccessor* listed = FCatalog->GetAccessor(FCatalog->FindRltnIdx("sys_UserTables")))
      for (int16_t result = listed->First(); result == 0; result = listed->Next())
        names.push_back(Utf16ToUtf8(listed->GetAsString(1)));
    return names;
  }
  // An unmanaged database lists every file of the directory whose extension is one of the three
  // table extensions, reduced to its standard name. FindFileClose runs even when nothing was
  // found.
  TdwFindFileRec rec;
  for (bool found = FDataFileSystem->FindFirstFile(FSettings.Location + "/*.*", 0, rec); found;
       found = FDataFileSystem->FindNextFile(rec)) {
    if (IsSystemName(rec.Name)) continue;
    const std::string extension = ExtensionOf(rec.Name);
    if (IsExtension(extension, ".dat") || IsExtension(extension, ".tdbt") || IsExtension(extension, ".rel"))
      names.push_back(TdbStandardTableName(rec.Name));
  }
  FDataFileSystem->FindFileClose(rec);
  return names;
}

// --- Opening ----------------------------------------------------------------------------------

int16_t TTdbLocalSession::OpenTable(const std::string& tableName, const std::u16string& key, uint16_t rights,
                                    bool force) {
  try {
    TTdbCatalog& catalog = OpenCatalog();
    // The exclusive-rights test comes before the name is looked up, so a missing table asked for
    // exclusively answers 117, not 37.
    if ((rights & tdbright::kExclusive) != 0 && !FSettings.Exclusive && !FDataFileSystem->SupportsExclusiveFiles())
      throw ETdbEngine(kLevelFeature, {tableName, "Exlusive"});
    const std::string dataFile = OpenCatalog().FindDataFile(tableName);
    // A table this catalogue already has open answers its existing slot. The rights, key and force
    // of this call then play no part.
    if (const TTdbRltnIdx open = catalog.FindOpenTable(dataFile))
      return static_cast<int16_t>(open);
    return catalog.OpenTable(tableName, key, rights, true, force, false);
  } catch (const ETdbEngine& error) {
    return Failed(error);
  }
}

// --- Creating -----------------------------------------------------------------------------------

std::string TTdbLocalSession::NewTablePath(const std::string& tableName, int16_t level) const {
  // A name with a slash is taken as a path; any other name lies in the database directory. For
  // example, "orders" at level 6 becomes "<dir>/orders.tdbt", at level 4 "<dir>/orders.dat", and
  // "orders.rel" at level 6 is error 58.
  const std::string path =
      tableName.find('/') != std::string::npos ? tableName : FSettings.Location + "/" + tableName;
  const std::string extension = ExtensionOf(tableName);
  if (TdbStandardTableName(path).empty() || TdbStandardTableName(path) == extension)
    throw ETdbEngine(kTableNameInvalid, {tableName});  // no name before the extension
  if (extension.empty()) return path + (level >= 6 ? ".tdbt" : ".dat");
  const bool fits = level >= 6 ? IsExtension(extension, ".tdbt")
                               : IsExtension(extension, ".dat") || IsExtension(extension, ".rel");
  if (!fits) throw ETdbEngine(kTableNameInvalid, {tableName});
  return path;
}

int16_t TTdbLocalSession::CreateTable(const std::string& tableName, const std::vector<TTdbColumnSpec>& columns,
                                      int16_t level, const std::u16string& collation, const std::u16string& password,
                                      TTdbEncryptionMethod method) {
  try {
    OpenCatalog();
    // The resolved level decides both the file extension and the level set on the table.
    const int16_t tableLevel = level == 0 ? static_cast<int16_t>(kDefaultTableLevel) : level;
    const std::string dataFile = NewTablePath(tableName, tableLevel);
    TTdbBaseTable table(FPageManager, *FDataFileSystem, FHandle, &FServices);
    table.SetLevel(tableLevel);
    table.SetCollationName(collation);
    table.SetEncryption(FromStoredEncryptionMethod(static_cast<uint8_t>(method)), password);
    // Columns are added in the order given; the first one refused ends the creation with its
    // result.
    for (const TTdbColumnSpec& column : columns)
      if (const int16_t added = table.AddColumn(column.Name, column.FldType, column.Param, column.Options,
                                                column.SelectOrLink, column.RangeOrFormula);
          added < 0)
        return added;
    // A NewFile failure wins; otherwise the result of closing is answered, so a write error on
    // close still reaches the caller.
    const int16_t result = table.NewFile(dataFile, {}, {}, {});
    const int16_t closed = table.Close();
    return result < 0 ? result : closed;
  } catch (const ETdbEngine& error) {
    return Failed(error);
  }
}

// --- Emptying, deleting, checking ---------------------------------------------------------------

void TTdbLocalSession::CloseIfOpen(const std::string& dataFile) {
  TTdbCatalog& catalog = OpenCatalog();
  const TTdbRltnIdx rltnIdx = catalog.FindOpenTable(dataFile);
  // Slot 0 means the catalogue does not have the file open, so there is nothing to close.
  if (rltnIdx == 0) return;
  // Still in use (175), or closed without its changes written (3).
  if (const int16_t closed = catalog.TryCloseRelation(rltnIdx, true, true); closed < 0)
    TdbRaiseResult(closed, {TdbStandardTableName(dataFile)});
}

// The data file is always element 0 of the answer; DeleteTable relies on that to delete it first
// and apart from the rest.
std::vector<std::string> TTdbLocalSession::TableFiles(const std::string& dataFile, const std::u16string& key) {
  TTdbBaseTable table(FPageManager, *FDataFileSystem, FHandle, &FServices);
  // Exclusive use: no other session has the table while its files are named and removed.
  if (const int16_t opened = table.Open(dataFile, kAllRights | tdbright::kExclusive, key.empty() ? FSettings.Key : key,
                                        true);
      opened < 0)
    TdbRaiseResult(opened, {dataFile});
  table.Setup(true);
  // The directory keeps its trailing slash: "/db/orders.tdbt" gives "/db/". A name without a slash
  // gives an empty directory, because npos + 1 wraps to 0.
  const std::string directory = dataFile.substr(0, dataFile.rfind('/') + 1);
  const std::string name = TdbStandardTableName(dataFile);
  std::vector<std::string> files{dataFile};
  for (const TTdbTableFile file : {TTdbTableFile::tfMemo, TTdbTableFile::tfBlob, TTdbTableFile::tfLock,
                                   TTdbTableFile::tfRecordMoves, TTdbTableFile::tfRedoLog})
    files.push_back(directory + TdbTableFileName(name, file, table.GetLevel(), IsExtension(ExtensionOf(dataFile), ".rel")));
  // Index numbers 0 through the last are tried; numbers without an index file add nothing.
  for (int indexNo = 0; indexNo <= table.GetLastIndexNo(); ++indexNo)
    if (TTdbIndexFile* index = table.GetIndexFile(indexNo)) files.push_back(index->FileName());
  if (const int16_t closed = table.Close(); closed < 0) TdbRaiseResult(closed);
  return files;
}

// The table is closed in the catalogue, its files are listed under an exclusive open, and only
// then is anything deleted. A data file that cannot be removed stops the deletion with error 3
// before any other file goes.
int16_t TTdbLocalSession::DeleteTable(const std::string& tableName, const std::u16string& key) {
  try {
    const std::string dataFile = OpenCatalog().FindDataFile(tableName);
    if (dataFile.empty()) throw ETdbEngine(kFileNotFound, {tableName});
    CloseIfOpen(dataFile);
    const std::vector<std::string> files = TableFiles(dataFile, key);
    if (!FDataFileSystem->DeleteFile(dataFile)) throw ETdbEngine(kWriteError, {dataFile});
    // The rest may be missing (no memo column, no lock file yet).
    for (auto file = files.begin() + 1; file != files.end(); ++file) FDataFileSystem->DeleteFile(*file);
    return 0;
  } catch (const ETdbEngine& error) {
    return Failed(error);
  }
}

int32_t TTdbLocalSession::EmptyTable(const std::string& tableName, const std::u16string& key) {
  try {
    // A negative result from opening is answered as it is. Otherwise the count ClearDat answers is
    // the result.
    const int16_t rltnIdx = OpenCatalog().TryOpenTable(tableName, key, kAllRights, true, true);
    if (rltnIdx < 0) return rltnIdx;
    auto* table = dynamic_cast<TTdbBaseTable*>(FCatalog->GetRelation(static_cast<TTdbRltnIdx>(rltnIdx)));
    if (!table) throw ETdbEngine(kInvalidAccess);
    return table->ClearDat();
  } catch (const ETdbEngine& error) {
    return Failed(error);
  }
}

int16_t TTdbLocalSession::CheckTable(TTdbRltnIdx rltnIdx, bool repair, std::vector<TTdbCheckFinding>& findings) {
  try {
    auto* table = dynamic_cast<TTdbBaseTable*>(OpenCatalog().GetRelation(rltnIdx));
    if (!table) throw ETdbEngine(kInvalidAccess);
    // The vector is replaced, not appended to. With repair, the findings are the faults that were
    // mended.
    findings = repair ? table->Repair() : table->Check();
    return 0;
  } catch (const ETdbEngine& error) {
    return Failed(error);
  }
}

}  // namespace tdb
