// The columns of a table in record order. Owns its definitions and keeps every column's
// Position equal to the sum of the sizes (and gaps) before it; the record size follows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TdbColumnDef.h"

namespace tdb {

class TTdbColumnDefs {
 public:
  TTdbColumnDefs() = default;
  TTdbColumnDefs(const TTdbColumnDefs& other);
  TTdbColumnDefs& operator=(const TTdbColumnDefs& other);
  TTdbColumnDefs(TTdbColumnDefs&&) = default;
  TTdbColumnDefs& operator=(TTdbColumnDefs&&) = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  TTdbColumnDef& operator[](int index) { return *FItems[index]; }
  const TTdbColumnDef& operator[](int index) const { return *FItems[index]; }

  // Appends and returns the column.
  TTdbColumnDef& Add(std::unique_ptr<TTdbColumnDef> column);
  void Delete(int index);
  void Clear();
  // Recomputes positions after a column's size or gap was changed.
  void UpdatePositions();

  // Bytes per record: the end of the last column plus any trailing gap.
  int RecordSize() const;
  // Bytes of dropped obsolete columns after the last column.
  int TrailingGap() const { return FTrailingGap; }
  void SetTrailingGap(int gap) { FTrailingGap = gap; }
  // Forgets the gaps: the columns pack from offset 0 as for a new table.
  void RemoveGaps();

  // Index of the column named `name` (compared without regard to case), or -1.
  int IndexOf(const std::u16string& name) const;
  // The record-id column, or null.
  const TTdbRecordIdColumnDef* RecordIdColumn() const;
  TTdbRecordIdColumnDef* RecordIdColumn();

  // Renames columns that repeat an earlier name (without regard to case) and names nameless
  // ones: for n = 2, 3, ... the candidate "%s_%d" (the base cut so that the candidate has at
  // most 40 characters) that no other column has. A nameless column's base is "Column".
  void MakeNamesUnique();

 private:
  std::vector<std::unique_ptr<TTdbColumnDef>> FItems;
  int FTrailingGap = 0;
};

// Case-insensitive equality of two column or key names.
bool SameName(const std::u16string& a, const std::u16string& b);

}  // namespace tdb
