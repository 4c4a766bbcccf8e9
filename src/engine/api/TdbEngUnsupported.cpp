// Functions of subsystems this engine does not carry: SQL statements, full-text indexing,
// import and export (batch moves included), the links of tables beyond link columns (static
// links, relation tables, master/detail links, primary relations), restructuring, copying,
// backing up and compressing databases, and the programs of the procedural language. Each
// checks its handle like every function (the kind's code when invalid); a valid handle answers
// -19 "Function can not be called in this context" with engine error 187 "This feature is not
// supported: <feature>" as its session's last error. The general functions have no session to
// keep it and answer -19 alone. Nothing creates statements, so a session asking for one gets
// the same answer.
#include "TdbApiRoutes.h"
#include "tdbeng.h"

namespace {

using tdb::ETdbEngine;

// Engine error number that TMissing throws; each function below supplies only the feature text
// that fills the message.
constexpr int kFeatureNotSupported = 187;

// Handed to every route as its second function object. It ignores the error it is given and
// returns kTdbNotInThisContext, so the error's own number never becomes the result code.
struct TNotInThisContext {
  int32_t operator()(const ETdbEngine&) const { return tdb::kTdbNotInThisContext; }
};

// An operation that fails because `Feature` is missing.
template <const char* Feature>
struct TMissing {
  // A member template, so one TMissing type serves every route whatever object the handle resolved
  // to (statement, relation, cursor or session); the target itself is never read.
  template <class Target>
  int32_t operator()(const Target&) const {
    // The feature text is the error's one argument; the operator never returns normally.
    throw ETdbEngine(kFeatureNotSupported, {Feature});
  }
};

// Arrays with static storage, not string literals, because only such an object can be a pointer
// template argument; each array gives TMissing a distinct type.
constexpr char kSql[] = "SQL statements";
constexpr char kFullText[] = "full-text indexes";
constexpr char kImportExport[] = "import and export";
constexpr char kTableLinks[] = "links between tables";
constexpr char kRestructure[] = "restructuring tables";
constexpr char kDatabaseCopies[] = "copying, backing up and compressing databases";

// Shared by all TdbStmt functions: an invalid handle gets the route's statement-handle code, a
// valid one the missing SQL feature.
int32_t Statement(int16_t stmtHdl) {
  return tdb::TdbStatementRoute(stmtHdl, TMissing<kSql>{}, TNotInThisContext{});
}
// Full-text functions come in two handle kinds, so relation handles and cursor handles each have
// their own helper with the same feature text.
int32_t FullTextRelation(int16_t rltnHdl) {
  return tdb::TdbRelationRoute(rltnHdl, TMissing<kFullText>{}, TNotInThisContext{});
}
int32_t FullTextCursor(int16_t tableHdl) {
  return tdb::TdbCursorRoute(tableHdl, TMissing<kFullText>{}, TNotInThisContext{});
}
// Every import, export and batch-move function checks only its first table handle here.
int32_t ImportExport(int16_t tableHdl) {
  return tdb::TdbCursorRoute(tableHdl, TMissing<kImportExport>{}, TNotInThisContext{});
}
// Table links reach the API through three handle kinds, each checked by its own route before the
// same feature error.
int32_t SessionTableLinks(int16_t sessHdl) {
  return tdb::TdbSessionRoute(sessHdl, TMissing<kTableLinks>{}, TNotInThisContext{});
}
int32_t RelationTableLinks(int16_t rltnHdl) {
  return tdb::TdbRelationRoute(rltnHdl, TMissing<kTableLinks>{}, TNotInThisContext{});
}
int32_t CursorTableLinks(int16_t tableHdl) {
  return tdb::TdbCursorRoute(tableHdl, TMissing<kTableLinks>{}, TNotInThisContext{});
}
// Compressing, backing up and copying a structure all take a session handle and share this one
// feature text.
int32_t DatabaseCopies(int16_t sessHdl) {
  return tdb::TdbSessionRoute(sessHdl, TMissing<kDatabaseCopies>{}, TNotInThisContext{});
}

}  // namespace

extern "C" {

// Takes the session route, not the statement route, because its argument is a session handle; a
// valid session gets the SQL error, so no statement handle is ever returned here.
TDBENG_API int32_t TdbSessCreateStatement(int16_t SessHdl) {
  return tdb::TdbSessionRoute(SessHdl, TMissing<kSql>{}, TNotInThisContext{});
}

// Arguments after the handle are left unnamed because nothing reads them; only the handle decides
// the answer.
TDBENG_API int32_t TdbStmtSetSqlText(int16_t StmtHdl, const TTdbChar*) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtSetCompat(int16_t StmtHdl, TTdbBool) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtAddParam(int16_t StmtHdl, const TTdbChar*, int16_t) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtSetParam(int16_t StmtHdl, const TTdbChar*, const TTdbChar*) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtClearParams(int16_t StmtHdl) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtPrepare(int16_t StmtHdl) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtIsPrepared(int16_t StmtHdl) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtUnprepare(int16_t StmtHdl) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtExecute(int16_t StmtHdl) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtGetErrorPos(int16_t StmtHdl, int32_t*, int32_t*) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtCreateResultTableHdl(int16_t StmtHdl, const TTdbChar*) {
  return Statement(StmtHdl);
}
TDBENG_API int32_t TdbStmtDelete(int16_t StmtHdl) {
  return Statement(StmtHdl);
}

// The full-text relation functions differ only in their ignored arguments; index names and
// specifications are never examined.
TDBENG_API int32_t TdbRltnGetFulltextIndexSpec(int16_t RltnHdl, int32_t, TTdbChar*, int32_t) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnFullTextIndexGetIndexNames(int16_t RltnHdl, TTdbChar*, int32_t) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnFullTextIndexGetRelationNames(int16_t RltnHdl, const TTdbChar*, TTdbChar*,
                                                        int32_t) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnCreateFullTextIndex(int16_t RltnHdl, const TTdbChar*, const TTdbChar*,
                                              const TTdbChar*) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnCreateFullTextIndex2(int16_t RltnHdl, const TTdbChar*, const TTdbChar*,
                                               const TTdbChar*, const TTdbChar*) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnRefreshFullTextIndex(int16_t RltnHdl, const TTdbChar*) {
  return FullTextRelation(RltnHdl);
}
TDBENG_API int32_t TdbRltnDeleteFulltextIndex(int16_t RltnHdl, const TTdbChar*) {
  return FullTextRelation(RltnHdl);
}
// Word filters and full-text marks are cursor functions, so the cursor's handle is checked instead
// of a relation handle.
TDBENG_API int32_t TdbTableSetWordFilter(int16_t TableHdl, const TTdbChar*, const TTdbChar*,
                                         int16_t) {
  return FullTextCursor(TableHdl);
}
TDBENG_API int32_t TdbTableMarkFullText(int16_t TableHdl, const TTdbChar*, const TTdbChar*,
                                        const TTdbChar*) {
  return FullTextCursor(TableHdl);
}

// Only the source cursor handle is checked; the two other handle arguments are ignored.
TDBENG_API int32_t TdbTableBatchMove(int16_t TableHdl, int16_t, int16_t) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableExportToTdb(int16_t TableHdl, const TTdbChar*, int16_t) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableExportToText(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableExportToDBase(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableExportToXml(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableImportFromTdb(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableImportFromText(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}
TDBENG_API int32_t TdbTableImportFromDBase(int16_t TableHdl, const TTdbChar*, const TTdbChar*) {
  return ImportExport(TableHdl);
}

// Long operations report to their progress callbacks; there is no break key to enable.
TDBENG_API int32_t TdbEnableBreak(TTdbBool) {
  // No route is involved, so nothing is checked and no session's last error changes.
  return tdb::kTdbNotInThisContext;
}
// The project directory is where programs of the procedural language are found.
TDBENG_API int32_t TdbSetProjectDir(const TTdbChar*) {
  return tdb::kTdbNotInThisContext;
}

// The relation handle argument is not checked; a valid session alone leads to the feature error.
TDBENG_API int32_t TdbSessSetPrimaryRltn(int16_t SessHdl, int16_t) {
  return SessionTableLinks(SessHdl);
}
TDBENG_API int32_t TdbSessCheckStaticLink(int16_t SessHdl, const TTdbChar*, const TTdbChar*) {
  return SessionTableLinks(SessHdl);
}
TDBENG_API int32_t TdbSessGetStaticLinks(int16_t SessHdl, const TTdbChar*, TTdbChar*, int32_t) {
  return SessionTableLinks(SessHdl);
}
// For a valid handle the result is -19, which is no relation handle; callers must test for a
// negative value before using it as one.
TDBENG_API int32_t TdbRltnGetParentRltn(int16_t RltnHdl) {
  return RelationTableLinks(RltnHdl);
}
TDBENG_API int32_t TdbRltnGetRelationTableName(int16_t RltnHdl, const TTdbChar*, TTdbChar*, int32_t) {
  return RelationTableLinks(RltnHdl);
}
// Answers -19 for a valid handle instead of a yes or no, so the result has to be tested for being
// negative before it is read as a flag.
TDBENG_API int32_t TdbRltnIsAdlRltn(int16_t RltnHdl) {
  return RelationTableLinks(RltnHdl);
}
TDBENG_API int32_t TdbRltnGetMasterLink(int16_t RltnHdl, TTdbChar*, int32_t) {
  return RelationTableLinks(RltnHdl);
}
// Only the first table handle is checked; the second handle and the link texts are ignored.
TDBENG_API int32_t TdbTableLink(int16_t TableHdl, int16_t, const TTdbChar*, const TTdbChar*) {
  return CursorTableLinks(TableHdl);
}
TDBENG_API int32_t TdbTableCreateRelTable(int16_t TableHdl, const void*, const TTdbChar*) {
  return CursorTableLinks(TableHdl);
}
TDBENG_API int32_t TdbTableChangeRelEntry(int16_t TableHdl, int32_t, int32_t, int32_t) {
  return CursorTableLinks(TableHdl);
}

// The only restructuring function, so it calls the relation route directly instead of through a
// helper.
TDBENG_API int32_t TdbRltnRestructure(int16_t RltnHdl, const TTdbFieldSpec*, int32_t, int16_t, const TTdbChar*,
                                      int16_t) {
  return tdb::TdbRelationRoute(RltnHdl, TMissing<kRestructure>{}, TNotInThisContext{});
}

// Valid sessions get the feature error; the database is not touched.
TDBENG_API int32_t TdbSessCompressDatabase(int16_t SessHdl) {
  return DatabaseCopies(SessHdl);
}
TDBENG_API int32_t TdbSessBackupDatabase(int16_t SessHdl, const TTdbChar*, int16_t) {
  return DatabaseCopies(SessHdl);
}
TDBENG_API int32_t TdbSessCopyStructure(int16_t SessHdl, const TTdbChar*, const TTdbChar*) {
  return DatabaseCopies(SessHdl);
}

}  // extern "C"
