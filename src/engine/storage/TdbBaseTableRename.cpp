// Renaming a table: every file of the table (data, memo, blob and index files) takes the new
// name in the same directory, then the table opens again under it. Only a table this session
// uses exclusively can be renamed: the lock and move files of a shared table carry its name,
// and other sessions find the table by it.
#include "TdbBaseTable.h"
#include "TdbTableFiles.h"
#include "TdbText.h"
#include "dwDirectorySync.h"

namespace tdb {

namespace {

constexpr int kWriteError = 3;
constexpr int kNoPermission = 34;
constexpr int kInvalidName = 58;
constexpr int kFileExists = 72;
constexpr int kLocksOnTable = 170;

struct TRenaming {
  std::string From;
  std::string To;
};

// The file's name with the table's name in front replaced; a file whose name does not start with
// it (a user index of levels 1 to 3) keeps its name.
std::string Renamed(const std::string& fileName, const std::string& directory, const std::string& oldName,
                    const std::string& newName) {
  const std::string name = fileName.substr(directory.size());
  if (!name.starts_with(oldName) || name.size() == oldName.size() ||
      (name[oldName.size()] != '.' && name[oldName.size()] != '!'))
    return fileName;
  return directory + newName + name.substr(oldName.size());
}

}  // namespace

int16_t TTdbBaseTable::Rename(const std::u16string& newName) {
  return Guarded([&]() -> int16_t {
    OpenLocks();
    if ((FRights & tdbright::kExclusive) == 0 || (FRights & tdbright::kSharedReadOnly) != 0)
      throw ETdbEngine(kNoPermission);
    // A running transaction's log is found by the table's name.
    if (FRedoLog) throw ETdbEngine(kLocksOnTable, {StandardName()});
    // A relation column's link table carries the table's name and is a table of its own.
    for (int fieldNo = 1; fieldNo <= FColumnDefs.Count(); ++fieldNo)
      if (GetColumnDef(fieldNo).ColumnType() == ctRelation) throw ETdbEngine(kNoPermission);
    if (!TdbIsPlainName(newName) || newName.find(u'.') != std::u16string::npos)
      throw ETdbEngine(kInvalidName, {Utf16ToUtf8(newName)});

    const std::string directory = Directory();
    const std::string oldName = StandardName();
    const std::string target = Utf16ToUtf8(newName);
    std::vector<TRenaming> renamings;
    const auto add = [&](const std::string& fileName) {
      const std::string to = Renamed(fileName, directory, oldName, target);
      if (to == fileName) return;
      if (FFileSystem.FileExists(to)) throw ETdbEngine(kFileExists, {to});
      renamings.push_back({fileName, to});
    };
    add(FFileName);
    for (const auto* storage : {FMemoStorage.get(), FBlobStorage.get()})
      if (storage && storage->IsOpen()) add(storage->Name());
    for (const TIndexSlot& slot : FIndexFiles)
      if (slot.Storage) add(slot.Storage->Name());

    if (const int16_t result = Flush(); result < 0) return result;
    const std::u16string key = FDataFile->Cryptor().Password();
    const uint16_t rights = FRights;
    const std::string oldFile = FFileName;
    CloseFiles();
    size_t done = 0;
    for (; done < renamings.size(); ++done)
      if (!FFileSystem.RenameFile(renamings[done].From, renamings[done].To)) break;
    std::string openAs = renamings.front().To;
    int16_t failure = 0;
    if (done < renamings.size()) {
      // Every file goes back to its old name, and the table opens as it was.
      failure = -kFileExists;
      ReportError(ETdbEngine(kFileExists, {renamings[done].To}));
      while (done > 0) {
        --done;
        FFileSystem.RenameFile(renamings[done].To, renamings[done].From);
      }
      openAs = oldFile;
    }
    int error = 0;
    if ((rights & tdbright::kSecureFlush) != 0 && !directorysync::SyncChanged(error) && failure == 0)
      failure = -kWriteError;
    if (const int16_t result = Open(openAs, rights, key, false); result < 0) return result;
    if (const int16_t result = Setup(false); result < 0) return result;
    return failure;
  });
}

}  // namespace tdb
