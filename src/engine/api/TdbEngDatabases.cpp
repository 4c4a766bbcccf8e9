// Session functions that make and remove whole directory databases. The session needs no open
// database for them (a data-access component uses a session of its own for each).
#include "TdbApiRoutes.h"
#include "TdbApiText.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbLocalSession;

constexpr int kInvalidParameter = 49;  // "Parameter "%s" has an invalid value"

int32_t DatabaseResult(int16_t result) { return result < 0 ? tdb::kTdbEngineError : tdb::kTdbNoError; }

}  // namespace

extern "C" {

// A single-file database answers -100 with engine error 37: such containers are not built.
TDBENG_API int32_t TdbSessCreateDatabase(int16_t SessHdl, int16_t DatabaseType, const TTdbChar* DatabaseName,
                                         int16_t ManagementLevel, int16_t EncryptionMethod, const TTdbChar* Key) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) -> int32_t {
    if (DatabaseType != dbtDirectory && DatabaseType != dbtSingleFile)
      throw tdb::ETdbEngine(kInvalidParameter, {std::string("DatabaseType")});
    if (ManagementLevel != tmlUnmanaged && ManagementLevel != tmlManaged)
      throw tdb::ETdbEngine(kInvalidParameter, {std::string("ManagementLevel")});
    if (EncryptionMethod < temDefault || EncryptionMethod > temRijndael)
      throw tdb::ETdbEngine(kInvalidParameter, {std::string("EncryptionMethod")});
    return DatabaseResult(session.CreateDatabase(
        DatabaseType == dbtDirectory ? tdb::TTdbDatabaseType::dbtDirectory : tdb::TTdbDatabaseType::dbtSingleFile,
        tdb::TdbArgUtf8(DatabaseName),
        ManagementLevel == tmlManaged ? tdb::TTdbManagementLevel::tmlManaged : tdb::TTdbManagementLevel::tmlUnmanaged,
        static_cast<tdb::TTdbEncryptionMethod>(EncryptionMethod), tdb::TdbArgText(Key)));
  });
}

// Removes every table, the control file, and the directory when nothing else is left in it.
TDBENG_API int32_t TdbSessDeleteDatabase(int16_t SessHdl, const TTdbChar* DatabasePath, const TTdbChar* Key) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) -> int32_t {
    return DatabaseResult(session.DeleteDatabase(tdb::TdbArgUtf8(DatabasePath), tdb::TdbArgText(Key)));
  });
}

}  // extern "C"
