// Test fixture for cursors: the classification table "Qel" (KOD, MEGNEV; indexes KOD and INDMN)
// in a session's catalogue, cursors on it in this or another session, and record buffers
// holding the values a key search or a range is built from.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SessionFixture.h"
#include "TdbCursor.h"

namespace tdb::test {

class TCursorFixture : public TSessionFixture {
 public:
  // Static and incremental filters as the data-access component sets them.
  static constexpr int kStaticMode = 0x41;
  static constexpr int kIncrementalMode = 0x4F;
  static constexpr TTdbExpressionSyntax kSql = TTdbExpressionSyntax::tesVazadOZA;

  static std::u16string Kod(TTdbCursor& cursor) { return cursor.Accessor().GetAsString(1); }


  std::unique_ptr<TTdbCursor> NewCursor(TTdbRltnIdx rltnIdx, TTestSession& session, int16_t tableHdl = 1) {
    auto cursor = std::make_unique<TTdbCursor>(tableHdl, *session.Catalog, rltnIdx, u"Cursor");
    cursor->Open();
    return cursor;
  }
  std::unique_ptr<TTdbCursor> NewCursor(TTdbRltnIdx rltnIdx, int16_t tableHdl = 1) {
    return NewCursor(rltnIdx, Session, tableHdl);
  }


  // A record buffer of the cursor's relation with KOD (and MEGNEV when given).
  static std::vector<uint8_t> Values(TTdbCursor& cursor, const std::u16string& kod, const std::u16string& name = u"") {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()), 0);
    cursor.Relation().SetAsStringW(record.data(), 1, kod);
    cursor.Relation().SetAsStringW(record.data(), 2, name);
    return record;
  }

  // The codes of every row, walked from First.
  static std::vector<std::u16string> Walk(TTdbCursor& cursor) {
    std::vector<std::u16string> codes;
    for (int16_t result = cursor.First(); result >= 0; result = cursor.Next()) codes.push_back(Kod(cursor));
    return codes;
  }

  // Appends a record through the cursor.
  static int16_t AppendCode(TTdbCursor& cursor, const std::u16string& kod) {
    if (const int16_t result = cursor.Append(); result < 0) return result;
    cursor.Accessor().SetAsStringW(1, kod);
    cursor.Accessor().SetAsStringW(2, u"Név " + kod);
    return cursor.AppendConfirm();
  }
};

}  // namespace tdb::test
