// The engine as the commands use it: one session on one database directory, tables opened
// into its catalogue with a cursor each, and every negative result turned into an
// EToolFailure whose message joins the step, the interface's message and the engine's last
// error ("Opening table Qel: Wrong password. The supplied user credentials are invalid").
//
// A command that writes ends with Close (cursor, then session): changes may wait in the
// engine's cache until the database closes, so only a close that succeeded means they are in
// the files. The destructors close too, quietly, for a command that failed already.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tdbeng.h"

namespace tdbtool {

class TEngineSession {
 public:
  // Opens the database directory `dir`; `password` is the key tables are opened with.
  TEngineSession(const std::string& dir, std::optional<std::string> password);
  ~TEngineSession();
  TEngineSession(const TEngineSession&) = delete;
  TEngineSession& operator=(const TEngineSession&) = delete;

  // Closes the database; a failure (its changes could not be written) is an EToolFailure.
  void Close();

  int16_t Handle() const { return FSession; }
  const std::u16string& Password() const { return FPassword; }
  // `result` when it is not negative; otherwise a failure naming `step`.
  int32_t Check(int32_t result, const std::string& step) const;
  // The message a failure of `step` with `result` reports.
  std::string FailureMessage(int32_t result, const std::string& step) const;

  std::vector<std::string> TableNames() const;

 private:
  int16_t FSession = 0;
  std::string FDir;
  std::u16string FPassword;
  bool FOpen = false;
};

// A table opened into the session's catalogue and one cursor on it.
class TOpenTable {
 public:
  TOpenTable(const TEngineSession& session, const std::string& table);
  // A cursor on a relation the session already has open (a temporary result, for example).
  TOpenTable(const TEngineSession& session, int16_t relation, const std::string& name);
  ~TOpenTable();
  TOpenTable(const TOpenTable&) = delete;
  // Deletes the cursor; a failure is an EToolFailure.
  void Close();
  TOpenTable& operator=(const TOpenTable&) = delete;

  const TEngineSession& Session() const { return FSession; }
  int16_t Relation() const { return FRelation; }
  int16_t Cursor() const { return FCursor; }
  const std::string& Name() const { return FName; }
  int32_t Check(int32_t result, const std::string& step) const { return FSession.Check(result, step); }

  // Makes the named index the cursor's order (empty: record order).
  void SetIndex(const std::string& index);
  // Lets only the rows that pass `condition` through: collected once (static), or tested
  // while moving (incremental). Partial comparison is on, as in the program.
  void SetFilter(const std::string& condition, bool incremental);
  // Positions on the first row, or on the next one; false when there is none.
  bool First();
  bool Next();
  std::vector<std::string> IndexNames() const;
  // The index's readable specification and its kind: 2 primary, 1 unique, 0 neither.
  std::pair<std::string, int32_t> IndexDescription(const std::string& index, bool includeLength) const;

 private:
  void CreateCursor();

  const TEngineSession& FSession;
  std::string FName;
  int16_t FRelation = 0;
  int16_t FCursor = 0;
};

// Splits an interface list ("a;b" or "a,b") into its items.
std::vector<std::string> SplitList(const std::string& list, char separator);

}  // namespace tdbtool
