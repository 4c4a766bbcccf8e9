// Session functions that make, empty and remove whole tables in the database directory.
#include <string>
#include <vector>

#include "TdbApiRoutes.h"
#include "TdbApiText.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbLocalSession;

// EncryptionMethod must lie between 0 and this member's value, inclusive.
constexpr int16_t kLastEncryptionMethod = static_cast<int16_t>(tdb::TTdbEncryptionMethod::temRijndael);

// A negative answer from the session becomes the function's own failure code and any other answer
// passes through: -3 with failure -51 gives -51, 0 stays 0.
int32_t Result(int32_t sessionResult, int32_t failure) { return sessionResult < 0 ? failure : sessionResult; }

}  // namespace

extern "C" {

TDBENG_API int32_t TdbSessCreateTable(int16_t SessHdl, const TTdbChar* TableName, int16_t Level,
                                      const TTdbFieldSpec* Fields, int32_t FieldCount, const TTdbChar* Collation,
                                      const TTdbChar* Password, int16_t EncryptionMethod) {
  constexpr int32_t kCouldNotCreateTable = -14;
  return tdb::TdbLocalRoute(
      SessHdl,
      [&](TTdbLocalSession& session) -> int32_t {
        // A negative count, or a positive one without an array, fails before anything is made; 0
        // with a null Fields is accepted and gives an empty column list.
        if (FieldCount < 0 || (FieldCount > 0 && Fields == nullptr)) return kCouldNotCreateTable;
        if (EncryptionMethod < 0 || EncryptionMethod > kLastEncryptionMethod) return kCouldNotCreateTable;
        std::vector<tdb::TTdbColumnSpec> columns;
        // One column spec is built per field, in the caller's order.
        columns.reserve(static_cast<size_t>(FieldCount));
        for (int32_t i = 0; i < FieldCount; ++i) {
          const TTdbFieldSpec& field = Fields[i];
          // Fixed-size arrays from the caller need not hold their terminator.
          columns.push_back({tdb::TdbFieldText(field.Name), field.Options, tdb::TdbFieldText(field.RangeOrFormula),
                             tdb::TdbFieldText(field.SelectOrLink), static_cast<uint16_t>(field.FldType),
                             field.Param});
        }
        // The table name goes to the session as UTF-8 text, while collation and password go as
        // UTF-16.
        return Result(session.CreateTable(tdb::TdbArgUtf8(TableName), columns, Level, tdb::TdbArgText(Collation),
                                          tdb::TdbArgText(Password),
                                          static_cast<tdb::TTdbEncryptionMethod>(EncryptionMethod)),
                      kCouldNotCreateTable);
      },
      [](const tdb::ETdbEngine&) { return kCouldNotCreateTable; });
}

TDBENG_API int32_t TdbSessDeleteTable(int16_t SessHdl, const TTdbChar* TableName, const TTdbChar* Key) {
  constexpr int32_t kCouldNotDeleteTable = -51;
  return tdb::TdbLocalRoute(
      SessHdl,
      [&](TTdbLocalSession& session) {
        // Deleting collapses any negative answer and any engine exception into -51 the same way.
        return Result(session.DeleteTable(tdb::TdbArgUtf8(TableName), tdb::TdbArgText(Key)), kCouldNotDeleteTable);
      },
      [](const tdb::ETdbEngine&) { return kCouldNotDeleteTable; });
}

TDBENG_API int32_t TdbSessEmptyTable(int16_t SessHdl, const TTdbChar* TableName, const TTdbChar* Key) {
  return tdb::TdbLocalRoute(SessHdl, [&](TTdbLocalSession& session) {
    // No exception handler is given here, so TdbLocalRoute's own handling applies to engine
    // exceptions, and a negative answer becomes kTdbEngineError.
    return Result(session.EmptyTable(tdb::TdbArgUtf8(TableName), tdb::TdbArgText(Key)), tdb::kTdbEngineError);
  });
}

}  // extern "C"
