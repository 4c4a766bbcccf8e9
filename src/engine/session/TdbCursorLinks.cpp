// Cursor: the records a link column refers to, by their display text, and the display text
// (id info) of the cursor's own records.
//
// A link column holds the record id of a record of its linked table. That record's display
// text is made of the columns its table's record-id column names in its id index specification
// (values joined by ", "); a table whose record-id column names none shows the id itself.
#include <algorithm>
#include <memory>
#include <string_view>

#include "TdbBaseTable.h"
#include "TdbBuiltinCollation.h"
#include "TdbCursor.h"
#include "TdbIndexSpecification.h"
#include "TdbText.h"
#include "TdbTypeCodes.h"

namespace tdb {

namespace {

// kWrongColumnType and kNotInThisContext are returned as they stand, while kTableNotFound is an
// engine error number that is thrown inside an ETdbEngine.
constexpr int16_t kWrongColumnType = -23;
constexpr int16_t kNotInThisContext = -19;
constexpr std::u16string_view kTextSeparator = u", ";
constexpr int kTableNotFound = 88;

// Reads display texts of one linked table through an accessor of its own, so no other
// accessor's position moves.
class TLinkedTexts {
 public:
  // The accessor is opened under the name "LinkText". When the record-id column names an index
  // specification, it is compiled into a sort definition, and each level's column number is kept
  // in order for TextOf to join. An empty specification leaves FColumns empty, so the id itself is
  // shown. A table without a record-id column throws.
  TLinkedTexts(TTdbRelation& linked, TTdbRltnIdx rltnIdx, TTdbCatalog& catalog)
      : FLinked(linked), FAccessor(linked, rltnIdx, u"LinkText", catalog.Settings(), catalog.Services()) {
    const TTdbRecordIdColumnDef* recordId = linked.ColumnDefs().RecordIdColumn();
    if (recordId == nullptr) throw ETdbEngine(kNoRecordIdColumn, {Utf16ToUtf8(linked.GetName())});
    if (!recordId->IndexSpec().empty()) {
      const std::unique_ptr<TTdbSortDef> definition =
          CalcIndexDefinition(recordId->IndexSpec(), false, linked.KeyColumns(), linked.GetLevel(), false, nullptr);
      for (const TTdbSortLevel& level : definition->Items) FColumns.push_back(level.ColumnNo);
    }
  }

  // The display text of the record numbered recordNo.
  std::u16string TextOf(int32_t recordNo) {
    // Only this object's own accessor moves. A failed move is thrown as record not found.
    if (FAccessor.GotoRecord(recordNo) != 0) throw ETdbEngine(kRecordNotFound);
    // With no display columns the text is the record id in decimal, so id 42 gives "42".
    if (FColumns.empty()) return Utf8ToUtf16(std::to_string(FAccessor.GetRecordId()));
    std::u16string text;
    for (const int fieldNo : FColumns) {
      // A separator goes in only once some text has been gathered, so values "A" and "B" give "A,
      // B".
      if (!text.empty()) text += kTextSeparator;
      text += FAccessor.GetAsString(fieldNo);
    }
    return text;
  }

  TTdbRelation& Linked() { return FLinked; }
  const std::vector<int>& Columns() const { return FColumns; }

 private:
  static constexpr int kNoRecordIdColumn = 64;
  static constexpr int kRecordNotFound = 19;

  TTdbRelation& FLinked;
  TTdbAccessor FAccessor;
  std::vector<int> FColumns;
};

}  // namespace

// Returns 0 and the linked relation, or a negative code for a field number out of range or a
// column that is not a link. It throws when the linked table cannot be opened or is still not
// referenced afterwards, so every caller catches ETdbEngine.
int16_t TTdbCursor::LinkedRelation(int fieldNo, TTdbRltnIdx& linked) {
  if (fieldNo < 1 || fieldNo > Relation().ColumnDefs().Count()) return cursorresult::kUnknownColumn;
  const TTdbColumnDef& column = Relation().GetColumnDef(fieldNo);
  if (column.ColumnType() != ctLink) return kWrongColumnType;
  // Takes the first of this relation's link references for fieldNo; 0 means there is none.
  const auto find = [&] {
    for (const TTdbCatalog::TLinkReference& link : FCatalog.LinkReferences(FRltnIdx))
      if (link.FieldNo == fieldNo) return link.Linked;
    return TTdbRltnIdx{0};
  };
  linked = find();
  if (linked == 0) {
    // Not opened along with the table: opened now, beside it.
    const std::string name = Utf16ToUtf8(static_cast<const TTdbAdlColumnDef&>(column).LinkedTable());
    // Opened with the catalog's key and only the low four bits of this relation's rights.
    if (const int16_t opened = FCatalog.TryOpenTable(name, FCatalog.Settings().Key, Relation().Rights() & 0x0F, false,
                                                     false);
        opened < 0)
      throw ETdbEngine(kTableNotFound, {name});
    // The references are searched again after CheckFiles, and a second miss counts as table not
    // found.
    FCatalog.CheckFiles(1);
    linked = find();
    if (linked == 0) throw ETdbEngine(kTableNotFound, {name});
  }
  return 0;
}

// A record id below 1, or one the linked table does not hold, ends with kUnknownColumn rather than
// an engine error.
int16_t TTdbCursor::GetLinkText(int fieldNo, int32_t recordId, std::u16string& text) {
  try {
    TTdbRltnIdx linked = 0;
    if (const int16_t found = LinkedRelation(fieldNo, linked); found < 0) return found;
    TLinkedTexts texts(*FCatalog.GetRelation(linked), linked, FCatalog);
    const int32_t recordNo = recordId >= 1 ? texts.Linked().FindRecordId(recordId) : 0;
    if (recordNo < 1) return cursorresult::kUnknownColumn;
    text = texts.TextOf(recordNo);
    return 0;
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kEngineError;
  }
}

// Compares case-insensitively by upper-casing both sides, scanning the linked records from 1
// upwards. matchKind 2 means one exact match. matchKind 1 means several exact matches, where the
// first is returned, or no exact match but a prefix match, where the first such is returned. For
// example, texts "SMITH, ANN" and "SMITH, BOB" searched for "smith" give matchKind 1 and the id of
// "SMITH, ANN".
int32_t TTdbCursor::FindLinkedRecordId(int fieldNo, const std::u16string& text, int32_t& matchKind) {
  matchKind = 0;
  try {
    TTdbRltnIdx linked = 0;
    if (const int16_t found = LinkedRelation(fieldNo, linked); found < 0) return found;
    TTdbRelation& relation = *FCatalog.GetRelation(linked);
    TLinkedTexts texts(relation, linked, FCatalog);
    const std::u16string wanted = BuiltinUpperCase(text);
    int32_t exactId = 0, exactCount = 0, partialId = 0;
    const int32_t count = relation.GetRecordCount();
    // A second exact match already makes the answer ambiguous, so the scan stops there.
    for (int32_t recordNo = 1; recordNo <= count && exactCount < 2; ++recordNo) {
      const std::u16string candidate = BuiltinUpperCase(texts.TextOf(recordNo));
      if (candidate == wanted) {
        if (++exactCount == 1) exactId = relation.ReadRecordId(recordNo);
      } else if (partialId == 0 && candidate.compare(0, wanted.size(), wanted) == 0) {
        partialId = relation.ReadRecordId(recordNo);
      }
    }
    if (exactCount == 1) {
      matchKind = 2;
      return exactId;
    }
    // Reached with exactId set only when two exact matches were seen.
    if (exactId != 0 || partialId != 0) {
      matchKind = 1;
      return exactId != 0 ? exactId : partialId;
    }
    return cursorresult::kNoRecord;
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kEngineError;
  }
}

// Reads through a separate accessor, so the cursor's own position stays put.
int16_t TTdbCursor::GetIdInfo(std::u16string& text) {
  if (FAccessor->RecordNo() < 1) return cursorresult::kNoRecord;
  try {
    TLinkedTexts texts(Relation(), FRltnIdx, FCatalog);
    text = texts.TextOf(FAccessor->RecordNo());
    return 0;
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kEngineError;
  }
}

// Splits idInfo at ", " and gives the parts, in order, to the id columns of a newly appended
// record. With two columns, "X" gives "X" and an empty second part, while "X, Y, Z" gives "X" and
// "Y" and drops "Z". A value that itself contains ", " is split too.
int16_t TTdbCursor::AppendWithIdInfo(const std::u16string& idInfo) {
  std::vector<int> columns;
  try {
    columns = TLinkedTexts(Relation(), FRltnIdx, FCatalog).Columns();
  } catch (const ETdbEngine& error) {
    ReportError(error);
    return cursorresult::kEngineError;
  }
  if (columns.empty()) return kNotInThisContext;  // the id is the text: it is handed out, not given
  if (const int16_t appended = Append(); appended < 0) return appended;
  size_t start = 0;
  for (const int fieldNo : columns) {
    std::u16string part;  // missing parts stay empty
    if (start <= idInfo.size()) {
      // find returns npos when no separator is left, which min turns into the end of the text.
      const size_t end = std::min(idInfo.find(kTextSeparator, start), idInfo.size());
      part = idInfo.substr(start, end - start);
      // This can step past the end, which leaves every later column empty.
      start = end + kTextSeparator.size();
    }
    // A failed write cancels the whole append.
    if (FAccessor->SetAsStringW(fieldNo, part) < 0) {
      AppendCancel();
      return cursorresult::kCannotWrite;
    }
  }
  return 0;
}

// Needs both cursors in one catalog and a current record in primary. The first link reference of
// this relation that is not a relation column and points at primary's relation picks the field. A
// new record is appended with that field set to primary's record id.
int16_t TTdbCursor::AppendLinked(TTdbCursor& primary) {
  if (&primary.FCatalog != &FCatalog || primary.GetRecordNo() < 1) return kNotInThisContext;
  int linkField = 0;
  for (const TTdbCatalog::TLinkReference& link : FCatalog.LinkReferences(FRltnIdx))
    if (!link.RelationColumn && link.Linked == primary.FRltnIdx && linkField == 0) linkField = link.FieldNo;
  if (linkField == 0) return kNotInThisContext;
  const int32_t recordId = primary.Accessor().GetRecordId();
  if (recordId < 1) return kNotInThisContext;
  if (const int16_t appended = Append(); appended < 0) return appended;
  FAccessor->WriteInt32(linkField, recordId);
  return 0;
}

}  // namespace tdb
