// Catalogue link bookkeeping: opening the tables a table's link and relation columns refer to,
// and resolving those columns to the slots of the open tables.
//
// A link column (type 10) names the linked table ("@": the table itself) and has its own link
// index in its table (the n-th indexed link column: "sys_In<n>"). A relation column (type 12)
// names the table on the other side; its pairs live in the relation table, a file named after
// the table and the column, whose first system link index joins them.
#include "TdbCatalog.h"

#include "TdbIndexKind.h"
#include "TdbTableFiles.h"
#include "TdbText.h"

namespace tdb {

std::string TTdbCatalog::DirectoryOf(TTdbRltnIdx rltnIdx) const {
  const TTdbBaseTable* table = BaseTableOf(rltnIdx);
  if (!table) return FSettings.Location.empty() ? std::string() : FSettings.Location + "/";
  const std::string& file = table->FileName();
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string TTdbCatalog::RelationTableName(TTdbRltnIdx rltnIdx, int fieldNo) const {
  const TTdbRelation& relation = *GetRelation(rltnIdx);
  return TdbRelationTableFileName(Utf16ToUtf8(relation.GetName()), Utf16ToUtf8(relation.GetFieldName(fieldNo)),
                                  relation.GetLevel());
}

int16_t TTdbCatalog::OpenRelatedTable(TTdbRltnIdx rltnIdx, const std::string& fileName) {
  return OpenTable(DirectoryOf(rltnIdx) + fileName, u"", GetRelation(rltnIdx)->Rights(), true, false, true);
}

static const std::u16string& LinkedTableOf(const TTdbColumnDef& column) {
  return static_cast<const TTdbAdlColumnDef&>(column).LinkedTable();
}

int16_t TTdbCatalog::OpenRelTables(TTdbRltnIdx rltnIdx) {
  const TTdbRelation* relation = GetRelation(rltnIdx);
  if (!relation) return 0;
  for (int fieldNo = 1; fieldNo <= relation->ColumnDefs().Count(); ++fieldNo) {
    const TTdbColumnDef& column = relation->GetColumnDef(fieldNo);
    if (column.ColumnType() == ctLink) {
      const std::string linked = Utf16ToUtf8(LinkedTableOf(column));
      // A linked table that cannot be opened leaves the link unresolved.
      if (!linked.empty() && linked != "@" && FindRltnIdx(TdbStandardTableName(linked)) == 0)
        OpenRelatedTable(rltnIdx, linked);
    } else if (column.ColumnType() == ctRelation) {
      const std::string relTable = RelationTableName(rltnIdx, fieldNo);
      if (FindRltnIdx(TdbStandardTableName(relTable)) != 0) continue;
      if (const int16_t result = OpenRelatedTable(rltnIdx, relTable); result < 0) return result;
    }
  }
  return 0;
}

void TTdbCatalog::UncheckFiles(TTdbRltnIdx from) {
  for (TTdbRltnIdx rltnIdx = std::max<TTdbRltnIdx>(from, 1); rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
    TSlot& slot = SlotOf(rltnIdx);
    slot.HasLinkFields = false;
    slot.Links.clear();
    slot.DirectLinkSet.reset();
  }
}

void TTdbCatalog::CheckFiles(TTdbRltnIdx from) {
  UncheckFiles(from);
  for (TTdbRltnIdx rltnIdx = std::max<TTdbRltnIdx>(from, 1); rltnIdx <= kMaxRltnIdx; ++rltnIdx) {
    if (!IsValidRltnIdx(rltnIdx)) continue;
    TSlot& slot = SlotOf(rltnIdx);
    const TTdbRelation& relation = *slot.Relation;
    const TTdbBaseTable* table = BaseTableOf(rltnIdx);
    int indexedLinks = 0;
    for (int fieldNo = 1; fieldNo <= relation.ColumnDefs().Count(); ++fieldNo) {
      const TTdbColumnDef& column = relation.GetColumnDef(fieldNo);
      TLinkReference link;
      link.FieldNo = fieldNo;
      if (column.ColumnType() == ctRelation) {
        link.RelationColumn = true;
        link.RelTable = FindRltnIdx(TdbStandardTableName(RelationTableName(rltnIdx, fieldNo)));
        link.Linked = FindRltnIdx(TdbStandardTableName(Utf16ToUtf8(LinkedTableOf(column))));
        if (const TTdbBaseTable* relTable = BaseTableOf(link.RelTable)) {
          const int indexNo = relTable->FindIndexByName(LinkIndexName(relTable->GetName(), 1, relTable->GetLevel()));
          link.LinkIndexNo = indexNo < 0 ? kNoIndexNo : indexNo;
        }
        slot.HasLinkFields = true;
      } else if (column.ColumnType() == ctLink) {
        const std::u16string& linked = LinkedTableOf(column);
        link.Linked = linked == u"@" ? rltnIdx : FindRltnIdx(TdbStandardTableName(Utf16ToUtf8(linked)));
        if (table && (column.Options() & colopt::kUniqueIdInfo) == 0 && indexedLinks < 9) {
          const std::u16string indexName = LinkIndexName(table->GetName(), ++indexedLinks, table->GetLevel());
          const int indexNo = table->FindIndexByName(indexName);
          link.LinkIndexNo = indexNo < 0 ? kNoIndexNo : indexNo;
        }
        if (link.Linked != 0) slot.DirectLinkSet.set(link.Linked);
      } else {
        continue;
      }
      slot.Links.push_back(link);
    }
  }
}

const std::vector<TTdbCatalog::TLinkReference>& TTdbCatalog::LinkReferences(TTdbRltnIdx rltnIdx) const {
  // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
  static const auto& kNone = *new std::vector<TLinkReference>;
  return IsValidRltnIdx(rltnIdx) ? SlotOf(rltnIdx).Links : kNone;
}

const TTdbRltnSet& TTdbCatalog::DirectLinkSet(TTdbRltnIdx rltnIdx) const {
  // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
  static const auto& kNone = *new TTdbRltnSet;
  return IsValidRltnIdx(rltnIdx) ? SlotOf(rltnIdx).DirectLinkSet : kNone;
}

bool TTdbCatalog::HasLinkFields(TTdbRltnIdx rltnIdx) const {
  return IsValidRltnIdx(rltnIdx) && SlotOf(rltnIdx).HasLinkFields;
}

}  // namespace tdb
