// Enumerations shared by the dataset framework's classes.
#pragma once

namespace tdb::da {

// Which buffer the field objects read and write follows from the state: the active record in
// browse, edit and insert; a key buffer in set-key; the calculation buffer in calc-fields and
// internal-calc; the buffer under test in filter; the new value in new-value.
enum class TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
  dsInternalCalc, dsBlockRead
};

// Edit and insert: the active record's buffer holds changes not yet posted.
inline bool IsEditState(TDataSetState state) {
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };

// Stored in every record buffer: where the record stands relative to the cursor's rows.
enum class TBookmarkFlag { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

// What a dataset tells its data links.
enum class TDataEvent {
  deFieldChange,      // one field of the active record changed
  deRecordChange,     // the active record's values changed
  deDataSetChange,    // the buffered records were re-read
  deDataSetScroll,    // the active record moved inside the buffered records
  deLayoutChange,     // fields were added, removed or reordered
  deUpdateRecord,     // controls must write their pending values into the fields
  deUpdateState,      // the state (browse, edit, insert ...) changed
  deCheckBrowseMode,  // about to leave edit or insert mode
  dePropertyChange    // a property that decides what the dataset shows changed
};

enum class TFieldKind { fkData, fkCalculated };

enum class TFieldType {
  ftUnknown, ftString, ftWideString, ftSmallInt, ftInteger, ftLargeInt, ftWord, ftFloat,
  ftBoolean, ftDate, ftTime, ftDateTime, ftMemo, ftWideMemo, ftBlob, ftAutoInc, ftGuid
};

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum class TDataAction { daFail, daAbort, daRetry };

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

}  // namespace tdb::da
