// Local session: the table check over the open tables, its findings handed out as a temporary
// table of the catalogue.
//
// The findings table lies in the private directory, named "tmpChk<process id>_<n>" so sessions
// of other processes sharing the directory never meet it; it has one row per finding:
//   TableName  String 255   the checked table
//   IndexName  String 40    the index concerned, empty for the data, memo and blob files
//   Kind       String 24    what kind of fault (FindingKindName)
//   Finding    String 255   the readable finding
// As a temporary relation it is deleted, files and all, once no cursor uses it any more.
#include <unistd.h>

#include <string>
#include <vector>

#include "TdbLocSess.h"
#include "TdbText.h"
#include "TdbTypeCodes.h"

namespace tdb {

namespace {

constexpr int kInvalidAccess = 87;
constexpr int kFileExists = 72;
constexpr int kOperationCanceled = 114;
// Findings tables one process may have at a time in the private directory (left ones included).
constexpr int kMaxFindingsTables = 10000;

struct TFindingColumn {
  const char16_t* Name;
  int32_t Length;
};
constexpr TFindingColumn kFindingColumns[] = {
    {u"TableName", 255}, {u"IndexName", 40}, {u"Kind", 24}, {u"Finding", 255}};

struct TTableFinding {
  std::u16string Table;
  TTdbCheckFinding Finding;
};

const char16_t* FindingKindName(TTdbCheckFinding::TKind kind) {
  using TKind = TTdbCheckFinding::TKind;
  switch (kind) {
    case TKind::cfHeader: return u"Header";
    case TKind::cfRecordIdCounter: return u"RecordIdCounter";
    case TKind::cfIndexUnavailable: return u"IndexUnavailable";
    case TKind::cfIndexMissingRecords: return u"IndexMissingRecords";
    case TKind::cfIndexStaleItems: return u"IndexStaleItems";
    case TKind::cfIndexOrder: return u"IndexOrder";
    case TKind::cfIndexItemCount: return u"IndexItemCount";
    case TKind::cfIndexDuplicateKeys: return u"IndexDuplicateKeys";
    case TKind::cfMemoChains: return u"MemoChains";
    case TKind::cfBlobChains: return u"BlobChains";
  }
  return u"";
}

void FillFindings(TTdbAccessor& rows, const std::vector<TTableFinding>& findings) {
  for (const TTableFinding& row : findings) {
    const std::u16string values[] = {row.Table, row.Finding.Index, FindingKindName(row.Finding.Kind),
                                     Utf8ToUtf16(row.Finding.Text)};
    if (const int16_t started = rows.Append(); started < 0) TdbRaiseResult(started);
    for (int column = 0; column < 4; ++column) {
      const std::u16string value = values[column].substr(0, static_cast<size_t>(kFindingColumns[column].Length));
      if (const int16_t set = rows.SetAsStringW(column + 1, value); set < 0) TdbRaiseResult(set);
    }
    if (const int16_t posted = rows.Post(); posted < 0) TdbRaiseResult(posted);
  }
}

}  // namespace

std::string TTdbLocalSession::NewFindingsTablePath() const {
  const std::string stem = PrivateDir() + "tmpChk" + std::to_string(getpid()) + "_";
  for (int n = 1; n <= kMaxFindingsTables; ++n) {
    const std::string path = stem + std::to_string(n) + ".tdbt";
    if (!FDataFileSystem->FileExists(path)) return path;
  }
  throw ETdbEngine(kFileExists, {stem + "*.tdbt"});
}

int16_t TTdbLocalSession::CheckTables(TTdbRltnIdx rltnIdx, const std::function<bool(int32_t, int32_t)>& cancel) {
  try {
    TTdbCatalog& catalog = OpenCatalog();
    std::vector<TTdbBaseTable*> tables;
    if (rltnIdx != 0) {
      auto* table = dynamic_cast<TTdbBaseTable*>(catalog.GetRelation(rltnIdx));
      if (table == nullptr) throw ETdbEngine(kInvalidAccess);
      tables.push_back(table);
    } else {
      for (TTdbRltnIdx slot = 1; slot <= catalog.MaxRltnIdx(); ++slot)
        if (auto* table = dynamic_cast<TTdbBaseTable*>(catalog.GetRelation(slot)); table && !table->IsTemporary())
          tables.push_back(table);
    }
    std::vector<TTableFinding> findings;
    const auto total = static_cast<int32_t>(tables.size());
    for (int32_t done = 0; done < total; ++done) {
      if (cancel && cancel(done, total)) throw ETdbEngine(kOperationCanceled);
      for (TTdbCheckFinding& finding : tables[static_cast<size_t>(done)]->Check())
        findings.push_back({tables[static_cast<size_t>(done)]->GetName(), std::move(finding)});
    }
    if (cancel && cancel(total, total)) throw ETdbEngine(kOperationCanceled);

    auto table = std::make_unique<TTdbBaseTable>(FPageManager, *FDataFileSystem, FHandle, &FServices);
    // Outside every transaction: a rollback leaves the findings as they were found.
    table->SetTemporary(true);
    for (const TFindingColumn& column : kFindingColumns)
      if (const int16_t added = table->AddColumn(column.Name, ctString, column.Length, 0, u"", u""); added < 0)
        return added;
    if (const int16_t made = table->NewFile(NewFindingsTablePath(), {}, {}, {}); made < 0) return made;
    const int16_t slot = catalog.AddRelation(std::move(table), true);
    if (slot < 0) return slot;
    try {
      FillFindings(*catalog.GetAccessor(static_cast<TTdbRltnIdx>(slot)), findings);
    } catch (const ETdbEngine&) {
      catalog.CloseRelation(static_cast<TTdbRltnIdx>(slot), false, true);
      throw;
    }
    return slot;
  } catch (const ETdbEngine& error) {
    return Failed(error);
  }
}

}  // namespace tdb
