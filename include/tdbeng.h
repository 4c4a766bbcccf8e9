/*
 * tdbeng.h: the table engine's flat interface, and its only public header.
 *
 * Everything is reached through small integer handles:
 *   session handle   1..100   a slot of the process-wide session list
 *   relation handle  (session - 1) * 256 + slot, slot 1..254 of the session's catalogue
 *   table handle     1..255   one cursor each, a slot of the process-wide cursor table
 *   statement handle 1..255   a position in the process-wide statement list
 * Values of 256 and above would name remote objects; this engine has no remote subsystem, so
 * they are invalid, as is every location that contains "@".
 *
 * Every function returns a non-negative value on success (0, a handle, a count, a position,
 * or a boolean as 0/1) and a negative result code on failure; TdbGetErrorMsg gives the code's
 * text, TdbSessGetLastError the engine error number and message behind it. No function
 * throws, and none keeps a pointer the caller passed beyond the call (callbacks excepted).
 *
 * Text is zero-terminated UTF-16 (TTdbChar, 16-bit code units); a null string counts as
 * empty. A returned string goes into a caller buffer of MaxLen + 1 characters: at most
 * MaxLen characters are copied and a terminating zero always follows them; a character of two
 * units (a surrogate pair) is copied whole or left out, never cut in half. A null buffer or a
 * negative MaxLen receives nothing. Lists whose length the caller cannot know beforehand say
 * so: TdbSessGetTableNames answers the full length of its list, so a caller can size the
 * buffer and ask again; TdbRltnGetIndexNames and TdbTableGetAccess answer 0 and cut their
 * text to MaxLen (TextLen) characters.
 *
 * Threads. Any thread may call the interface: creating and deleting sessions and table
 * handles is serialised inside. A session, its relations, cursors and statements belong to
 * one thread at a time; two threads that share them must serialise their calls themselves.
 * Callbacks (the change callback of TdbTableSetOnChangeProc, the password callback) run on
 * the thread of the call that caused them, inside that call: they may read, but must not
 * close, delete or change anything of the session that called them.
 *
 * Processes. Several processes may share a database; they coordinate through the tables' lock
 * files. fork: a child may use the engine only when the parent had no database open at the
 * moment of the fork (an open database runs a thread and holds locks, which do not pass to
 * a child); the child opens sessions of its own and never uses a handle of its parent.
 *
 * Record buffers (TdbTableGetRecord, TdbTableSetRecord, TdbTableSetRange, TdbTableLocateRec2)
 * hold TdbTableGetRecordSize bytes: each column at its InternalPosition (TdbTableGetFieldSpec),
 * taking DataSize bytes, all numbers little-endian. A nullable column has an indicator byte,
 * 1 for a value and 0 for NULL, before its value at table level 6 and after it at levels 1 to
 * 5; RecordId, Link, Enum, Memo, WideMemo, Blob and Relation columns have none (0 is NULL).
 * A String is a length prefix (1 byte when the value part is at most 256 bytes, else 2 bytes)
 * and the characters in the column's 8-bit code page; a WideString a 2-byte count and UTF-16
 * units; Memo, WideMemo and Blob columns hold a 4-byte reference that only the engine writes
 * (set their values with the blob functions; TdbTableSetRecord ignores a negative one, and
 * TdbTableGetRecord marks a value set but not yet stored with -1). Bytes after a string's
 * length are not significant but should be zero.
 *
 * Records are fixed layouts: fields follow each other in the order given, and wherever a field
 * would not lie at a multiple of its own size an explicit Padding field (always zero) fills
 * the gap, so every field is naturally aligned and no compiler adds bytes of its own. A
 * pointer or reference to any field is therefore valid in C and C++. Character array
 * capacities include the terminator. The sizes and offsets are checked by tests/engine/api.
 *
 * Valid C99 and C++. The library libtdbeng.so exports functions declared here and no other
 * symbol.
 */
#ifndef TDBENG_H
#define TDBENG_H

#include <stdint.h>

#if defined(__GNUC__)
#  define TDBENG_API __attribute__((visibility("default")))
#else
#  define TDBENG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t TTdbChar;  /* one UTF-16 code unit */
typedef uint8_t TTdbBool;   /* 0 false, 1 true (any non-zero reads as true) */

/* ---- Enumerations (values are the numbers exchanged through this interface) ---------- */

enum {  /* TTdbEncryptionMethod */
  temDefault = 0, temNone = 1, temProtection = 2, temClassic = 3, temFastEncrypt = 4,
  temBlowfish = 5, temRijndael = 6
};
enum {  /* TTdbDatabaseType */
  dbtDirectory = 0, dbtSingleFile = 1
};
enum {  /* TTdbManagementLevel */
  tmlUnmanaged = 0, tmlManaged = 1
};
enum {  /* TTdbExpressionSyntax */
  tesZuzudEZ = 0, tesVazadOZA = 1
};
enum {  /* TTdbIsolationLevel */
  tilNone = 0, tilDirtyRead = 1, tilReadCommited = 2, tilRepeatableRead = 3
};
enum {  /* TTdbAccessRight: bit numbers of the rights word of TdbSessOpenTable */
  tarAppend = 0, tarEdit = 1, tarDelete = 2, tarIndex = 3
};

/* ---- Records -------------------------------------------------------------------------- */

/* One column of a table (TdbTableGetFieldSpec; lists for TdbSessCreateTable and
 * TdbRltnRestructure). */
typedef struct TTdbFieldSpec {
  int16_t No;                       /* 1-based column number */
  TTdbChar Name[41];
  uint8_t Options;                  /* column option flags as stored with the column */
  uint8_t Padding1;
  TTdbChar RangeOrFormula[256];     /* calculation or range expression */
  TTdbChar SelectOrLink[2001];      /* collation / value list / linked table or index */
  int16_t FldType;                  /* column type code */
  uint8_t Padding2[2];
  int32_t Param;                    /* string length, numeric scale, time precision, ... */
  int16_t InternalPosition;         /* position inside the record buffer */
  int16_t InternalSize;             /* bytes inside the record buffer */
} TTdbFieldSpec;

typedef struct TTdbTableInfo {
  TTdbChar FileName[256];
  int16_t Level;
  TTdbChar Language[41];            /* collation name */
  uint8_t EncryptionMethod;         /* TTdbEncryptionMethod */
  uint8_t Padding[3];
  int32_t Capacity;
} TTdbTableInfo;

typedef struct TTdbNetParams {
  TTdbChar NetDirs[256];
  TTdbChar PrivateDir[256];
  uint32_t StationNo;
  TTdbChar StationName[41];
  TTdbChar ReadOnlyDirs[256];
  uint8_t Padding[2];
  int32_t ServerTimeout;            /* milliseconds */
} TTdbNetParams;

typedef struct TTdbDatabaseInfo {
  int16_t ManagementLevel;          /* TTdbManagementLevel */
  int16_t EncryptionMethod;         /* TTdbEncryptionMethod */
} TTdbDatabaseInfo;

typedef struct TTdbKeySpec {
  TTdbBool IsPrimaryKey;
  uint8_t Padding;
  TTdbChar Name[41];
  TTdbChar Fields[256];
} TTdbKeySpec;

typedef struct TTdbCheckSpec {
  int16_t ConstraintType;
  TTdbChar Name[41];
  TTdbChar SearchCondition[256];
} TTdbCheckSpec;

typedef struct TTdbIntegrityRuleSpec {
  TTdbChar Name[41];
  TTdbChar MasterTable[45];
  TTdbChar MasterIndexSpec[256];
  TTdbChar IndexSpec[256];
  int16_t InsertAction;
  int16_t UpdateAction;
  int16_t DeleteAction;
} TTdbIntegrityRuleSpec;

/* One entry slot of a table's lock file. */
typedef struct TTdbUserInfo {
  uint8_t StationName[256];         /* length byte, then up to 255 8-bit characters */
  int32_t SessionId;                /* low 32 bits of the session id */
  TTdbBool InUse;
  uint8_t Padding[3];
  int32_t TableLock;                /* 0 none, 1 read, 2 upgrade, -1 write */
  int32_t Reserved;                 /* always 0 */
  int32_t EditRecNo;                /* record under the session's edit lock, 0 none */
} TTdbUserInfo;

#define TDB_MAX_USER_INFO 1000

/* Who uses a table, from its lock file (TdbTableGetUsage). Entries beyond the lock file's
 * slots are zero. */
typedef struct TTdbTableUsage {
  int32_t ItemCount;
  int32_t UserCount;                /* live sessions */
  int32_t ReadCount;
  int32_t UpgradeCount;
  int32_t WriteCount;
  int32_t WaitCount;                /* sessions waiting for a table lock */
  int32_t WaitWriteCount;           /* sessions waiting for a write lock */
  int32_t UpdateCount;              /* low 32 bits of the change count */
  TTdbUserInfo UserInfo[TDB_MAX_USER_INFO];
} TTdbTableUsage;

/* ---- Callbacks -------------------------------------------------------------------------- */

/* A table needs a password: write it (at most MaxLen characters and a zero) into Key and
 * answer 1 to have the open tried again with it, or answer 0 to give none. */
typedef int32_t (*TTdbPasswordCallback)(int16_t SessHdl, const TTdbChar* TableName,
                                        TTdbChar* Key, int32_t MaxLen);

/* A record of the cursor's relation was deleted and the record MovedRecordNo took its
 * number DeletedRecordNo. Called on the thread that made the change. */
typedef void (*TTdbTableCallback)(int16_t SessionHdl, int16_t TableHdl,
                                  int32_t DeletedRecordNo, int32_t MovedRecordNo);

/* Progress of a long operation (index build, table check and repair): Done of Total steps.
 * A non-zero answer cancels the operation (engine error 114, "Operation canceled"). */
typedef int32_t (*TTdbProgressCallback)(int16_t SessHdl, int32_t Done, int32_t Total);

/* ---- General ---------------------------------------------------------------------------- */

TDBENG_API int32_t TdbCreateSession(const TTdbChar* Location);
TDBENG_API int32_t TdbGetVersion(void);
TDBENG_API int32_t TdbGetDefaultTableLevel(void);
TDBENG_API int32_t TdbGetErrorMsg(int32_t TdbError, TTdbChar* ErrorMsg, int32_t MaxLen);
/* 0 for a well-formed index description (levels or a parenthesised expression), -18 when not;
 * its columns are not looked up. */
TDBENG_API int32_t TdbCheckIndexDescription(const TTdbChar* IndexDesc);
/* "Version=..;Items=..;KeySize=..;Unique=0|1;Columns=2,-3" (or ";Expression=<text>") of an
 * index file; the result is the full length. -16 missing file, -32 no readable index file. */
TDBENG_API int32_t TdbIndexGetInfo(const TTdbChar* IndexFileName, TTdbChar* Info, int32_t MaxLen);
/* Not supported (programs and a break key are not part of this engine): -19. */
TDBENG_API int32_t TdbEnableBreak(TTdbBool Enable);
TDBENG_API int32_t TdbSetProjectDir(const TTdbChar* ProjectDir);

/* ---- Sessions --------------------------------------------------------------------------- */

TDBENG_API int32_t TdbSessGetDefaultNetParams(int16_t SessHdl, TTdbNetParams* NetParams);
TDBENG_API int32_t TdbSessSetNetParams(int16_t SessHdl, const TTdbNetParams* NetParams);
TDBENG_API int32_t TdbSessSetPasswordCallback(int16_t SessHdl, TTdbPasswordCallback Callback);
TDBENG_API int32_t TdbSessSetSystemSettings(int16_t SessHdl, int32_t IndPageSize,
                                            int32_t BlobBlockSize);
TDBENG_API int32_t TdbSessSetSettings(int16_t SessHdl, TTdbBool CaseSensitive,
                                      TTdbBool CaretSwitch, TTdbBool AutoCreateIndexes,
                                      int32_t LockingTimeout);
TDBENG_API int32_t TdbSessSetLogLevel(int16_t SessHdl, int16_t Level);
/* Attributes: bit 0 read-only, bit 1 exclusive, bit 2 deep flush, bit 3 shared read-only. */
TDBENG_API int32_t TdbSessOpenDb(int16_t SessHdl, const TTdbChar* Location,
                                 const TTdbChar* UserName, const TTdbChar* Password,
                                 int32_t CacheSize, uint16_t Attributes);
TDBENG_API int32_t TdbSessCloseDb(int16_t SessHdl);
TDBENG_API int32_t TdbSessDelete(int16_t SessHdl);
TDBENG_API int32_t TdbSessGetDbInfo(int16_t SessHdl, TTdbDatabaseInfo* DbInfo);
TDBENG_API int32_t TdbSessIsSingleFile(int16_t SessHdl);
TDBENG_API int32_t TdbSessCreateDatabase(int16_t SessHdl, int16_t DatabaseType,
                                         const TTdbChar* DatabaseName, int16_t ManagementLevel,
                                         int16_t EncryptionMethod, const TTdbChar* Key);
TDBENG_API int32_t TdbSessDeleteDatabase(int16_t SessHdl, const TTdbChar* DatabasePath,
                                         const TTdbChar* Key);
TDBENG_API int32_t TdbSessCompressDatabase(int16_t SessHdl);
TDBENG_API int32_t TdbSessBackupDatabase(int16_t SessHdl, const TTdbChar* TargetLocation,
                                         int16_t DatabaseType);
TDBENG_API int32_t TdbSessGetLastError(int16_t SessHdl, int32_t* ErrCode, TTdbChar* ErrMsg,
                                       int32_t MaxLen);
TDBENG_API int32_t TdbSessGetLastErrorPos(int16_t SessHdl, TTdbChar* ErrMsg, int32_t MaxLen);
/* Rights: bits tarAppend..tarIndex, 256 exclusive, 512 secure flushing, 1024 shared
 * read-only. */
TDBENG_API int32_t TdbSessOpenTable(int16_t SessHdl, const TTdbChar* TableName,
                                    const TTdbChar* Key, uint16_t Rights,
                                    TTdbBool WithRelTables, TTdbBool Force);
TDBENG_API int32_t TdbSessAddTable(int16_t SessHdl, const TTdbChar* TableFileName,
                                   const TTdbChar* Key, uint16_t Rights, TTdbBool Force);
TDBENG_API int32_t TdbSessRemoveTable(int16_t SessHdl, const TTdbChar* TableName);
TDBENG_API int32_t TdbSessFindRltnHdl(int16_t SessHdl, const TTdbChar* Name);
/* The relation handle of catalogue slot RltnIdx (1..254), or -17 when it is empty. */
TDBENG_API int32_t TdbSessGetRltnHdl(int16_t SessHdl, int16_t RltnIdx);
TDBENG_API int32_t TdbSessSetPrimaryRltn(int16_t SessHdl, int16_t RltnHdl);
TDBENG_API int32_t TdbSessExistsTable(int16_t SessHdl, const TTdbChar* TableName);
TDBENG_API int32_t TdbSessGetTableNames(int16_t SessHdl, TTdbChar* TableNames, int32_t MaxLen);
TDBENG_API int32_t TdbSessCloseUnneededTables(int16_t SessHdl);
/* Creates a table from FieldCount column descriptions (No, Name, Options, RangeOrFormula,
 * SelectOrLink, FldType and Param are read; positions and sizes are computed). Level 0
 * means the default level; Collation empty means the built-in collation. */
TDBENG_API int32_t TdbSessCreateTable(int16_t SessHdl, const TTdbChar* TableName, int16_t Level,
                                      const TTdbFieldSpec* Fields, int32_t FieldCount,
                                      const TTdbChar* Collation, const TTdbChar* Password,
                                      int16_t EncryptionMethod);
/* Deletes every file of a table that no session uses. */
TDBENG_API int32_t TdbSessDeleteTable(int16_t SessHdl, const TTdbChar* TableName,
                                      const TTdbChar* Key);
/* Deletes every record of a table that no cursor uses; the result is how many there were. */
TDBENG_API int32_t TdbSessEmptyTable(int16_t SessHdl, const TTdbChar* TableName, const TTdbChar* Key);
TDBENG_API int32_t TdbSessRenameTable(int16_t SessHdl, const TTdbChar* OldName,
                                      const TTdbChar* NewName);
TDBENG_API int32_t TdbSessCopyStructure(int16_t SessHdl, const TTdbChar* SourceTable,
                                        const TTdbChar* TargetTable);
/* Checks one relation (RltnHdl), or every open relation when RltnHdl is 0, without changing
 * anything. The result is the relation handle of a temporary table listing the findings
 * (one row per finding, none when the tables are sound; columns TableName, IndexName, Kind,
 * Finding), deleted with the last cursor on it; <= 0 on failure. Progress may cancel (error
 * 114). */
TDBENG_API int32_t TdbSessCheckTable(int16_t SessHdl, int16_t RltnHdl,
                                     TTdbProgressCallback Progress);
/* Repairs a table that no other session uses: rebuilds its indexes, mends its counters and
 * memo and blob chains, keeps every counted record. The result is the number of findings
 * mended (0 for a sound table), or negative. */
TDBENG_API int32_t TdbSessRepairTable(int16_t SessHdl, const TTdbChar* TableName,
                                      const TTdbChar* Key, TTdbProgressCallback Progress);
TDBENG_API int32_t TdbSessCheckStaticLink(int16_t SessHdl, const TTdbChar* TableName,
                                          const TTdbChar* LinkSpec);
TDBENG_API int32_t TdbSessGetStaticLinks(int16_t SessHdl, const TTdbChar* TableName,
                                         TTdbChar* Links, int32_t MaxLen);
TDBENG_API int32_t TdbSessBeginTransaction(int16_t SessHdl);
TDBENG_API int32_t TdbSessEndTransaction(int16_t SessHdl);
TDBENG_API int32_t TdbSessCancelTransaction(int16_t SessHdl);
TDBENG_API int32_t TdbSessGetIsolationLevel(int16_t SessHdl);
TDBENG_API int32_t TdbSessRegisterModifications(int16_t SessHdl);
/* Compiles Source as a condition; Tokens receives the 32-bit length and the compiled bytes. */
TDBENG_API int32_t TdbSessTokenizeSelection(int16_t SessionHdl, const int16_t* TableHdls,
                                            int32_t TableHdlCount, int32_t ContextClassId,
                                            uint8_t* Tokens, const TTdbChar* Source,
                                            int32_t BufferSize);
TDBENG_API int32_t TdbSessTokenize(int16_t SessHdl, const TTdbChar* Source, uint8_t* Tokens,
                                   int32_t BufferSize);
TDBENG_API int32_t TdbSessCreateStatement(int16_t SessHdl);

/* ---- Relations -------------------------------------------------------------------------- */

TDBENG_API int32_t TdbRltnGetName(int16_t RltnHdl, TTdbChar* Name, int32_t MaxLen);
/* "Name=..;Level=..;Records=..;RecordSize=..;Fields=.." and for a base table ";File=..;Indexes=
 * a,b"; the result is the full length. */
TDBENG_API int32_t TdbRltnGetInfo(int16_t RltnHdl, TTdbChar* Info, int32_t MaxLen);
TDBENG_API int32_t TdbRltnGetTableInfo(int16_t RltnHdl, TTdbTableInfo* TableInfo);
TDBENG_API int32_t TdbRltnGetParentRltn(int16_t RltnHdl);
TDBENG_API int32_t TdbRltnGetRelationTableName(int16_t RltnHdl, const TTdbChar* FieldName,
                                               TTdbChar* TableName, int32_t MaxLen);
TDBENG_API int32_t TdbRltnIsAdlRltn(int16_t RltnHdl);
TDBENG_API int32_t TdbRltnRecordCount(int16_t RltnHdl);
TDBENG_API int32_t TdbRltnClose(int16_t RltnHdl);
TDBENG_API int32_t TdbRltnActivateEditLocks(int16_t RltnHdl, TTdbBool Value);
TDBENG_API int32_t TdbRltnRecalcAutoInc(int16_t RltnHdl);
TDBENG_API int32_t TdbRltnRestructure(int16_t RltnHdl, const TTdbFieldSpec* Fields,
                                      int32_t FieldCount, int16_t Level,
                                      const TTdbChar* Password, int16_t EncryptionMethod);
TDBENG_API int32_t TdbRltnGetIndexNames(int16_t RltnHdl, TTdbChar* Names, int32_t MaxLen);
TDBENG_API int32_t TdbRltnGetIndexDesc(int16_t RltnHdl, const TTdbChar* Name, TTdbChar* Desc,
                                       int32_t MaxLen, TTdbBool Readable, TTdbBool IncludeLen);
TDBENG_API int32_t TdbRltnGetRealIndexName(int16_t RltnHdl, const TTdbChar* IndexName,
                                           TTdbChar* RealIndexName, int32_t MaxLen);
/* Builds a user index from its specification text (column names, options as in an index
 * description); Capacity 0 takes the table's. */
TDBENG_API int32_t TdbRltnCreateIndex(int16_t RltnHdl, const TTdbChar* IndexName,
                                      const TTdbChar* IndexSpec, TTdbBool Unique,
                                      int32_t Capacity, TTdbProgressCallback Progress);
TDBENG_API int32_t TdbRltnDeleteIndex(int16_t RltnHdl, const TTdbChar* IndexName);
TDBENG_API int32_t TdbRltnRefreshIndex(int16_t RltnHdl, const TTdbChar* IndexName);
TDBENG_API int32_t TdbRltnGetCheckCount(int16_t RltnHdl);
TDBENG_API int32_t TdbRltnGetCheckSpec(int16_t RltnHdl, int32_t Index, TTdbCheckSpec* CheckSpec);
TDBENG_API int32_t TdbRltnGetIntegrityRuleCount(int16_t RltnHdl);
TDBENG_API int32_t TdbRltnGetIntegrityRuleSpec(int16_t RltnHdl, int32_t Index,
                                               TTdbIntegrityRuleSpec* RuleSpec);
TDBENG_API int32_t TdbRltnGetMasterLink(int16_t RltnHdl, TTdbChar* MasterLink, int32_t MaxLen);
TDBENG_API int32_t TdbRltnGetFullTextIndexCount(int16_t RltnHdl);
TDBENG_API int32_t TdbRltnGetFulltextIndexSpec(int16_t RltnHdl, int32_t Index, TTdbChar* Spec,
                                               int32_t MaxLen);
TDBENG_API int32_t TdbRltnFullTextIndexGetIndexNames(int16_t RltnHdl, TTdbChar* Names,
                                                     int32_t MaxLen);
TDBENG_API int32_t TdbRltnFullTextIndexGetRelationNames(int16_t RltnHdl,
                                                        const TTdbChar* IndexName,
                                                        TTdbChar* Names, int32_t MaxLen);
TDBENG_API int32_t TdbRltnCreateFullTextIndex(int16_t RltnHdl, const TTdbChar* IndexName,
                                              const TTdbChar* Fields, const TTdbChar* WordChars);
TDBENG_API int32_t TdbRltnCreateFullTextIndex2(int16_t RltnHdl, const TTdbChar* IndexName,
                                               const TTdbChar* Fields, const TTdbChar* WordChars,
                                               const TTdbChar* KeywordTable);
TDBENG_API int32_t TdbRltnRefreshFullTextIndex(int16_t RltnHdl, const TTdbChar* IndexName);
TDBENG_API int32_t TdbRltnDeleteFulltextIndex(int16_t RltnHdl, const TTdbChar* IndexName);

/* ---- Tables (cursors) ------------------------------------------------------------------- */

TDBENG_API int32_t TdbTableCreate(int16_t RltnHdl, const TTdbChar* Name);
TDBENG_API int32_t TdbTableClone(int16_t TableHdl, const TTdbChar* Name);
TDBENG_API int32_t TdbTableDelete(int16_t TableHdl);
TDBENG_API int32_t TdbTableGetRltnHdl(int16_t TableHdl);
TDBENG_API int32_t TdbTableGetRltnName(int16_t TableHdl, TTdbChar* Name, int32_t MaxLen);
TDBENG_API int32_t TdbTableGetRltnVersion(int16_t TableHdl);
TDBENG_API int32_t TdbTableSetOnChangeProc(int16_t TableHdl, TTdbTableCallback Proc);
TDBENG_API int32_t TdbTableCanModify(int16_t TableHdl);

/* Columns and records. */
TDBENG_API int32_t TdbTableGetNumFields(int16_t TableHdl);
TDBENG_API int32_t TdbTableGetFieldSpec(int16_t TableHdl, int16_t Index, TTdbFieldSpec* FieldSpec);
TDBENG_API int32_t TdbTableGetFieldName(int16_t TableHdl, int16_t FieldNo, TTdbChar* Name,
                                        int32_t MaxLen);
TDBENG_API int32_t TdbTableGetFieldNo(int16_t TableHdl, const TTdbChar* FieldName);
TDBENG_API int32_t TdbTableGetBaseField(int16_t TableHdl, int16_t FieldNo, TTdbChar* Name,
                                        int32_t MaxLen);
TDBENG_API int32_t TdbTableGetDataType(int16_t TableHdl, int16_t FieldNo);
TDBENG_API int32_t TdbTableGetMaxStrLen(int16_t TableHdl, int16_t FieldNo);
TDBENG_API int32_t TdbTableGetRecordSize(int16_t TableHdl);
TDBENG_API int32_t TdbTableGetRecord(int16_t TableHdl, void* Buffer, int32_t RecBufSize);
TDBENG_API int32_t TdbTableSetRecord(int16_t TableHdl, const void* Buffer, int32_t RecBufSize);
/* The ordinal of Text in the value list of enumeration column FieldNo (1-based), or <= 0. */
TDBENG_API int32_t TdbTableGetEnumValue(int16_t TableHdl, int16_t FieldNo, const TTdbChar* Text);
/* The display text of the record RecordId that link column FieldNo refers to; -10 when no
 * such record exists. */
TDBENG_API int32_t TdbTableGetLinkInfo1(int16_t TableHdl, int16_t FieldNo, int32_t RecordId,
                                        TTdbChar* Text, int32_t MaxLen);
/* The record id of the linked record whose display text matches Text, -11 when none does;
 * MatchKind receives 0 none, 1 several or a partial match, 2 one exact match. */
TDBENG_API int32_t TdbTableFindLinkedRecordId(int16_t TableHdl, int16_t FieldNo,
                                              const TTdbChar* Text, int32_t* MatchKind);

/* Order, range, filter. */
TDBENG_API int32_t TdbTableSetIndex(int16_t TableHdl, const TTdbChar* IndexName, TTdbBool Reverse);
TDBENG_API int32_t TdbTableSetSortOrder(int16_t TableHdl, const TTdbChar* SortOrder);
TDBENG_API int32_t TdbTableGetAccess(int16_t TableHdl, TTdbChar* AccessName, int32_t TextLen);
/* "Nummer" record order, "Markierung" the active record list or the pending marks activated
 * (-15 without either), any other name an index. */
TDBENG_API int32_t TdbTableSetAccess(int16_t TableHdl, const TTdbChar* AccessName);
/* The index number of the current order, 255 in record or bookmark order. */
TDBENG_API int32_t TdbTableGetAccessIndex(int16_t TableHdl);
TDBENG_API int32_t TdbTableSetRange(int16_t TableHdl, const void* RangeLower,
                                    const void* RangeUpper, int32_t BufferSize,
                                    int16_t FieldCountStart, int16_t FieldCountEnd);
TDBENG_API int32_t TdbTableClearRange(int16_t TableHdl);
TDBENG_API int32_t TdbTableSetSQLFilter(int16_t TableHdl, const TTdbChar* SQLFilter, int32_t Mode,
                                        TTdbBool Background);
TDBENG_API int32_t TdbTableActivateFilter(int16_t TableHdl, TTdbBool Active);
TDBENG_API int32_t TdbTableSetWordFilter(int16_t TableHdl, const TTdbChar* FulltextIndexName,
                                         const TTdbChar* Words, int16_t Mode);
TDBENG_API int32_t TdbTableLink(int16_t TableHdl, int16_t MasterHdl, const TTdbChar* MasterFields,
                                const TTdbChar* DetailFields);
TDBENG_API int32_t TdbTableTokenize(int16_t TableHdl, const TTdbChar* Source, uint8_t* Tokens,
                                    int32_t BufferSize);

/* Positions. */
TDBENG_API int32_t TdbTableFirst(int16_t TableHdl);
TDBENG_API int32_t TdbTableLast(int16_t TableHdl);
TDBENG_API int32_t TdbTableMoveBy(int16_t TableHdl, int32_t Delta);
TDBENG_API int32_t TdbTableGetRecNo(int16_t TableHdl);
TDBENG_API int32_t TdbTableSetRecNo(int16_t TableHdl, int32_t RecNo);
TDBENG_API int32_t TdbTableGetSequenceNo(int16_t TableHdl);
TDBENG_API int32_t TdbTableSetSequenceNo(int16_t TableHdl, int32_t SequenceNo);
TDBENG_API int32_t TdbTableIsSequenced(int16_t TableHdl);
TDBENG_API int32_t TdbTableGetRowCount(int16_t TableHdl);
/* 0 less, 1 equal, 2 greater; -16 unknown index or no order, -11 a number naming no record
 * (in bookmark order: no listed one). */
TDBENG_API int32_t TdbTableCompareBookmarks(int16_t TableHdl, const TTdbChar* IndexName,
                                            int32_t Bookmark1, int32_t Bookmark2);
/* Key search from text: the values of the leading key parts separated by ";", under IndexName
 * (empty: the current index). ExactMatch in: an exact match is asked for; out: whether the
 * found key matched. The result as TdbTableLocateRec2's. */
TDBENG_API int32_t TdbTableLocateRec1(int16_t TableHdl, const TTdbChar* IndexName,
                                      const TTdbChar* KeyText, TTdbBool* ExactMatch);
/* Key search from a record buffer: RecordBuffer holds a whole record, TdbTableGetRecordSize
 * bytes, of which the key columns of IndexName are read; IndexItemCount leading key parts
 * must match. The record number found (the cursor goes there) or 0 (the cursor stays). */
TDBENG_API int32_t TdbTableLocateRec2(int16_t TableHdl, const TTdbChar* IndexName,
                                      const void* RecordBuffer, int16_t IndexItemCount,
                                      TTdbBool* ExactMatch);
TDBENG_API int32_t TdbTableLocateRec3(int16_t TableHdl, const TTdbChar* SearchCondition,
                                      int32_t Mode);
TDBENG_API int32_t TdbTableGotoAutoNo(int16_t TableHdl, int32_t AutoNo);
TDBENG_API int32_t TdbTableRefresh(int16_t TableHdl, TTdbBool CheckNet);

/* Editing. */
TDBENG_API int32_t TdbTableAppend(int16_t TableHdl);
TDBENG_API int32_t TdbTableAppendLinked(int16_t TableHdl, int16_t PrimaryHdl);
TDBENG_API int32_t TdbTableAppendWithIDInfo(int16_t TableHdl, const TTdbChar* IdInfo);
/* Starts a new record holding a copy of the current record's values (record id excepted). */
TDBENG_API int32_t TdbTableAppendDuplicate(int16_t TableHdl);
TDBENG_API int32_t TdbTableAppendConfirm(int16_t TableHdl);
TDBENG_API int32_t TdbTableAppendCancel(int16_t TableHdl);
TDBENG_API int32_t TdbTableEdit(int16_t TableHdl);
TDBENG_API int32_t TdbTableEditConfirm(int16_t TableHdl);
TDBENG_API int32_t TdbTableEditCancel(int16_t TableHdl);
TDBENG_API int32_t TdbTableDeleteRecord(int16_t TableHdl);
/* Empties the table (every record goes; the record-id counter stays); the result is the number
 * of records it had. */
TDBENG_API int32_t TdbTableEmpty(int16_t TableHdl);
/* The record id of the record being appended or the current record, 0 when none. */
TDBENG_API int32_t TdbTableGetAutoNo(int16_t TableHdl);
/* Sets the record id of the record being appended (a value handed out by TdbTableGetAutoNo). */
TDBENG_API int32_t TdbTableSetAutoNo(int16_t TableHdl, int32_t AutoNo);
TDBENG_API int32_t TdbTableSetNextRecordId(int16_t TableHdl, int32_t NextRecordId);
/* The current record's display text as a link column shows it: the values of the columns its
 * record-id column names, joined by ", " (the id itself when it names none). */
TDBENG_API int32_t TdbTableGetIdInfo(int16_t TableHdl, TTdbChar* IdInfo, int32_t MaxLen);
/* Computes the calculated columns of the record being appended or edited (-57 otherwise). */
TDBENG_API int32_t TdbTableRecalc(int16_t TableHdl);
/* 0 when Expression compiles for column FieldNo and gives a value it takes; -7, -10. */
TDBENG_API int32_t TdbTableCheckReplacement(int16_t TableHdl, int16_t FieldNo,
                                            const TTdbChar* Expression);
/* Sets column FieldNo of every visible row to Expression computed on that row; the result is
 * the number of rows changed. */
TDBENG_API int32_t TdbTableReplace(int16_t TableHdl, int16_t FieldNo, const TTdbChar* Expression);
TDBENG_API int32_t TdbTableCreateRelTable(int16_t TableHdl, const void* RecordBuffer,
                                          const TTdbChar* FieldName);
TDBENG_API int32_t TdbTableCreateLinkedTable(int16_t TableHdl, int16_t FieldNo,
                                             const TTdbChar* Name);
TDBENG_API int32_t TdbTableChangeRelEntry(int16_t TableHdl, int32_t AutoNo, int32_t OldId,
                                          int32_t NewId);

/* Memo and blob values. */
TDBENG_API int32_t TdbTableInitGetBlob(int16_t TableHdl, int16_t FieldNo, int32_t MaxSize,
                                       int16_t* BlobType);
TDBENG_API int32_t TdbTablePerformGetBlob(int16_t TableHdl, void* Blob, int32_t Size);
TDBENG_API int32_t TdbTableSetBlob(int16_t TableHdl, int16_t FieldNo, const void* Blob,
                                   int32_t Size);
TDBENG_API int32_t TdbTableInitSetBlob(int16_t TableHdl, int16_t FieldNo, int32_t Size);
TDBENG_API int32_t TdbTableSetBlobChunk(int16_t TableHdl, const void* Chunk, int32_t Size);
TDBENG_API int32_t TdbTableDoneSetBlob(int16_t TableHdl);
/* The result is the text's full length in characters. */
TDBENG_API int32_t TdbTableGetWideBlob(int16_t TableHdl, int16_t FieldNo, TTdbChar* Text,
                                       int32_t MaxLen);
/* Length characters of Text; a negative Length: up to its terminator. */
TDBENG_API int32_t TdbTableSetWideBlob(int16_t TableHdl, int16_t FieldNo, const TTdbChar* Text,
                                       int32_t Length);

/* Marks: a record-number list per cursor. */
TDBENG_API int32_t TdbTableAddMark(int16_t TableHdl, int32_t RecordNo);
TDBENG_API int32_t TdbTableRemoveMark(int16_t TableHdl, int32_t RecordNo);
TDBENG_API int32_t TdbTableToggleMark(int16_t TableHdl, int32_t RecordNo);
TDBENG_API int32_t TdbTableIsMarked(int16_t TableHdl, int32_t RecordNo);
TDBENG_API int32_t TdbTableMark(int16_t TableHdl);    /* marks every visible row */
TDBENG_API int32_t TdbTableUnmark(int16_t TableHdl);  /* removes every mark */
TDBENG_API int32_t TdbTableGetNumMarks(int16_t TableHdl);
TDBENG_API int32_t TdbTableGetMarks(int16_t TableHdl, int32_t* RecordNos, int32_t MaxCount);
TDBENG_API int32_t TdbTableSetMarks(int16_t TableHdl, const int32_t* RecordNos, int32_t Count);
/* Empty IndexName: in the cursor's order. */
TDBENG_API int32_t TdbTableSortMarkedRecs(int16_t TableHdl, const TTdbChar* IndexName);
/* The result is the number of records deleted; the marks go. */
TDBENG_API int32_t TdbTableDeleteMarkedRecs(int16_t TableHdl);
/* Marks the second and later records of every key of the index (empty: the current one); the
 * result is the number it marked. */
TDBENG_API int32_t TdbTableMarkDoubles(int16_t TableHdl, const TTdbChar* IndexName);
TDBENG_API int32_t TdbTableMarkFullText(int16_t TableHdl, const TTdbChar* Words,
                                        const TTdbChar* WordChars, const TTdbChar* Condition);
/* Moves to the next (Delta >= 0) or previous marked row, from the first or last row when
 * Restart is set. */
TDBENG_API int32_t TdbTableGotoMark(int16_t TableHdl, int32_t Delta, TTdbBool Restart);

/* Locks and usage. LockType 1 is a read lock, any other value a write lock. */
TDBENG_API int32_t TdbTableLock(int16_t TableHdl, int16_t LockType, int32_t TimeOut);
TDBENG_API int32_t TdbTableUnlock(int16_t TableHdl, int16_t LockType);
TDBENG_API int32_t TdbTableGetUsage(int16_t TableHdl, TTdbTableUsage* TableUsage);

/* Moving data between tables and files. */
TDBENG_API int32_t TdbTableBatchMove(int16_t TableHdl, int16_t TargetHdl, int16_t Mode);
TDBENG_API int32_t TdbTableExportToTdb(int16_t TableHdl, const TTdbChar* TableName, int16_t Level);
TDBENG_API int32_t TdbTableExportToText(int16_t TableHdl, const TTdbChar* FileName,
                                        const TTdbChar* Options);
TDBENG_API int32_t TdbTableExportToDBase(int16_t TableHdl, const TTdbChar* FileName,
                                         const TTdbChar* Options);
TDBENG_API int32_t TdbTableExportToXml(int16_t TableHdl, const TTdbChar* FileName,
                                       const TTdbChar* Options);
TDBENG_API int32_t TdbTableImportFromTdb(int16_t TableHdl, const TTdbChar* TableName,
                                         const TTdbChar* Options);
TDBENG_API int32_t TdbTableImportFromText(int16_t TableHdl, const TTdbChar* FileName,
                                          const TTdbChar* Options);
TDBENG_API int32_t TdbTableImportFromDBase(int16_t TableHdl, const TTdbChar* FileName,
                                           const TTdbChar* Options);

/* ---- Statements (SQL) ------------------------------------------------------------------- */

TDBENG_API int32_t TdbStmtSetSqlText(int16_t StmtHdl, const TTdbChar* SqlText);
TDBENG_API int32_t TdbStmtSetCompat(int16_t StmtHdl, TTdbBool Compat);
TDBENG_API int32_t TdbStmtAddParam(int16_t StmtHdl, const TTdbChar* Name, int16_t DataType);
TDBENG_API int32_t TdbStmtSetParam(int16_t StmtHdl, const TTdbChar* Name, const TTdbChar* Value);
TDBENG_API int32_t TdbStmtClearParams(int16_t StmtHdl);
TDBENG_API int32_t TdbStmtPrepare(int16_t StmtHdl);
TDBENG_API int32_t TdbStmtIsPrepared(int16_t StmtHdl);
TDBENG_API int32_t TdbStmtUnprepare(int16_t StmtHdl);
TDBENG_API int32_t TdbStmtExecute(int16_t StmtHdl);
TDBENG_API int32_t TdbStmtGetErrorPos(int16_t StmtHdl, int32_t* Row, int32_t* Column);
TDBENG_API int32_t TdbStmtCreateResultTableHdl(int16_t StmtHdl, const TTdbChar* Name);
TDBENG_API int32_t TdbStmtDelete(int16_t StmtHdl);

#ifdef __cplusplus
}
#endif

#endif /* TDBENG_H */
