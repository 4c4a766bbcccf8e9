// The local session: set-up, settings, station identity and private directory, opening and
// closing the database, creating and deleting databases, transactions and the last error.
#include "TdbLocSess.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "PlatformRandom.h"
#include "dwOSFileSystem.h"
#include "dwPathNames.h"

namespace tdb {

namespace {

constexpr int kFileNotFound = 37;
constexpr int kCannotCreate = 202;

// A station number in 1..2147483646 (0 names no station in lock files).
uint32_t DrawStationNumber() { return platform::Random(2147483646) + 1; }

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The absolute, normalised form of a path, relative paths against the current directory.
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute =
      path.empty() ? std::filesystem::current_path(error) : std::filesystem::absolute(path, error);
  if (error) return path;
  return WithoutTrailingSlash(absolute.lexically_normal().string());
}

// The one name of an existing directory: links followed and each component spelled as on
// disk, so every spelling of a database finds the same registered file system (and through it
// the same cached storages).
std::string CanonicalDirectory(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(pathnames::LocateExisting(path), error);
  return error ? path : WithoutTrailingSlash(canonical.string());
}

std::string LastComponent(const std::string& directory) {
  const size_t slash = directory.rfind('/');
  return slash == std::string::npos ? directory : directory.substr(slash + 1);
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool HasExtension(const std::string& path, const char* extension = nullptr) {
  const std::string name = LastComponent(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  return !extension || pathnames::SameNameIgnoringCase(name.substr(dot), extension);
}

}  // namespace

TTdbLocalSession::TTdbLocalSession(TTdbPageManager& pageManager) : FPageManager(pageManager) {
  FServices.ConditionFactory = &FConditionFactory;
  FServices.CalculationFactory = &FCalculationFactory;
  FServices.OnError = [this](const ETdbEngine& error) { FLastError.Set(error); };
}

TTdbLocalSession::~TTdbLocalSession() { Uninitialize(); }

int16_t TTdbLocalSession::Initialize(int16_t sessionHdl) {
  FHandle = sessionHdl;
  if (FServices.StationNumber == 0) FServices.StationNumber = static_cast<int32_t>(DrawStationNumber());
  FServices.StationName = std::to_string(FServices.StationNumber);
  FConnectionId = FServices.StationNumber;
  SetPrivateDir("");
  return 0;
}

void TTdbLocalSession::Uninitialize() { CloseDb(); }

// --- Settings -----------------------------------------------------------------------------------

void TTdbLocalSession::SetNetParams(uint32_t stationNo, const std::string& stationName, const std::string& privateDir,
                                    const std::string& readOnlyDirs, const std::string& netDirs) {
  // Lock files keep station numbers as signed 32-bit values; 0 and the values beyond are no
  // station there.
  FServices.StationNumber = static_cast<int32_t>(stationNo > 0 && stationNo < 2147483647u ? stationNo
                                                                                          : DrawStationNumber());
  FServices.StationName = stationName;
  FConnectionId = FServices.StationNumber;
  FReadOnlyDirs = readOnlyDirs;
  FNetDirs = netDirs;
  SetPrivateDir(privateDir);
  std::error_code ignored;  // a directory that cannot be made shows when a file is written there
  std::filesystem::create_directories(FPrivateDir, ignored);
}

void TTdbLocalSession::SetPrivateDir(const std::string& directory) {
  std::string path = directory;
  if (path.empty()) {
    std::error_code error;
    path = std::filesystem::temp_directory_path(error).string();
    if (error) path = "/tmp";
  }
  path = WithoutTrailingSlash(path);
  FPrivateDir = path == "/" ? path : path + "/";
}

void TTdbLocalSession::SetSettings(bool caseSensitive, bool autoCreateIndexes, int32_t lockingTimeout) {
  FServices.CaseSensitive = caseSensitive;
  FAutoCreateIndexes = autoCreateIndexes;
  FSettings.LockingTimeout = lockingTimeout < 0 ? 0 : lockingTimeout;
}

void TTdbLocalSession::SetSystemSettings(int32_t indPageSize, int32_t blobBlockSize) {
  FIndPageSize = indPageSize;
  FServices.BlobBlockSize = blobBlockSize;
}

int16_t TTdbLocalSession::SetLogLevel(int level) {
  try {
    FLog.SetLevel(level, FPrivateDir, StationId());
    return 0;
  } catch (const ETdbEngine& error) {
    return Failed(error);
  }
}

// --- The database ------------------------------------------------------------------------------------

std::string TTdbLocalSession::ClassifyLocation(const std::string& location) const {
  if (location.find('@') != std::string::npos) throw ETdbEngine(kFileNotFound, {location});
  const std::string path = AbsolutePath(location);
  TdwOSFileSystem files;
  if (files.DirectoryExists(path)) return CanonicalDirectory(path);
  // A container (an existing ".tdbd" file, or a missing name without extension taken as
  // one) would be a single-file database, which this engine does not keep.
  if (files.FileExists(path) && !HasExtension(path, ".tdbd")) return CanonicalDirectory(ParentOf(path));
  throw ETdbEngine(kFileNotFound, {location});
}

int16_t TTdbLocalSession::OpenDb() {
  CloseDb();
  try {
    const std::string directory = ClassifyLocation(FSettings.Location);
    FDataFileSystem = FPageManager.GetFileSystem(directory);
    if (!FDataFileSystem) {
      auto files = std::make_shared<TdwOSFileSystem>();
      files->SetBaseDirectory(directory);
      // Another session of the process may register the directory between the two calls.
      FDataFileSystem = FPageManager.AddFileSystem(directory, files) ? files.get()
                                                                      : FPageManager.GetFileSystem(directory);
    }
    FSettings.Location = directory;
    WriteControlFile();
    FCatalog = std::make_unique<TTdbCatalog>(FHandle, FSettings, FServices, FPageManager, *FDataFileSystem);
    FCatalog->Open();
    return 0;
  } catch (const ETdbEngine& error) {
    CloseDb();
    return Failed(error);
  } catch (...) {
    CloseDb();
    throw;
  }
}

void TTdbLocalSession::WriteControlFile() {
  const std::string name = LastComponent(FSettings.Location);
  if (name.empty()) return;  // the root directory has no name to give the file
  const std::string controlFile = FSettings.Location + "/" + name + ".tdbd";
  if (FDataFileSystem->FileExists(controlFile)) return;
  // A database on a medium that cannot take the file still opens.
  const int32_t handle = FDataFileSystem->CreateNewFile(controlFile);
  if (!TdwFileSystem::IsValidHandle(handle)) return;
  const std::string text = kControlFileText;
  FDataFileSystem->FileWrite(handle, 0, text.data(), static_cast<int32_t>(text.size()));
  FDataFileSystem->CloseFile(handle);
}

int16_t TTdbLocalSession::CloseDb() {
  // Changes of a transaction left running are not committed by closing.
  if (FCatalog && FServices.IsolationLevel != tilNone) CancelTransaction();
  // A table whose changes could not be written fails the closing (it closes all the same).
  const int16_t closed = FCatalog ? FCatalog->Close() : int16_t{0};
  FCatalog.reset();
  ReleaseFileSystems();
  return closed;
}

void TTdbLocalSession::ReleaseFileSystems() {
  if (FDataFileSystem) FPageManager.ReleaseFileSystem(FDataFileSystem);
  FDataFileSystem = nullptr;
}

TTdbCatalog& TTdbLocalSession::OpenCatalog() const {
  if (!FCatalog) throw ETdbEngine(kFileNotFound, {FSettings.Location});
  return *FCatalog;
}

int16_t TTdbLocalSession::CreateDatabase(TTdbDatabaseType type, const std::string& databaseName,
                                         TTdbManagementLevel level, TTdbEncryptionMethod method,
                                         const std::u16string& key) {
  if (GetIsOpen()) throw std::logic_error("Session must not be open to create a new database.");
  if (type == TTdbDatabaseType::dbtSingleFile) return Failed(ETdbEngine(kFileNotFound, {databaseName}));
  const std::string directory = AbsolutePath(databaseName);
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory, error)) return kCannotCreate;
  if (level == TTdbManagementLevel::tmlUnmanaged) return 0;

  FSettings.Location = directory;
  if (const int16_t opened = OpenDb(); opened < 0) return opened;
  const auto column = [](const char16_t* name, uint16_t type, int32_t param = 0) {
    TTdbColumnSpec spec;
    spec.Name = name;
    spec.FldType = type;
    spec.Param = param;
    return spec;
  };
  int16_t result = CreateTable(
      "sys_UserTables", {column(u"Name", ctString, 40), column(u"FileName", ctString, 255), column(u"Key", ctString, 80)},
      0, u"", key, method);
  if (result == 0)
    result = CreateTable("sys_UserColumns",
                         {column(u"Table", ctString, 40), column(u"Name", ctString, 40), column(u"DataType", ctInt16),
                          column(u"Param", ctLongInt), column(u"SelectOfLink", ctString, 255),
                          column(u"RangeOrFormula", ctString, 255), column(u"Default", ctString, 255)},
                         0, u"", key, method);
  CloseDb();
  return result;
}

int16_t TTdbLocalSession::DeleteDatabase(const std::string& databasePath, const std::u16string& key) {
  if (GetIsOpen()) throw std::logic_error("Session must not be open to delete a database.");
  FSettings.Location = databasePath;
  FSettings.Key = key;
  if (const int16_t opened = OpenDb(); opened < 0) return opened;
  std::vector<std::string> tables = GetTableNames();
  for (const char* system : {"sys_UserTables", "sys_UserColumns"})
    if (ExistsTable(system)) tables.emplace_back(system);
  // The catalogue tables of a managed database are open: they go with the catalogue.
  FCatalog->CloseUnneededTables(false, true);
  int16_t result = 0;
  for (const std::string& table : tables)
    if (const int16_t deleted = DeleteTable(table, key); deleted < 0 && result == 0) result = deleted;
  const std::string directory = FSettings.Location;
  const std::string controlFile = directory + "/" + LastComponent(directory) + ".tdbd";
  FDataFileSystem->DeleteFile(controlFile);
  CloseDb();
  // Files that are no table's stay, and with them the directory.
  if (result == 0) TdwOSFileSystem().RemoveDir(directory);
  return result;
}

// --- Transactions ------------------------------------------------------------------------------------

std::vector<TTdbBaseTable*> TTdbLocalSession::OpenBaseTables() const {
  std::vector<TTdbBaseTable*> tables;
  if (!FCatalog) return tables;
  for (TTdbRltnIdx rltnIdx = 1; rltnIdx <= kMaxRltnIdx; ++rltnIdx)
    if (auto* table = dynamic_cast<TTdbBaseTable*>(FCatalog->GetRelation(rltnIdx))) tables.push_back(table);
  return tables;
}

int16_t TTdbLocalSession::BeginTransaction() { return FTransaction.BeginTransaction(OpenBaseTables()); }

int16_t TTdbLocalSession::EndTransaction() { return FTransaction.EndTransaction(OpenBaseTables()); }

int16_t TTdbLocalSession::CancelTransaction() { return FTransaction.CancelTransaction(OpenBaseTables()); }

}  // namespace tdb
