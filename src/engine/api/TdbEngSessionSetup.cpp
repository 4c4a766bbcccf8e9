// Session functions from creating a session to opening and closing its database: the settings
// a data-access component makes before it opens anything, in the order it makes them.
#include <memory>
#include <string>
#include <vector>

#include "TdbApiRoutes.h"
#include "TdbApiText.h"
#include "TdbText.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbLocalSession;

constexpr int kFileNotFound = 37;
constexpr int kInvalidCredentials = 38;

// Attribute bits of TdbSessOpenDb.
constexpr uint16_t kAttrReadOnly = 0x1;
constexpr uint16_t kAttrExclusive = 0x2;
constexpr uint16_t kAttrDeepFlush = 0x4;
constexpr uint16_t kAttrSharedReadOnly = 0x8;


// The session's own code (an engine error already kept as its last error) as OpenDb answers it.
int32_t OpenDbResult(int16_t opened) {
  if (opened >= 0) return tdb::kTdbNoError;
  if (opened == -kFileNotFound || opened == -kInvalidCredentials) return tdb::kTdbDatabaseNotFound;
  return tdb::kTdbCouldNotCreateSession;  // the internal signal 9999 included
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbCreateSession(const TTdbChar* Location) {
  return tdb::TdbGuardedCall([&]() -> int32_t {
    // There is no remote subsystem: a server location cannot make a session.
    if (tdb::TdbArgText(Location).find(u'@') != std::u16string::npos) return tdb::kTdbCouldNotCreateSession;
    return tdb::ApiRegistries().Sessions.Register(std::make_unique<TTdbLocalSession>());
  });
}

TDBENG_API int32_t TdbSessSetNetParams(int16_t SessHdl, const TTdbNetParams* NetParams) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    if (NetParams == nullptr) return tdb::kTdbNoError;
    session.SetNetParams(NetParams->StationNo, tdb::TdbArgUtf8(NetParams->StationName), tdb::TdbArgUtf8(NetParams->PrivateDir),
                         tdb::TdbArgUtf8(NetParams->ReadOnlyDirs), tdb::TdbArgUtf8(NetParams->NetDirs));
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbSessSetPasswordCallback(int16_t SessHdl, TTdbPasswordCallback Callback) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    session.OnPasswordNeeded = nullptr;
    if (Callback == nullptr) return tdb::kTdbNoError;
    session.OnPasswordNeeded = [Callback, SessHdl](const std::string& tableName, std::u16string& key) {
      constexpr int32_t kMaxKey = 255;
      TTdbChar buffer[kMaxKey + 1] = {};
      const std::u16string name = tdb::Utf8ToUtf16(tableName);
      std::vector<TTdbChar> nameArg(name.begin(), name.end());
      nameArg.push_back(0);
      if (Callback(SessHdl, nameArg.data(), buffer, kMaxKey) == 0) return false;
      buffer[kMaxKey] = 0;  // the callback may have ignored MaxLen's terminator
      key = tdb::TdbArgText(buffer);
      return true;
    };
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbSessSetSystemSettings(int16_t SessHdl, int32_t IndPageSize, int32_t BlobBlockSize) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    session.SetSystemSettings(IndPageSize, BlobBlockSize);
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbSessSetSettings(int16_t SessHdl, TTdbBool CaseSensitive, TTdbBool /*CaretSwitch*/,
                                      TTdbBool AutoCreateIndexes, int32_t LockingTimeout) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    session.SetSettings(CaseSensitive != 0, AutoCreateIndexes != 0, LockingTimeout);
    return tdb::kTdbNoError;
  });
}

// A log that cannot be made is the session's last error (3) but does not fail the call: the
// program goes on without a log.
TDBENG_API int32_t TdbSessSetLogLevel(int16_t SessHdl, int16_t Level) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    session.SetLogLevel(Level);
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbSessOpenDb(int16_t SessHdl, const TTdbChar* Location, const TTdbChar* /*UserName*/,
                                 const TTdbChar* Password, int32_t CacheSize, uint16_t Attributes) {
  return tdb::TdbLocalRoute(
      SessHdl,
      [&](TTdbLocalSession& session) {
        tdb::TTdbSessionSettings& settings = session.Settings();
        settings.Location = tdb::TdbArgUtf8(Location);
        settings.Key = tdb::TdbArgText(Password);
        settings.ReadOnly = (Attributes & kAttrReadOnly) != 0;
        settings.Exclusive = (Attributes & kAttrExclusive) != 0;
        settings.DeepFlush = (Attributes & kAttrDeepFlush) != 0;
        settings.SharedReadOnly = (Attributes & kAttrSharedReadOnly) != 0;
        if (CacheSize > 0) settings.CacheSize = CacheSize;
        // Opening closes a database already open: its cursors go first.
        tdb::ApiRegistries().Cursors.DeleteOfSession(SessHdl);
        return OpenDbResult(session.OpenDb());
      },
      [](const tdb::ETdbEngine&) { return tdb::kTdbCouldNotCreateSession; });
}

TDBENG_API int32_t TdbSessCloseDb(int16_t SessHdl) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    // The cursors go first: none may outlive the catalogue it reads.
    tdb::ApiRegistries().Cursors.DeleteOfSession(SessHdl);
    return session.CloseDb() < 0 ? tdb::kTdbEngineError : tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbSessGetDbInfo(int16_t SessHdl, TTdbDatabaseInfo* DbInfo) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    if (DbInfo == nullptr) return tdb::kTdbNoError;
    const tdb::TTdbCatalog* catalog = session.Catalog();
    DbInfo->ManagementLevel = static_cast<int16_t>(catalog != nullptr ? catalog->DbManagementLevel()
                                                                      : tdb::TTdbManagementLevel::tmlUnmanaged);
    DbInfo->EncryptionMethod = static_cast<int16_t>(catalog != nullptr ? catalog->DbEncryptionMethod()
                                                                       : tdb::TTdbEncryptionMethod::temNone);
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbSessIsSingleFile(int16_t SessHdl) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    return session.GetIsOpen() && session.IsSingleFile() ? 1 : 0;
  });
}

}  // extern "C"
