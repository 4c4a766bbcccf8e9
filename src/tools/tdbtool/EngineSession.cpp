/*
 * Wraps the engine's handle-based interface in two owning classes. TEngineSession creates a
 * session handle, opens the database directory in it and keeps the password as UTF-16 for every
 * table opened later. TOpenTable borrows that session by reference, opens or adopts a relation and
 * creates one cursor on it, so it must be closed or destroyed before its session. Every interface
 * result goes through TEngineSession::Check, which passes non-negative results on and turns
 * negative ones into a ToolError built by FailureMessage.
 */
#include "EngineSession.h"

#include <utility>

#include "ToolFailure.h"
#include "Utf.h"

namespace tdbtool {

namespace {

constexpr int32_t kMessageLength = 1024;
constexpr uint16_t kAllRights = 0x0F;  // append, edit, delete, index

std::string InterfaceMessage(int32_t result) {
  // One unit more than the length handed to the interface, so the text stays zero-terminated even
  // when the message fills all kMessageLength units.
  std::u16string buffer(kMessageLength + 1, u'\0');
  TdbGetErrorMsg(result, reinterpret_cast<TTdbChar*>(buffer.data()), kMessageLength);
  return EncodeUtf8(reinterpret_cast<const TTdbChar*>(buffer.data()));
}

}  // namespace

TEngineSession::TEngineSession(const std::string& dir, std::optional<std::string> password) : FDir(dir) {
  const std::u16string none;
  const int32_t session = TdbCreateSession(Arg(none));
  // Check cannot be used yet because there is no session to ask for its last error; zero also
  // counts as failure here, unlike in Check.
  if (session <= 0) throw ToolError("Creating session: " + InterfaceMessage(session));
  FSession = static_cast<int16_t>(session);
  if (password) FPassword = Utf16Argument(*password, "the password");
  const std::u16string location = Utf16Argument(dir, "the database directory");
  Check(TdbSessOpenDb(FSession, Arg(location), nullptr, nullptr, 0, 0), "Opening database " + dir);
  // Set only once the database is open, so the destructor closes only what was opened.
  FOpen = true;
}

TEngineSession::~TEngineSession() {
  if (FOpen) TdbSessCloseDb(FSession);
  TdbSessDelete(FSession);
}

void TEngineSession::Close() {
  // Cleared before the close is checked, so a failed close is not attempted again by the
  // destructor.
  FOpen = false;
  Check(TdbSessCloseDb(FSession), "Closing database " + FDir);
}

std::string TEngineSession::FailureMessage(int32_t result, const std::string& step) const {
  std::string message = step + ": " + InterfaceMessage(result);
  int32_t code = 0;
  std::u16string buffer(kMessageLength + 1, u'\0');
  // The engine's own text is added only when asking for it succeeds and reports a nonzero code.
  if (TdbSessGetLastError(FSession, &code, reinterpret_cast<TTdbChar*>(buffer.data()), kMessageLength) >= 0 &&
      code != 0) {
    const std::string engine = EncodeUtf8(reinterpret_cast<const TTdbChar*>(buffer.data()));
    if (!engine.empty()) message += ". " + engine;
    // A condition that does not compile names the place of the error in its line.
    if (const int32_t column = TdbSessGetLastErrorPos(FSession, nullptr, 0); column > 0)
      message += " at column " + std::to_string(column);
  }
  return message;
}

int32_t TEngineSession::Check(int32_t result, const std::string& step) const {
  if (result < 0) throw ToolError(FailureMessage(result, step));
  return result;
}

std::vector<std::string> TEngineSession::TableNames() const {
  // The first call, without a buffer, answers the length of the list; the second fills a buffer
  // one unit longer than that.
  const int32_t length = Check(TdbSessGetTableNames(FSession, nullptr, 0), "Listing tables");
  std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
  Check(TdbSessGetTableNames(FSession, reinterpret_cast<TTdbChar*>(buffer.data()), length), "Listing tables");
  return SplitList(EncodeUtf8(reinterpret_cast<const TTdbChar*>(buffer.data())), ';');
}

TOpenTable::TOpenTable(const TEngineSession& session, const std::string& table) : FSession(session), FName(table) {
  const std::u16string name = Utf16Argument(table, "the table name");
  const std::string step = "Opening table " + table;
  FRelation = static_cast<int16_t>(
      session.Check(TdbSessOpenTable(session.Handle(), Arg(name), Arg(session.Password()), kAllRights, 0, 0), step));
  CreateCursor();
}

TOpenTable::TOpenTable(const TEngineSession& session, int16_t relation, const std::string& name)
    : FSession(session), FName(name), FRelation(relation) {
  CreateCursor();
}

void TOpenTable::CreateCursor() {
  const std::u16string none;
  FCursor = static_cast<int16_t>(Check(TdbTableCreate(FRelation, Arg(none)), "Opening a cursor on " + FName));
}

TOpenTable::~TOpenTable() {
  if (FCursor != 0) TdbTableDelete(FCursor);
}

void TOpenTable::Close() {
  // The handle is zeroed before deletion, so the destructor never deletes the cursor a second
  // time, even when this deletion fails.
  Check(TdbTableDelete(std::exchange(FCursor, 0)), "Closing " + FName);
}

void TOpenTable::SetIndex(const std::string& index) {
  const std::u16string name = Utf16Argument(index, "the index name");
  Check(TdbTableSetIndex(FCursor, Arg(name), 0), "Setting index " + index);
}

void TOpenTable::SetFilter(const std::string& condition, bool incremental) {
  constexpr int32_t kStatic = 0x41;
  constexpr int32_t kIncremental = 0x4F;
  constexpr int32_t kPartialComparison = 0x20;
  const std::u16string text = Utf16Argument(condition, "the condition");
  Check(TdbTableSetSQLFilter(FCursor, Arg(text), (incremental ? kIncremental : kStatic) | kPartialComparison, 1),
        "Setting filter");
  Check(TdbTableActivateFilter(FCursor, 1), "Setting filter");
}

bool TOpenTable::First() {
  constexpr int32_t kNoRecord = -11;
  const int32_t result = TdbTableFirst(FCursor);
  // The result that stands for no row ends the walk quietly; any other negative result throws.
  // First needs a positive result, Next only a non-negative one.
  return result != kNoRecord && Check(result, "Moving to the first row") > 0;
}

bool TOpenTable::Next() {
  constexpr int32_t kNoRecord = -11;
  const int32_t result = TdbTableMoveBy(FCursor, 1);
  return result != kNoRecord && Check(result, "Moving to the next row") >= 0;
}

std::vector<std::string> TOpenTable::IndexNames() const {
  // Index names are at most 40 characters and a table has at most 50 indexes.
  std::u16string buffer(50 * 41 + 1, u'\0');
  // That is 2050 units of names and separators, handed over as the length, plus one for the
  // terminating zero.
  Check(TdbRltnGetIndexNames(FRelation, reinterpret_cast<TTdbChar*>(buffer.data()),
                             static_cast<int32_t>(buffer.size() - 1)),
        "Reading index names");
  return SplitList(EncodeUtf8(reinterpret_cast<const TTdbChar*>(buffer.data())), ',');
}

std::pair<std::string, int32_t> TOpenTable::IndexDescription(const std::string& index, bool includeLength) const {
  const std::u16string name = Utf16Argument(index, "the index name");
  std::u16string buffer(4097, u'\0');
  // The checked result is itself the index kind returned below.
  const int32_t kind =
      Check(TdbRltnGetIndexDesc(FRelation, Arg(name), reinterpret_cast<TTdbChar*>(buffer.data()), 4096, 1,
                                includeLength ? 1 : 0),
            "Reading index " + index);
  return {EncodeUtf8(reinterpret_cast<const TTdbChar*>(buffer.data())), kind};
}

// Empty items are dropped: "a;;b;" gives a and b, and an empty list gives no items.
std::vector<std::string> SplitList(const std::string& list, char separator) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(separator, start);
    if (end == std::string::npos) end = list.size();
    if (end > start) items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

}  // namespace tdbtool
