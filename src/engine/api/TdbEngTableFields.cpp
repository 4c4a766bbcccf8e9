// Table functions that describe the columns of the cursor's relation, and the records its link
// columns refer to.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TdbApiCursor.h"
#include "TdbApiText.h"
#include "TdbBaseTable.h"
#include "TdbColumnDef.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbColumnDef;

// The negative constants are this file's own answers to the caller, while kInvalidParameter is an
// engine error number that travels inside a thrown ETdbEngine, not a return value.
constexpr int32_t kUnknownColumn = -10;
constexpr int32_t kNoRecordIdColumn = -22;
constexpr int32_t kWrongColumnType = -23;
constexpr int32_t kNotInEditMode = -57;
constexpr int kInvalidParameter = 49;  // "Parameter "%s" has an invalid value"

// Used by the record-id functions below: a relation whose column definitions hold no record-id
// column answers kNoRecordIdColumn before anything else is read.
bool HasRecordId(const tdb::TTdbCursor& cursor) { return cursor.Relation().ColumnDefs().RecordIdColumn() != nullptr; }

// The column of a 1-based field number, or null.
const TTdbColumnDef* ColumnOf(const tdb::TTdbCursor& cursor, int fieldNo) {
  const tdb::TTdbColumnDefs& columns = cursor.Relation().ColumnDefs();
  // Field numbers start at 1 and the column list at 0, so field 1 maps to columns[0]; a field of
  // 0, a negative one or one above Count() gives null, which each caller turns into
  // kUnknownColumn.
  if (fieldNo < 1 || fieldNo > columns.Count()) return nullptr;
  return &columns[fieldNo - 1];
}

// The kind-specific part of a column: its parameter and its collation, value list or link.
void DescribeKind(const TTdbColumnDef& column, TTdbFieldSpec& spec) {
  // The casts are tried in this order and the first kind that matches fills the spec; a column of
  // none of these kinds leaves Param and SelectOrLink as the caller zeroed them.
  if (const auto* text = dynamic_cast<const tdb::TTdbTextColumnDef*>(&column)) {
    spec.Param = text->MaxLength();
    tdb::TdbCopyToField(text->CollationName(), spec.SelectOrLink);
  } else if (const auto* number = dynamic_cast<const tdb::TTdbNumberColumnDef*>(&column)) {
    spec.Param = number->Scale();
  } else if (const auto* time = dynamic_cast<const tdb::TTdbTimeColumnDef*>(&column)) {
    spec.Param = time->Precision();
  } else if (const auto* enumeration = dynamic_cast<const tdb::TTdbEnumColumnDef*>(&column)) {
    // Value names are joined with commas in their list order, so the values "red" and "green" give
    // "red,green"; the comma goes only between names, never before the first.
    std::u16string values;
    for (const std::u16string& value : enumeration->ValueNames()) {
      if (!values.empty()) values += u',';
      values += value;
    }
    tdb::TdbCopyToField(values, spec.SelectOrLink);
  } else if (const auto* link = dynamic_cast<const tdb::TTdbAdlColumnDef*>(&column)) {
    tdb::TdbCopyToField(link->LinkedTable(), spec.SelectOrLink);
  } else if (const auto* recordId = dynamic_cast<const tdb::TTdbRecordIdColumnDef*>(&column)) {
    // A record-id column always reports Param 1 and puts its index spec where other kinds put a
    // collation, value list or link.
    spec.Param = 1;
    tdb::TdbCopyToField(recordId->IndexSpec(), spec.SelectOrLink);
  }
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbTableGetNumFields(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](tdb::TTdbCursor& cursor) { return cursor.Relation().ColumnDefs().Count(); });
}

TDBENG_API int32_t TdbTableGetFieldSpec(int16_t TableHdl, int16_t Index, TTdbFieldSpec* FieldSpec) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    const TTdbColumnDef* column = ColumnOf(cursor, Index);
    if (column == nullptr) return kUnknownColumn;
    // A null FieldSpec still checks Index, so the call then only tells whether the column exists
    // (0 or -10).
    if (FieldSpec == nullptr) return tdb::kTdbNoError;
    TTdbFieldSpec spec;
    // Zeroing the whole struct first means that every text array and every number the column's
    // kind does not set reads as 0.
    std::memset(&spec, 0, sizeof spec);
    // No echoes the caller's 1-based Index unchanged.
    spec.No = Index;
    tdb::TdbCopyToField(column->Name(), spec.Name);
    spec.Options = static_cast<uint8_t>(column->Options());
    tdb::TdbCopyToField(column->Calculation(), spec.RangeOrFormula);
    spec.FldType = static_cast<int16_t>(column->ColumnType());
    // DescribeKind runs after the common part, so it can overwrite only Param and SelectOrLink.
    DescribeKind(*column, spec);
    spec.InternalPosition = static_cast<int16_t>(column->Position());
    spec.InternalSize = static_cast<int16_t>(column->Size());
    *FieldSpec = spec;
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbTableGetFieldName(int16_t TableHdl, int16_t FieldNo, TTdbChar* Name, int32_t MaxLen) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    const TTdbColumnDef* column = ColumnOf(cursor, FieldNo);
    if (column == nullptr) return kUnknownColumn;
    tdb::TdbCopyText(column->Name(), Name, MaxLen);
    return tdb::kTdbNoError;
  });
}

// Column names compare without regard to case.
TDBENG_API int32_t TdbTableGetFieldNo(int16_t TableHdl, const TTdbChar* FieldName) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    // IndexOf answers a 0-based position or a negative value; adding 1 turns position 2 into field
    // 3, the numbering the other functions take.
    const int index = cursor.Relation().ColumnDefs().IndexOf(tdb::TdbArgText(FieldName));
    return index < 0 ? kUnknownColumn : index + 1;
  });
}

// The most characters a text column holds; 0 for other columns.
TDBENG_API int32_t TdbTableGetMaxStrLen(int16_t TableHdl, int16_t FieldNo) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    const TTdbColumnDef* column = ColumnOf(cursor, FieldNo);
    if (column == nullptr) return kUnknownColumn;
    const auto* text = dynamic_cast<const tdb::TTdbTextColumnDef*>(column);
    return text != nullptr ? text->MaxLength() : 0;
  });
}

TDBENG_API int32_t TdbTableGetDataType(int16_t TableHdl, int16_t FieldNo) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    const TTdbColumnDef* column = ColumnOf(cursor, FieldNo);
    // The type code is the column's ColumnType() cast to an integer; a field number out of range
    // answers -10 instead.
    return column == nullptr ? kUnknownColumn : static_cast<int32_t>(column->ColumnType());
  });
}

TDBENG_API int32_t TdbTableGetEnumValue(int16_t TableHdl, int16_t FieldNo, const TTdbChar* Text) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    const TTdbColumnDef* column = ColumnOf(cursor, FieldNo);
    if (column == nullptr) return kUnknownColumn;
    const auto* enumeration = dynamic_cast<const tdb::TTdbEnumColumnDef*>(column);
    // Only enumeration columns have value names to look up; any other kind of column answers -23.
    if (enumeration == nullptr) return kWrongColumnType;
    const std::vector<std::u16string>& values = enumeration->ValueNames();
    const auto found = std::find(values.begin(), values.end(), tdb::TdbArgText(Text));
    // std::find compares exactly, so case matters here, unlike for column names; the answer is the
    // 1-based position, 0 when no name matches, e.g. "green" among red,green gives 2.
    return found == values.end() ? 0 : static_cast<int32_t>(found - values.begin()) + 1;
  });
}

// The display text of the linked record (see TTdbCursor::GetLinkText).
TDBENG_API int32_t TdbTableGetLinkInfo1(int16_t TableHdl, int16_t FieldNo, int32_t RecordId, TTdbChar* Text,
                                        int32_t MaxLen) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    std::u16string text;
    // GetLinkText's answer is passed on as it is, and Text is written only when that answer is 0,
    // so a failed lookup leaves the caller's buffer as it was.
    const int16_t found = cursor.GetLinkText(FieldNo, RecordId, text);
    if (found == 0) tdb::TdbCopyText(text, Text, MaxLen);
    return found;
  });
}

TDBENG_API int32_t TdbTableFindLinkedRecordId(int16_t TableHdl, int16_t FieldNo, const TTdbChar* Text,
                                              int32_t* MatchKind) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    int32_t matchKind = 0;
    const int32_t recordId = cursor.FindLinkedRecordId(FieldNo, tdb::TdbArgText(Text), matchKind);
    // MatchKind is optional; the record id is the cursor's answer whether or not a kind is written
    // back.
    if (MatchKind != nullptr) *MatchKind = matchKind;
    return recordId;
  });
}

// The display text of the current record, as a link column of another table shows it.
TDBENG_API int32_t TdbTableGetIdInfo(int16_t TableHdl, TTdbChar* IdInfo, int32_t MaxLen) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    std::u16string text;
    const int16_t found = cursor.GetIdInfo(text);
    // As with the link text, IdInfo is written only when GetIdInfo answers 0.
    if (found == 0) tdb::TdbCopyText(text, IdInfo, MaxLen);
    return found;
  });
}

// The name of the base table's column behind field FieldNo; a base table's fields are its own.
TDBENG_API int32_t TdbTableGetBaseField(int16_t TableHdl, int16_t FieldNo, TTdbChar* Name, int32_t MaxLen) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    const TTdbColumnDef* column = ColumnOf(cursor, FieldNo);
    if (column == nullptr) return kUnknownColumn;
    tdb::TdbCopyText(column->Name(), Name, MaxLen);
    return tdb::kTdbNoError;
  });
}

// The next record id handed out; at least 1.
TDBENG_API int32_t TdbTableSetNextRecordId(int16_t TableHdl, int32_t NextRecordId) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    auto* table = dynamic_cast<tdb::TTdbBaseTable*>(&cursor.Relation());
    // A relation that is no base table and a base table without a record-id column both answer
    // -22.
    if (table == nullptr || !HasRecordId(cursor)) return kNoRecordIdColumn;
    // Values below 1 are raised as engine error 49 naming the parameter, and TdbTableRoute turns
    // the exception into the call's answer.
    if (NextRecordId < 1) throw tdb::ETdbEngine(kInvalidParameter, {std::string("NextRecordId")});
    // Any negative answer of SetNextRecordId becomes kTdbEngineError.
    return table->SetNextRecordId(NextRecordId) < 0 ? tdb::kTdbEngineError : tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbTableGetAutoNo(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](tdb::TTdbCursor& cursor) -> int32_t {
    if (!HasRecordId(cursor)) return kNoRecordIdColumn;
    // While browsing with no current record (record number below 1) the answer is 0 without asking
    // the accessor; in edit or append mode it is the id of the record being worked on.
    if (cursor.Accessor().EditState() == tdb::TTdbEditState::esBrowse && cursor.GetRecordNo() < 1) return 0;
    return cursor.Accessor().GetRecordId();
  });
}

TDBENG_API int32_t TdbTableSetAutoNo(int16_t TableHdl, int32_t AutoNo) {
  return tdb::TdbTableRoute(TableHdl, [&](tdb::TTdbCursor& cursor) -> int32_t {
    if (!HasRecordId(cursor)) return kNoRecordIdColumn;
    // Only a record being appended takes a new id: browsing or editing answers -57, and AutoNo
    // itself is not range-checked here.
    if (cursor.Accessor().EditState() != tdb::TTdbEditState::esAppend) return kNotInEditMode;
    cursor.Accessor().SetRecordId(AutoNo);
    return tdb::kTdbNoError;
  });
}

}  // extern "C"
