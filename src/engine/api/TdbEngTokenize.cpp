// TdbSessTokenizeSelection: checks a condition text the way a filter will compile it, so a
// program can validate a filter before it sets one; TdbSessTokenize does so over every relation
// of the session, TdbTableTokenize over the cursor's relation.
//
// Conditions are compiled where they are used, over one relation's columns, and keep no
// portable compiled form; the tokens handed out are therefore the checked text itself:
//   [int32 byte count][the text as UTF-16 code units in the machine's byte order]
#include <cstring>
#include <vector>

#include "TdbApiCursor.h"
#include "TdbApiText.h"
#include "TdbCursorCondition.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbRelation;

constexpr int kConditionSyntax = 1;
constexpr uint8_t kNoOptions = 0;
constexpr int kSelectionEmpty = 68;

// The relations the text may name: those of the listed cursors, the first one primary, or
// with no list every relation of the session's catalogue. False when a handle is no cursor of
// the session.
bool CollectRelations(tdb::TTdbLocalSession& session, const int16_t* tableHdls, int32_t count,
                      std::vector<const TTdbRelation*>& relations) {
  for (int32_t i = 0; i < count; ++i) {
    const tdb::TTdbCursorTarget target = tdb::ClassifyCursor(tdb::ApiRegistries(), tableHdls[i]);
    auto* cursor = dynamic_cast<tdb::TTdbApiCursor*>(target.Cursor);
    if (!target || cursor == nullptr || cursor->SessionHdl() != session.Handle()) return false;
    relations.push_back(&cursor->Cursor().Relation());
  }
  const tdb::TTdbCatalog* catalog = session.Catalog();
  if (count == 0 && catalog != nullptr) {
    for (tdb::TTdbRltnIdx rltnIdx = 1; rltnIdx <= catalog->MaxRltnIdx(); ++rltnIdx) {
      if (catalog->IsValidRltnIdx(rltnIdx)) relations.push_back(catalog->GetRelation(rltnIdx));
    }
  }
  return true;
}

// Compiles the text over the first relation that knows every name in it; raises the error
// of the primary relation when none does.
void CheckCondition(const std::vector<const TTdbRelation*>& relations, const std::u16string& text) {
  if (relations.empty()) throw tdb::ETdbEngine(kSelectionEmpty);
  try {
    tdb::TdbCompileCursorCondition(*relations.front(), text, kConditionSyntax, kNoOptions);
  } catch (const tdb::ETdbEngine&) {
    for (size_t i = 1; i < relations.size(); ++i) {
      try {
        tdb::TdbCompileCursorCondition(*relations[i], text, kConditionSyntax, kNoOptions);
        return;
      } catch (const tdb::ETdbEngine&) {
        // the next relation may know the names
      }
    }
    throw;
  }
}

}  // namespace

extern "C" {

TDBENG_API int32_t TdbSessTokenizeSelection(int16_t SessionHdl, const int16_t* TableHdls, int32_t TableHdlCount,
                                            int32_t /*ContextClassId*/, uint8_t* Tokens, const TTdbChar* Source,
                                            int32_t BufferSize) {
  return tdb::TdbLocalRoute(SessionHdl, [&](tdb::TTdbLocalSession& session) -> int32_t {
    if (TableHdlCount < 0 || (TableHdlCount > 0 && TableHdls == nullptr)) return tdb::kTdbInvalidTableHandle;
    std::vector<const TTdbRelation*> relations;
    if (!CollectRelations(session, TableHdls, TableHdlCount, relations)) return tdb::kTdbInvalidTableHandle;
    const std::u16string text = tdb::TdbArgText(Source);
    if (!text.empty()) CheckCondition(relations, text);
    const auto length = static_cast<int32_t>(text.size() * sizeof(char16_t));
    if (Tokens == nullptr || BufferSize < static_cast<int32_t>(sizeof length) + length) return tdb::kTdbBufferTooSmall;
    std::memcpy(Tokens, &length, sizeof length);
    std::memcpy(Tokens + sizeof length, text.data(), static_cast<size_t>(length));
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbSessTokenize(int16_t SessHdl, const TTdbChar* Source, uint8_t* Tokens, int32_t BufferSize) {
  return TdbSessTokenizeSelection(SessHdl, nullptr, 0, 0, Tokens, Source, BufferSize);
}

TDBENG_API int32_t TdbTableTokenize(int16_t TableHdl, const TTdbChar* Source, uint8_t* Tokens, int32_t BufferSize) {
  return tdb::TdbApiCursorRoute(TableHdl, [&](tdb::TTdbApiCursor& cursor) {
    return TdbSessTokenizeSelection(cursor.SessionHdl(), &TableHdl, 1, 0, Tokens, Source, BufferSize);
  });
}

}  // extern "C"
