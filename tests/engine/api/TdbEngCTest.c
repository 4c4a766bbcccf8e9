/* The flat interface as a C99 program sees it: the header compiles as C, the records have the
 * fixed layouts their users exchange with the engine, the library answers through plain C
 * linkage, and the program's road (session, database, table, cursor, search, filter, edit)
 * runs through it. */
#define _POSIX_C_SOURCE 200809L

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "tdbeng.h"

/* A C99 compile-time check: the array size turns negative when the condition fails. */
#define LAYOUT(name, cond) typedef char layout_##name[(cond) ? 1 : -1]

/* Every check below pins a byte offset or a total size, so a change to a header field's type,
   order or packing stops this file from compiling. The offsets count bytes, and this line makes
   sure each interface character takes exactly two of them. */
LAYOUT(char_size, sizeof(TTdbChar) == 2);

/* In TTdbFieldSpec, Name spans 82 bytes (2 to 84), RangeOrFormula 512 (86 to 598) and SelectOrLink
   4002 (598 to 4600). Four-byte FldType and Param follow, then the two-byte InternalPosition and
   InternalSize, which end at 4612. */
LAYOUT(fieldspec_no, offsetof(TTdbFieldSpec, No) == 0);
LAYOUT(fieldspec_name, offsetof(TTdbFieldSpec, Name) == 2);
LAYOUT(fieldspec_options, offsetof(TTdbFieldSpec, Options) == 84);
LAYOUT(fieldspec_range, offsetof(TTdbFieldSpec, RangeOrFormula) == 86);
LAYOUT(fieldspec_select, offsetof(TTdbFieldSpec, SelectOrLink) == 598);
LAYOUT(fieldspec_type, offsetof(TTdbFieldSpec, FldType) == 4600);
LAYOUT(fieldspec_param, offsetof(TTdbFieldSpec, Param) == 4604);
LAYOUT(fieldspec_position, offsetof(TTdbFieldSpec, InternalPosition) == 4608);
LAYOUT(fieldspec_size_field, offsetof(TTdbFieldSpec, InternalSize) == 4610);
LAYOUT(fieldspec_size, sizeof(TTdbFieldSpec) == 4612);

/* In TTdbTableInfo, FileName spans 512 bytes and Language 82 (514 to 596). EncryptionMethod and
   Capacity take the last four bytes each, ending at 604. */
LAYOUT(tableinfo_file, offsetof(TTdbTableInfo, FileName) == 0);
LAYOUT(tableinfo_level, offsetof(TTdbTableInfo, Level) == 512);
LAYOUT(tableinfo_language, offsetof(TTdbTableInfo, Language) == 514);
LAYOUT(tableinfo_encryption, offsetof(TTdbTableInfo, EncryptionMethod) == 596);
LAYOUT(tableinfo_capacity, offsetof(TTdbTableInfo, Capacity) == 600);
LAYOUT(tableinfo_size, sizeof(TTdbTableInfo) == 604);

/* In TTdbNetParams, NetDirs and PrivateDir span 512 bytes each, StationName 82 (1028 to 1110) and
   ReadOnlyDirs 514 (1110 to 1624). WalkTheRoad writes into PrivateDir. */
LAYOUT(netparams_netdirs, offsetof(TTdbNetParams, NetDirs) == 0);
LAYOUT(netparams_private, offsetof(TTdbNetParams, PrivateDir) == 512);
LAYOUT(netparams_station, offsetof(TTdbNetParams, StationNo) == 1024);
LAYOUT(netparams_name, offsetof(TTdbNetParams, StationName) == 1028);
LAYOUT(netparams_readonly, offsetof(TTdbNetParams, ReadOnlyDirs) == 1110);
LAYOUT(netparams_timeout, offsetof(TTdbNetParams, ServerTimeout) == 1624);
LAYOUT(netparams_size, sizeof(TTdbNetParams) == 1628);

/* TTdbDatabaseInfo is two two-byte fields, four bytes in all. */
LAYOUT(dbinfo_management, offsetof(TTdbDatabaseInfo, ManagementLevel) == 0);
LAYOUT(dbinfo_encryption, offsetof(TTdbDatabaseInfo, EncryptionMethod) == 2);
LAYOUT(dbinfo_size, sizeof(TTdbDatabaseInfo) == 4);

/* TTdbKeySpec and TTdbCheckSpec have the same shape: a two-byte leading field, an 82-byte name,
   then 512 bytes up to 596. */
LAYOUT(keyspec_primary, offsetof(TTdbKeySpec, IsPrimaryKey) == 0);
LAYOUT(keyspec_name, offsetof(TTdbKeySpec, Name) == 2);
LAYOUT(keyspec_fields, offsetof(TTdbKeySpec, Fields) == 84);
LAYOUT(keyspec_size, sizeof(TTdbKeySpec) == 596);

LAYOUT(checkspec_type, offsetof(TTdbCheckSpec, ConstraintType) == 0);
LAYOUT(checkspec_name, offsetof(TTdbCheckSpec, Name) == 2);
LAYOUT(checkspec_condition, offsetof(TTdbCheckSpec, SearchCondition) == 84);
LAYOUT(checkspec_size, sizeof(TTdbCheckSpec) == 596);

/* TTdbIntegrityRuleSpec spans 82 bytes of name and 90 of MasterTable, then two 512-byte index
   specs and three two-byte actions ending at 1202. */
LAYOUT(rule_name, offsetof(TTdbIntegrityRuleSpec, Name) == 0);
LAYOUT(rule_master, offsetof(TTdbIntegrityRuleSpec, MasterTable) == 82);
LAYOUT(rule_master_index, offsetof(TTdbIntegrityRuleSpec, MasterIndexSpec) == 172);
LAYOUT(rule_index, offsetof(TTdbIntegrityRuleSpec, IndexSpec) == 684);
LAYOUT(rule_insert, offsetof(TTdbIntegrityRuleSpec, InsertAction) == 1196);
LAYOUT(rule_update, offsetof(TTdbIntegrityRuleSpec, UpdateAction) == 1198);
LAYOUT(rule_delete, offsetof(TTdbIntegrityRuleSpec, DeleteAction) == 1200);
LAYOUT(rule_size, sizeof(TTdbIntegrityRuleSpec) == 1202);

/* TTdbUserInfo spans 256 bytes of StationName, then five four-byte fields ending at 276. */
LAYOUT(userinfo_name, offsetof(TTdbUserInfo, StationName) == 0);
LAYOUT(userinfo_session, offsetof(TTdbUserInfo, SessionId) == 256);
LAYOUT(userinfo_inuse, offsetof(TTdbUserInfo, InUse) == 260);
LAYOUT(userinfo_lock, offsetof(TTdbUserInfo, TableLock) == 264);
LAYOUT(userinfo_reserved, offsetof(TTdbUserInfo, Reserved) == 268);
LAYOUT(userinfo_edit, offsetof(TTdbUserInfo, EditRecNo) == 272);
LAYOUT(userinfo_size, sizeof(TTdbUserInfo) == 276);

/* ItemCount spans 28 bytes before UpdateCount. The total size leaves room for 1000 records of 276
   bytes after the 32-byte head, that is 276032 bytes. */
LAYOUT(usage_items, offsetof(TTdbTableUsage, ItemCount) == 0);
LAYOUT(usage_update, offsetof(TTdbTableUsage, UpdateCount) == 28);
LAYOUT(usage_userinfo, offsetof(TTdbTableUsage, UserInfo) == 32);
LAYOUT(usage_size, sizeof(TTdbTableUsage) == 32 + 1000 * 276);

/* main turns a nonzero count into exit status 1, so a run reports every failed check rather than
   the first one only. */
static int failures = 0;

/* Failures are printed and counted, not aborted on, so later steps still run even after an earlier
   step failed. */
static void Check(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* Compares a returned buffer with ASCII text, terminator included. */
static int SameText(const TTdbChar* buffer, const char* text) {
  /* Each ASCII byte is widened through unsigned char before it is compared. The buffer must then
     end exactly where the text ends, so a longer answer fails: "The t\0" matches "The t", but "The
     ta" does not. */
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    if (buffer[i] != (TTdbChar)(unsigned char)text[i]) return 0;
  }
  return buffer[i] == 0;
}

/* TdbGetErrorMsg answers 0 for every code, listed or not. Codes without a message (-4, 1, 5000)
   get "Unknown error". */
static void CheckMessages(void) {
  /* maxLen caps the characters written before the terminator. With -101 and 5, "The t" lands in
     positions 0 to 4 and the terminator in 5; with 0, only the terminator is written. */
  static const struct {
    int32_t code;
    int32_t maxLen;
    const char* text;
  } cases[] = {
      {-101, 255, "The table handle is invalid"},
      {-4, 255, "Unknown error"}, /* unlisted codes */
      {5000, 255, "Unknown error"},
      {1, 255, "Unknown error"},
      {0, 255, "No error"},
      {-53, 255, "Could not create session"},
      {-101, 5, "The t"},         /* cut to MaxLen characters plus the terminator */
      {-101, 0, ""},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    TTdbChar buffer[300];
    /* Every element that the call does not write keeps reading 0xABAB, which lets the check below
       spot a write past the terminator. */
    memset(buffer, 0xAB, sizeof buffer);
    Check(TdbGetErrorMsg(cases[i].code, buffer, cases[i].maxLen) == 0, "TdbGetErrorMsg answers 0");
    /* The element just after the expected terminator must still hold the fill pattern, which
       proves that exactly the text and one terminator were written. */
    Check(SameText(buffer, cases[i].text), cases[i].text);
    /* nothing is written past the terminator */
    Check(buffer[strlen(cases[i].text) + 1] == 0xABAB, "no write past the terminator");
  }
  /* A null buffer with a nonzero length still answers 0 rather than an error code. */
  Check(TdbGetErrorMsg(-101, NULL, 10) == 0, "a null buffer receives nothing");
}

/* Each handle kind answers its own code: statements -104, sessions -105, tables -101, relations
   -17. These checks need every tried handle to be unused: CheckEndingWithTheTableOpen has already
   deleted its session, and WalkTheRoad opens its handles only afterwards. */
static void CheckInvalidHandles(void) {
  static const int16_t statements[] = {0, -1, 1, 255, 256, 300, 32767};
  static const int16_t sessions[] = {0, -1, 1, 100, 101, 256};
  static const int16_t tables[] = {0, -1, 1, 255, 256, 32767};
  static const int16_t relations[] = {0, -1, 1, 254, 25408, 32767};
  size_t i;
  for (i = 0; i < sizeof statements / sizeof statements[0]; ++i) {
    Check(TdbStmtPrepare(statements[i]) == -104, "invalid statement handle");
    Check(TdbStmtDelete(statements[i]) == -104, "invalid statement handle");
  }
  for (i = 0; i < sizeof sessions / sizeof sessions[0]; ++i) {
    Check(TdbSessCreateStatement(sessions[i]) == -105, "invalid session handle");
  }
  for (i = 0; i < sizeof tables / sizeof tables[0]; ++i) {
    uint8_t record[16];
    TTdbBool exact;
    Check(TdbTableFirst(tables[i]) == -101, "TdbTableFirst: invalid table handle");
    Check(TdbTableMoveBy(tables[i], 1) == -101, "TdbTableMoveBy: invalid table handle");
    Check(TdbTableGetRecord(tables[i], record, sizeof record) == -101, "TdbTableGetRecord: invalid table handle");
    /* The null arguments do not matter here: the invalid-handle code comes back, not a complaint
       about the missing pointer. */
    Check(TdbTableLocateRec2(tables[i], NULL, record, 1, &exact) == -101, "TdbTableLocateRec2: invalid table handle");
    Check(TdbTableSetSQLFilter(tables[i], NULL, 0x61, 1) == -101, "TdbTableSetSQLFilter: invalid table handle");
    Check(TdbTableEdit(tables[i]) == -101, "TdbTableEdit: invalid table handle");
    Check(TdbTableDelete(tables[i]) == -101, "TdbTableDelete: invalid table handle");
  }
  for (i = 0; i < sizeof relations / sizeof relations[0]; ++i) {
    /* A null name or buffer still gets -17, so the relation handle is checked first. */
    Check(TdbTableCreate(relations[i], NULL) == -17, "TdbTableCreate: invalid relation handle");
    Check(TdbRltnRecordCount(relations[i]) == -17, "TdbRltnRecordCount: invalid relation handle");
    Check(TdbRltnGetIndexNames(relations[i], NULL, 0) == -17, "TdbRltnGetIndexNames: invalid relation handle");
  }
}


/* ---- The program's road ------------------------------------------------------------------ */

enum { kString = 1, kMaxRecord = 256 };

/* ASCII text as a zero-terminated interface string (at most 63 characters). */
static const TTdbChar* W(const char* text, TTdbChar buffer[64]) {
  /* Copies at most 63 characters, widening each through unsigned char, and terminates within the
     64-element buffer. It returns the buffer so a call can serve as an argument inline; two texts
     passed to one call therefore need two buffers. */
  size_t i = 0;
  for (; text[i] != 0 && i < 63; ++i) buffer[i] = (TTdbChar)(unsigned char)text[i];
  buffer[i] = 0;
  return buffer;
}

/* Copies the converted text and its terminator into a header field. The rest of the field keeps
   what it held; StringColumn zeroes the spec first, but PrivateDir in WalkTheRoad is not cleared. */
static void SetName(TTdbChar* field, const char* text) {
  TTdbChar buffer[64];
  W(text, buffer);
  memcpy(field, buffer, (strlen(text) + 1) * sizeof(TTdbChar));
}

/* The memset leaves every field not named here at zero. The engine later fills InternalPosition
   and InternalSize, read back through TdbTableGetFieldSpec. Param is the length: 10 for KOD comes
   back as InternalSize 11. */
static TTdbFieldSpec StringColumn(const char* name, int32_t length) {
  TTdbFieldSpec spec;
  memset(&spec, 0, sizeof spec);
  SetName(spec.Name, name);
  spec.FldType = kString;
  spec.Param = length;
  return spec;
}

/* A string column without null indicator: a one-byte length, then the characters. */
static void PutString(uint8_t* record, const TTdbFieldSpec* spec, const char* text) {
  const size_t length = strlen(text);
  memset(record + spec->InternalPosition, 0, (size_t)spec->InternalSize);
  record[spec->InternalPosition] = (uint8_t)length;
  memcpy(record + spec->InternalPosition + 1, text, length);
}

/* Only the length byte and that many characters are compared; later bytes of the slot are not
   looked at. */
static int IsString(const uint8_t* record, const TTdbFieldSpec* spec, const char* text) {
  const size_t length = strlen(text);
  return record[spec->InternalPosition] == length &&
         memcmp(record + spec->InternalPosition + 1, text, length) == 0;
}

/* The pairs are listed in code order, so the KOD index should deliver them in exactly this order. */
static const char* const kCodes[][2] = {
    {"AA", "Alma"}, {"ABC", "Barack"}, {"AD", "Citrom"}, {"B1", "Dinnye"}, {"C7", "Eper"}};

/* Each step needs the one before it: session, network parameters, open database, create table,
   open relation, index, cursor, then append, locate, filter, edit, delete. Closing happens in
   reverse order (cursor, database, session), and each closed handle is then checked as invalid. */
static void WalkTheRoad(const char* directory) {
  TTdbChar a[64], b[64];
  TTdbNetParams params;
  TTdbFieldSpec columns[2], kod, megnev;
  TTdbBool exact = 0;
  uint8_t record[kMaxRecord];
  int32_t session, rltn, table, size, found;
  size_t i;

  session = TdbCreateSession(W("", a));
  Check(session > 0, "TdbCreateSession");
  /* The defaults are read first and only PrivateDir is replaced, so every other network parameter
     is written back as the engine supplied it. */
  Check(TdbSessGetDefaultNetParams((int16_t)session, &params) == 0, "TdbSessGetDefaultNetParams");
  SetName(params.PrivateDir, directory);
  Check(TdbSessSetNetParams((int16_t)session, &params) == 0, "TdbSessSetNetParams");
  Check(TdbSessSetSettings((int16_t)session, 0, 0, 1, 2000) == 0, "TdbSessSetSettings");
  Check(TdbSessOpenDb((int16_t)session, W(directory, a), NULL, NULL, 0, 0) == 0, "TdbSessOpenDb");

  columns[0] = StringColumn("KOD", 10);
  columns[1] = StringColumn("MEGNEV", 40);
  Check(TdbSessCreateTable((int16_t)session, W("Kodok", a), 0, columns, 2, NULL, NULL, 0) == 0,
        "TdbSessCreateTable");
  rltn = TdbSessOpenTable((int16_t)session, W("Kodok", a), NULL, 0x0F, 0, 0);
  Check(rltn > 0, "TdbSessOpenTable");
  /* a and b are separate buffers because both texts must exist at once for this call. */
  Check(TdbRltnCreateIndex((int16_t)rltn, W("KOD", a), W("KOD", b), 1, 0, NULL) == 0, "TdbRltnCreateIndex");
  /* The cursor is made from the relation, and TdbTableGetRltnHdl must report that same relation. */
  table = TdbTableCreate((int16_t)rltn, W("Kodok", a));
  Check(table > 0, "TdbTableCreate");
  Check(TdbTableGetRltnHdl((int16_t)table) == rltn, "TdbTableGetRltnHdl");
  Check(TdbTableGetNumFields((int16_t)table) == 2, "TdbTableGetNumFields");
  /* Field numbers start at 1: KOD is 1, MEGNEV 2. A string slot is Param plus the one length byte
     that PutString writes, so 10 gives 11 and 40 gives 41. */
  Check(TdbTableGetFieldSpec((int16_t)table, 1, &kod) == 0 && kod.Param == 10 && kod.InternalSize == 11,
        "TdbTableGetFieldSpec KOD");
  Check(TdbTableGetFieldSpec((int16_t)table, 2, &megnev) == 0 && megnev.InternalSize == 41,
        "TdbTableGetFieldSpec MEGNEV");
  size = TdbTableGetRecordSize((int16_t)table);
  /* Both slots need 11 + 41 = 52 bytes. The upper bound keeps the record within the local buffer
     of kMaxRecord bytes. */
  Check(size >= 52 && size <= kMaxRecord, "TdbTableGetRecordSize");
  Check(TdbTableCanModify((int16_t)table) == 1, "TdbTableCanModify");

  /* Append in a scrambled order; the index delivers them sorted. */
  for (i = 0; i < 5; ++i) {
    /* Since 3 and 5 share no factor, k visits 0, 3, 1, 4, 2, each once, so the codes go in as AA,
       B1, ABC, C7, AD. */
    const size_t k = (i * 3) % 5;
    memset(record, 0, sizeof record);
    PutString(record, &kod, kCodes[k][0]);
    PutString(record, &megnev, kCodes[k][1]);
    /* A new record takes three calls: Append starts it, SetRecord fills it with size bytes, and
       AppendConfirm stores it; the count of 5 is checked after all five confirms. */
    Check(TdbTableAppend((int16_t)table) == 0, "TdbTableAppend");
    Check(TdbTableSetRecord((int16_t)table, record, size) == 0, "TdbTableSetRecord");
    Check(TdbTableAppendConfirm((int16_t)table) == 0, "TdbTableAppendConfirm");
  }
  Check(TdbRltnRecordCount((int16_t)rltn) == 5, "TdbRltnRecordCount");

  /* From here on, moves and lookups follow KOD order. */
  Check(TdbTableSetIndex((int16_t)table, W("KOD", a), 0) == 0, "TdbTableSetIndex");
  /* Nearest key: "AB" is missing, "ABC" follows it. */
  memset(record, 0, sizeof record);
  PutString(record, &kod, "AB");
  /* No code equals "AB", so the call answers a positive value with exact at 0 and stops on the
     next code in index order: AA < AB < ABC, so it lands on ABC, Barack. */
  found = TdbTableLocateRec2((int16_t)table, W("KOD", a), record, 1, &exact);
  Check(found > 0 && exact == 0, "TdbTableLocateRec2 nearest");
  Check(TdbTableGetRecord((int16_t)table, record, size) == 0, "TdbTableGetRecord");
  Check(IsString(record, &kod, "ABC") && IsString(record, &megnev, "Barack"), "nearest record read");

  /* The program's filter: a code prefix, static, built in the background, then activated. */
  Check(TdbTableSetSQLFilter((int16_t)table, W("KOD = 'A*'", a), 0x61, 1) == 0, "TdbTableSetSQLFilter");
  Check(TdbTableActivateFilter((int16_t)table, 1) == 0, "TdbTableActivateFilter");
  Check(TdbTableGetRowCount((int16_t)table) == 3, "TdbTableGetRowCount filtered");
  /* First and Last answer 1 on success, while MoveBy answers 0. From AA, a move of 2 reaches AD,
     the last filtered row, and one step further answers -11 rather than moving. */
  Check(TdbTableFirst((int16_t)table) == 1, "TdbTableFirst filtered");
  Check(TdbTableGetRecord((int16_t)table, record, size) == 0 && IsString(record, &kod, "AA"), "first of filter");
  Check(TdbTableMoveBy((int16_t)table, 2) == 0, "TdbTableMoveBy");
  Check(TdbTableMoveBy((int16_t)table, 1) == -11, "TdbTableMoveBy past the last row");
  /* Switching the filter off brings back all five rows on the same cursor. */
  Check(TdbTableActivateFilter((int16_t)table, 0) == 0, "TdbTableActivateFilter off");
  Check(TdbTableGetRowCount((int16_t)table) == 5, "TdbTableGetRowCount unfiltered");

  /* Edit and post. */
  Check(TdbTableLast((int16_t)table) == 1, "TdbTableLast");
  /* Last in KOD order is C7, Eper. The record is read first so that only MEGNEV changes when it is
     written back, and EditConfirm posts the change. */
  Check(TdbTableEdit((int16_t)table) == 0, "TdbTableEdit");
  Check(TdbTableGetRecord((int16_t)table, record, size) == 0, "TdbTableGetRecord in edit");
  PutString(record, &megnev, "Szamoca");
  Check(TdbTableSetRecord((int16_t)table, record, size) == 0, "TdbTableSetRecord in edit");
  Check(TdbTableEditConfirm((int16_t)table) == 0, "TdbTableEditConfirm");
  Check(TdbTableLast((int16_t)table) == 1 && TdbTableGetRecord((int16_t)table, record, size) == 0 &&
            IsString(record, &megnev, "Szamoca"),
        "the edit is posted");

  /* Delete the first row. */
  Check(TdbTableFirst((int16_t)table) == 1, "TdbTableFirst");
  /* This removes the current row, AA, and leaves the cursor open, unlike TdbTableDelete below.
     Four rows remain, and ABC comes first. */
  Check(TdbTableDeleteRecord((int16_t)table) == 0, "TdbTableDeleteRecord");
  Check(TdbTableGetRowCount((int16_t)table) == 4, "row count after delete");
  Check(TdbTableFirst((int16_t)table) == 1 && TdbTableGetRecord((int16_t)table, record, size) == 0 &&
            IsString(record, &kod, "ABC"),
        "the deleted row is gone");

  /* Buffers shorter than a record are refused; nothing is written into them. */
  Check(TdbTableGetRecord((int16_t)table, record, size - 1) == -103, "short GetRecord buffer");
  /* A length of size - 1, a length of 0 and a null buffer each answer -103: the buffer given must
     hold a whole record. */
  Check(TdbTableSetRecord((int16_t)table, record, 0) == -103, "short SetRecord buffer");
  Check(TdbTableGetRecord((int16_t)table, NULL, size) == -103, "null GetRecord buffer");

  /* After TdbTableDelete the cursor's handle answers -101 like a handle never given out. Closing
     the database makes the relation answer -17, and the deleted session answers -105. */
  Check(TdbTableDelete((int16_t)table) == 0, "TdbTableDelete");
  Check(TdbTableFirst((int16_t)table) == -101, "a deleted cursor's handle is invalid");
  Check(TdbSessCloseDb((int16_t)session) == 0, "TdbSessCloseDb");
  Check(TdbRltnRecordCount((int16_t)rltn) == -17, "a closed database's relation handle is invalid");
  Check(TdbSessDelete((int16_t)session) == 0, "TdbSessDelete");
  Check(TdbSessOpenDb((int16_t)session, W(directory, a), NULL, NULL, 0, 0) == -105, "a deleted session");
}

/* Creates "Vege" (KOD) with the one record "AA" and ends the process with everything still
 * open: the engine closes session, table and cursor as the process exits. */
static void AppendAndExit(const char* directory) {
  /* Runs in the child process. Each step runs only if the earlier ones succeeded, so any failure
     ends the process with status 1. */
  TTdbChar a[64];
  TTdbFieldSpec column = StringColumn("KOD", 10), kod;
  uint8_t record[kMaxRecord];
  int32_t session, rltn, table;
  int ok;
  session = TdbCreateSession(NULL);
  ok = session > 0 && TdbSessOpenDb((int16_t)session, W(directory, a), NULL, NULL, 0, 0) == 0 &&
       TdbSessCreateTable((int16_t)session, W("Vege", a), 0, &column, 1, NULL, NULL, 0) == 0;
  /* -1 marks a step that did not run, so the later steps see a handle that is not positive and are
     skipped. */
  rltn = ok ? TdbSessOpenTable((int16_t)session, W("Vege", a), NULL, 0x0F, 0, 0) : -1;
  table = rltn > 0 ? TdbTableCreate((int16_t)rltn, NULL) : -1;
  /* The record size is checked against kMaxRecord before the local buffer is written. */
  ok = table > 0 && TdbTableGetFieldSpec((int16_t)table, 1, &kod) == 0 &&
       TdbTableGetRecordSize((int16_t)table) <= kMaxRecord;
  if (ok) {
    memset(record, 0, sizeof record);
    PutString(record, &kod, "AA");
    ok = TdbTableAppend((int16_t)table) == 0 &&
         TdbTableSetRecord((int16_t)table, record, TdbTableGetRecordSize((int16_t)table)) == 0 &&
         TdbTableAppendConfirm((int16_t)table) == 0;
  }
  /* Both branches end the process here, so this function never returns to the forked caller. */
  exit(ok ? 0 : 1);
}

/* A program may end without closing what it opened: it still ends, and what it confirmed is in
 * the table afterwards. Runs before anything else of the engine is used in this process, so
 * the child starts as a fresh program would. */
static void CheckEndingWithTheTableOpen(const char* directory) {
  /* Polling every 10 ms for up to 6000 rounds gives the child about 60 seconds. */
  const struct timespec pause = {0, 10 * 1000 * 1000};
  TTdbChar a[64];
  TTdbFieldSpec kod;
  uint8_t record[kMaxRecord];
  int32_t session, rltn, table;
  int status = 0, waited;
  pid_t ended = 0;
  const pid_t child = fork();
  if (child == 0) AppendAndExit(directory);
  Check(child > 0, "fork");
  /* A failed fork (-1) counts as a failure and skips the rest, because there is no child to wait
     for. */
  if (child <= 0) return;
  for (waited = 0; waited < 6000 && ended == 0; ++waited) {
    /* With WNOHANG, waitpid answers 0 while the child runs and the child's pid once it has ended.
       An error answer of -1 also stops the loop, and the check against child then fails. */
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) nanosleep(&pause, NULL);
  }
  /* A child still running after the limit is killed and reaped. ended stays 0, so both checks
     below fail. */
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  Check(ended == child, "a process ending with its table open ends");
  /* WIFEXITED excludes a death by signal, and status 0 comes only from every step in AppendAndExit
     succeeding. */
  Check(ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0, "it appended its record");

  /* A fresh session in the parent process reopens the table. A count of 1 and "AA" reading back
     show that the child's confirmed append is in the table. */
  session = TdbCreateSession(NULL);
  Check(session > 0 && TdbSessOpenDb((int16_t)session, W(directory, a), NULL, NULL, 0, 0) == 0, "open again");
  rltn = TdbSessOpenTable((int16_t)session, W("Vege", a), NULL, 0x0F, 0, 0);
  Check(rltn > 0 && TdbRltnRecordCount((int16_t)rltn) == 1, "the confirmed record is in the table");
  table = rltn > 0 ? TdbTableCreate((int16_t)rltn, NULL) : -1;
  Check(table > 0 && TdbTableGetFieldSpec((int16_t)table, 1, &kod) == 0 && TdbTableFirst((int16_t)table) == 1 &&
            TdbTableGetRecord((int16_t)table, record, TdbTableGetRecordSize((int16_t)table)) == 0 &&
            IsString(record, &kod, "AA"),
        "the confirmed record reads back");
  /* Deleting the session here leaves no live handles for CheckInvalidHandles, which main runs
     after this. */
  Check(TdbSessDelete((int16_t)session) == 0, "TdbSessDelete");
}

static void RemoveDirectory(const char* directory) {
  char command[600];
  /* The path comes from the mkdtemp template, so the single quotes enclose the whole of it. */
  snprintf(command, sizeof command, "rm -rf '%s'", directory);
  /* system answers 0 only when rm exits with status 0. */
  Check(system(command) == 0, "the test directory is removed");
}

int main(void) {
  /* mkdtemp replaces the six X's in place, so the template must be a writable array, not a pointer
     to a literal. */
  char directory[] = "/tmp/tdbeng_c_XXXXXX";
  if (mkdtemp(directory) == NULL) {
    fprintf(stderr, "FAILED: no test directory\n");
    return 1;
  }
  /* Vege and the Kodok table of WalkTheRoad share this directory under different names. */
  CheckEndingWithTheTableOpen(directory);
  Check(TdbGetVersion() == 8102, "TdbGetVersion");
  Check(TdbGetDefaultTableLevel() == 6, "TdbGetDefaultTableLevel");
  CheckMessages();
  CheckInvalidHandles();
  WalkTheRoad(directory);
  RemoveDirectory(directory);
  /* Any failed check gives exit status 1; the success line is printed only when the count is 0. */
  if (failures != 0) return 1;
  printf("tdbeng C interface: all checks passed\n");
  return 0;
}
