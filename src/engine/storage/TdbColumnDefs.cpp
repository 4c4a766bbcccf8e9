/*
 * Keeps a table's column definitions in record order, owns them, and recomputes each byte offset
 * when columns are added or deleted or their gaps are removed. Names compare without regard to
 * case through per-unit folding, which IndexOf and MakeNamesUnique share. Copies clone each
 * definition through its virtual Clone, so subclass fields survive.
 */
#include "TdbColumnDefs.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

namespace tdb {

namespace {

constexpr size_t kMaxColumnName = 40;

// Folds one UTF-16 code unit. A fold that would leave the BMP keeps the unit, so such characters
// compare only exactly.
char16_t Fold(char16_t unit) {
  const UChar32 folded = u_foldCase(unit, U_FOLD_CASE_DEFAULT);
  return folded <= 0xFFFF ? static_cast<char16_t>(folded) : unit;
}

// The suffix stays whole and the base is cut: a 45-character base with n = 2 keeps 38 characters
// plus "_2", 40 in all.
std::u16string Candidate(const std::u16string& base, int n) {
  std::u16string suffix = u"_";
  for (char c : std::to_string(n)) suffix += static_cast<char16_t>(c);
  const size_t room = kMaxColumnName > suffix.size() ? kMaxColumnName - suffix.size() : 0;
  return base.substr(0, std::min(base.size(), room)) + suffix;
}

}  // namespace

bool SameName(const std::u16string& a, const std::u16string& b) {
  // Folding maps one unit to one unit, so names of different length never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

TTdbColumnDefs::TTdbColumnDefs(const TTdbColumnDefs& other) { *this = other; }

TTdbColumnDefs& TTdbColumnDefs::operator=(const TTdbColumnDefs& other) {
  if (this == &other) return *this;
  FItems.clear();
  for (const auto& item : other.FItems) FItems.push_back(item->Clone());
  FTrailingGap = other.FTrailingGap;
  return *this;
}

TTdbColumnDef& TTdbColumnDefs::Add(std::unique_ptr<TTdbColumnDef> column) {
  FItems.push_back(std::move(column));
  UpdatePositions();
  return *FItems.back();
}

void TTdbColumnDefs::Delete(int index) {
  FItems.erase(FItems.begin() + index);
  UpdatePositions();
}

void TTdbColumnDefs::Clear() {
  FItems.clear();
  FTrailingGap = 0;
}

void TTdbColumnDefs::UpdatePositions() {
  int position = 0;
  for (auto& item : FItems) {
    // Each gap is skipped before the column it precedes: sizes 4 and 10 with a gap of 6 before the
    // second give positions 0 and 10.
    position += item->FLeadingGap;
    item->FPosition = position;
    position += item->FSize;
  }
}

int TTdbColumnDefs::RecordSize() const {
  if (FItems.empty()) return FTrailingGap;
  const TTdbColumnDef& last = *FItems.back();
  return last.Position() + last.Size() + FTrailingGap;
}

void TTdbColumnDefs::RemoveGaps() {
  for (auto& item : FItems) item->FLeadingGap = 0;
  FTrailingGap = 0;
  UpdatePositions();
}

int TTdbColumnDefs::IndexOf(const std::u16string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameName(FItems[i]->Name(), name)) return i;
  return -1;
}

const TTdbRecordIdColumnDef* TTdbColumnDefs::RecordIdColumn() const {
  for (const auto& item : FItems)
    if (item->ColumnType() == ctRecordId) return static_cast<const TTdbRecordIdColumnDef*>(item.get());
  return nullptr;
}

TTdbRecordIdColumnDef* TTdbColumnDefs::RecordIdColumn() {
  // Casting away const only undoes as_const on this already non-const object.
  return const_cast<TTdbRecordIdColumnDef*>(std::as_const(*this).RecordIdColumn());
}

void TTdbColumnDefs::MakeNamesUnique() {
  auto taken = [this](const std::u16string& name, size_t except) {
    for (size_t j = 0; j < FItems.size(); ++j)
      if (j != except && SameName(FItems[j]->Name(), name)) return true;
    return false;
  };
  // Earlier columns keep their names and later repeats are renamed, while taken checks every other
  // column. For "A", "a", "A_2", the second column skips "a_2", which matches "A_2", and becomes
  // "a_3".
  for (size_t i = 0; i < FItems.size(); ++i) {
    const bool nameless = FItems[i]->Name().empty();
    bool repeats = false;
    for (size_t j = 0; j < i && !repeats; ++j) repeats = SameName(FItems[j]->Name(), FItems[i]->Name());
    if (!nameless && !repeats) continue;
    const std::u16string base = nameless ? u"Column" : FItems[i]->Name();
    for (int n = 2;; ++n) {
      std::u16string candidate = Candidate(base, n);
      if (!taken(candidate, i)) {
        FItems[i]->SetName(std::move(candidate));
        break;
      }
    }
  }
}

}  // namespace tdb
