// Session functions on the database's tables and transactions: finding, opening, adding,
// removing, renaming, testing and listing tables, closing the unneeded ones, and the
// transaction over the open base tables.
#include <string>
#include <vector>

#include "TdbApiRoutes.h"
#include "TdbApiText.h"
#include "TdbBaseTable.h"
#include "TdbTableFiles.h"
#include "TdbText.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbLocalSession;

constexpr int kInvalidCredentials = 38;
constexpr int kTooManyTables = 94;
constexpr int kLevelFeature = 117;

tdb::TTdbCatalog& OpenCatalogOf(const TTdbLocalSession& session) {
  constexpr int kInvalidAccess = 87;
  if (session.Catalog() == nullptr) throw tdb::ETdbEngine(kInvalidAccess);
  return *session.Catalog();
}

// The session's answer to a failed open (its engine error kept as the last error already).
int32_t OpenTableResult(int16_t failed) {
  switch (-failed) {
    case kLevelFeature: return tdb::kTdbEngineError;
    case kTooManyTables: return tdb::kTdbOutOfMemory;
    case kInvalidCredentials: return tdb::kTdbWrongPassword;
    default: return tdb::kTdbCannotOpenTable;
  }
}

// The session's isolation levels in the interface's numbering.
int32_t InterfaceIsolationLevel(tdb::TTdbIsolationLevel level) {
  switch (level) {
    case tdb::tilNone: return 0;
    case tdb::tilDirtyRead: return 1;
    case tdb::tilReadCommited: return 2;
    case tdb::tilRepeatableRead: return 3;
  }
  return 0;
}

constexpr int32_t kCouldNotCloseRelation = -49;

int32_t CloseResult(int16_t closed) { return closed < 0 ? kCouldNotCloseRelation : tdb::kTdbNoError; }

int32_t TransactionResult(int16_t result) { return result < 0 ? tdb::kTdbTransactionFailed : tdb::kTdbNoError; }

}  // namespace

extern "C" {

TDBENG_API int32_t TdbSessFindRltnHdl(int16_t SessHdl, const TTdbChar* Name) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    const tdb::TTdbCatalog& catalog = OpenCatalogOf(session);
    const tdb::TTdbRltnIdx rltnIdx = catalog.FindRltnIdx(tdb::TdbStandardTableName(tdb::TdbArgUtf8(Name)));
    return rltnIdx == 0 ? 0 : catalog.CalcRltnHdl(rltnIdx);
  });
}

// A wrong key asks the password callback, when one is installed, for another one as long as it
// offers one.
TDBENG_API int32_t TdbSessOpenTable(int16_t SessHdl, const TTdbChar* TableName, const TTdbChar* Key,
                                    uint16_t Rights, TTdbBool /*WithRelTables*/, TTdbBool Force) {
  return tdb::TdbLocalRoute(
      SessHdl,
      [&](TTdbLocalSession& session) {
        const std::string tableName = tdb::TdbArgUtf8(TableName);
        std::u16string key = tdb::TdbArgText(Key);
        int16_t opened = session.OpenTable(tableName, key, Rights, Force != 0);
        while (opened == -kInvalidCredentials && session.OnPasswordNeeded &&
               session.OnPasswordNeeded(tableName, key)) {
          opened = session.OpenTable(tableName, key, Rights, Force != 0);
        }
        if (opened < 0) return OpenTableResult(opened);
        return OpenCatalogOf(session).CalcRltnHdl(static_cast<tdb::TTdbRltnIdx>(opened));
      },
      [](const tdb::ETdbEngine&) { return tdb::kTdbCannotOpenTable; });
}

// Opens a table file given by its path (a directory or extension of its own), as
// TdbSessOpenTable does with a table name.
TDBENG_API int32_t TdbSessAddTable(int16_t SessHdl, const TTdbChar* TableFileName, const TTdbChar* Key,
                                   uint16_t Rights, TTdbBool Force) {
  return tdb::TdbLocalRoute(
      SessHdl,
      [&](TTdbLocalSession& session) {
        tdb::TTdbCatalog& catalog = OpenCatalogOf(session);
        const int16_t opened = catalog.AddTable(tdb::TdbArgUtf8(TableFileName), tdb::TdbArgText(Key), Rights, Force != 0);
        if (opened < 0) return OpenTableResult(opened);
        return catalog.CalcRltnHdl(static_cast<tdb::TTdbRltnIdx>(opened));
      },
      [](const tdb::ETdbEngine&) { return tdb::kTdbCannotOpenTable; });
}

// Closes an open table of the session: -17 when it is not open, -49 "Could not close relation"
// while a cursor or a relation column of another table uses it.
TDBENG_API int32_t TdbSessRemoveTable(int16_t SessHdl, const TTdbChar* TableName) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) -> int32_t {
    tdb::TTdbCatalog& catalog = OpenCatalogOf(session);
    const tdb::TTdbRltnIdx rltnIdx = catalog.FindRltnIdx(tdb::TdbStandardTableName(tdb::TdbArgUtf8(TableName)));
    if (rltnIdx == 0) return tdb::kTdbInvalidRltnHandle;
    return CloseResult(catalog.TryCloseRelation(rltnIdx, true, true));
  });
}

// Gives every file of a table no cursor uses a new name; -100 with the reason as the last error.
TDBENG_API int32_t TdbSessRenameTable(int16_t SessHdl, const TTdbChar* OldName, const TTdbChar* NewName) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) -> int32_t {
    OpenCatalogOf(session);
    return session.RenameTable(tdb::TdbArgUtf8(OldName), tdb::TdbArgUtf8(NewName)) < 0 ? tdb::kTdbEngineError
                                                                                         : tdb::kTdbNoError;
  });
}

// The findings table is a temporary relation of the session: it goes, files and all, when the
// last cursor on it is deleted.
TDBENG_API int32_t TdbSessCheckTable(int16_t SessHdl, int16_t RltnHdl, TTdbProgressCallback Progress) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) -> int32_t {
    tdb::TTdbCatalog& catalog = OpenCatalogOf(session);
    const tdb::TTdbRltnIdx rltnIdx = RltnHdl == 0 ? 0 : catalog.GetRltnIdx(RltnHdl);
    if (RltnHdl != 0 && !catalog.IsValidRltnIdx(rltnIdx)) return tdb::kTdbInvalidRltnHandle;
    const int16_t slot = session.CheckTables(rltnIdx, [&](int32_t done, int32_t total) {
      return Progress != nullptr && Progress(SessHdl, done, total) != 0;
    });
    if (slot < 0) return tdb::kTdbEngineError;
    return catalog.CalcRltnHdl(static_cast<tdb::TTdbRltnIdx>(slot));
  });
}

// The table is opened for the repair unless the session has it open already, and closed again
// afterwards; a dead session's transaction log that cannot be read is discarded by that open and
// counts as a finding mended. The build of indexes reports no progress.
TDBENG_API int32_t TdbSessRepairTable(int16_t SessHdl, const TTdbChar* TableName, const TTdbChar* Key,
                                      TTdbProgressCallback /*Progress*/) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) -> int32_t {
    tdb::TTdbCatalog& catalog = OpenCatalogOf(session);
    const std::string tableName = tdb::TdbArgUtf8(TableName);
    const bool wasOpen = catalog.FindRltnIdx(tdb::TdbStandardTableName(tableName)) != 0;
    const int16_t opened = session.OpenTable(tableName, tdb::TdbArgText(Key), TTdbLocalSession::kAllRights, true);
    if (opened < 0) return OpenTableResult(opened);
    std::vector<tdb::TTdbCheckFinding> mended;
    const auto rltnIdx = static_cast<tdb::TTdbRltnIdx>(opened);
    const int16_t repaired = session.CheckTable(rltnIdx, true, mended);
    const auto* table = dynamic_cast<const tdb::TTdbBaseTable*>(catalog.GetRelation(rltnIdx));
    if (table != nullptr && !table->DiscardedLog().empty())
      mended.push_back({tdb::TTdbCheckFinding::TKind::cfHeader, {}, "Damaged transaction log discarded: " + table->DiscardedLog()});
    if (!wasOpen && !catalog.IsInUse(rltnIdx)) catalog.CloseRelation(rltnIdx, false, true);
    return repaired < 0 ? tdb::kTdbEngineError : static_cast<int32_t>(mended.size());
  });
}

TDBENG_API int32_t TdbSessGetRltnHdl(int16_t SessHdl, int16_t RltnIdx) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) -> int32_t {
    const tdb::TTdbCatalog& catalog = OpenCatalogOf(session);
    if (RltnIdx < 1 || !catalog.IsValidRltnIdx(static_cast<tdb::TTdbRltnIdx>(RltnIdx))) return tdb::kTdbInvalidRltnHandle;
    return catalog.CalcRltnHdl(static_cast<tdb::TTdbRltnIdx>(RltnIdx));
  });
}

// Asks every open table; the answer does not change what the tables have read.
TDBENG_API int32_t TdbSessRegisterModifications(int16_t SessHdl) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) -> int32_t {
    const tdb::TTdbCatalog& catalog = OpenCatalogOf(session);
    bool changed = false;
    for (tdb::TTdbRltnIdx rltnIdx = 1; rltnIdx <= catalog.MaxRltnIdx(); ++rltnIdx) {
      if (!catalog.IsValidRltnIdx(rltnIdx)) continue;
      const auto* table = dynamic_cast<const tdb::TTdbBaseTable*>(catalog.GetRelation(rltnIdx));
      if (table != nullptr && table->Locks() != nullptr && table->Locks()->CheckUpdate()) changed = true;
    }
    return changed ? 1 : 0;
  });
}

TDBENG_API int32_t TdbSessExistsTable(int16_t SessHdl, const TTdbChar* TableName) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    return session.ExistsTable(tdb::TdbArgUtf8(TableName)) ? 1 : 0;
  });
}

TDBENG_API int32_t TdbSessGetTableNames(int16_t SessHdl, TTdbChar* TableNames, int32_t MaxLen) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    std::u16string joined;
    for (const std::string& name : session.GetTableNames()) {
      if (!joined.empty()) joined += u';';
      joined += tdb::Utf8ToUtf16(name);
    }
    if (MaxLen > 0) tdb::TdbCopyText(joined, TableNames, MaxLen);
    return static_cast<int32_t>(joined.size());
  });
}

TDBENG_API int32_t TdbSessCloseUnneededTables(int16_t SessHdl) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    return CloseResult(OpenCatalogOf(session).CloseUnneededTables(false, false));
  });
}

TDBENG_API int32_t TdbSessBeginTransaction(int16_t SessHdl) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    return TransactionResult(session.BeginTransaction());
  });
}

TDBENG_API int32_t TdbSessEndTransaction(int16_t SessHdl) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    return TransactionResult(session.EndTransaction());
  });
}

TDBENG_API int32_t TdbSessCancelTransaction(int16_t SessHdl) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    return TransactionResult(session.CancelTransaction());
  });
}

TDBENG_API int32_t TdbSessGetIsolationLevel(int16_t SessHdl) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    return InterfaceIsolationLevel(session.IsolationLevel());
  });
}

}  // extern "C"
