/* The flat interface as a C99 program sees it: the header compiles as C, the records have the
 * fixed layouts their users exchange with the engine, and the library answers through plain
 * C linkage. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "tdbeng.h"

/* A C99 compile-time check: the array size turns negative when the condition fails. */
#define LAYOUT(name, cond) typedef char layout_##name[(cond) ? 1 : -1]

LAYOUT(char_size, sizeof(TTdbChar) == 2);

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

LAYOUT(tableinfo_file, offsetof(TTdbTableInfo, FileName) == 0);
LAYOUT(tableinfo_level, offsetof(TTdbTableInfo, Level) == 512);
LAYOUT(tableinfo_language, offsetof(TTdbTableInfo, Language) == 514);
LAYOUT(tableinfo_encryption, offsetof(TTdbTableInfo, EncryptionMethod) == 596);
LAYOUT(tableinfo_capacity, offsetof(TTdbTableInfo, Capacity) == 600);
LAYOUT(tableinfo_size, sizeof(TTdbTableInfo) == 604);

LAYOUT(netparams_netdirs, offsetof(TTdbNetParams, NetDirs) == 0);
LAYOUT(netparams_private, offsetof(TTdbNetParams, PrivateDir) == 512);
LAYOUT(netparams_station, offsetof(TTdbNetParams, StationNo) == 1024);
LAYOUT(netparams_name, offsetof(TTdbNetParams, StationName) == 1028);
LAYOUT(netparams_readonly, offsetof(TTdbNetParams, ReadOnlyDirs) == 1110);
LAYOUT(netparams_timeout, offsetof(TTdbNetParams, ServerTimeout) == 1624);
LAYOUT(netparams_size, sizeof(TTdbNetParams) == 1628);

LAYOUT(dbinfo_management, offsetof(TTdbDatabaseInfo, ManagementLevel) == 0);
LAYOUT(dbinfo_encryption, offsetof(TTdbDatabaseInfo, EncryptionMethod) == 2);
LAYOUT(dbinfo_size, sizeof(TTdbDatabaseInfo) == 4);

LAYOUT(keyspec_primary, offsetof(TTdbKeySpec, IsPrimaryKey) == 0);
LAYOUT(keyspec_name, offsetof(TTdbKeySpec, Name) == 2);
LAYOUT(keyspec_fields, offsetof(TTdbKeySpec, Fields) == 84);
LAYOUT(keyspec_size, sizeof(TTdbKeySpec) == 596);

LAYOUT(checkspec_type, offsetof(TTdbCheckSpec, ConstraintType) == 0);
LAYOUT(checkspec_name, offsetof(TTdbCheckSpec, Name) == 2);
LAYOUT(checkspec_condition, offsetof(TTdbCheckSpec, SearchCondition) == 84);
LAYOUT(checkspec_size, sizeof(TTdbCheckSpec) == 596);

LAYOUT(rule_name, offsetof(TTdbIntegrityRuleSpec, Name) == 0);
LAYOUT(rule_master, offsetof(TTdbIntegrityRuleSpec, MasterTable) == 82);
LAYOUT(rule_master_index, offsetof(TTdbIntegrityRuleSpec, MasterIndexSpec) == 172);
LAYOUT(rule_index, offsetof(TTdbIntegrityRuleSpec, IndexSpec) == 684);
LAYOUT(rule_insert, offsetof(TTdbIntegrityRuleSpec, InsertAction) == 1196);
LAYOUT(rule_update, offsetof(TTdbIntegrityRuleSpec, UpdateAction) == 1198);
LAYOUT(rule_delete, offsetof(TTdbIntegrityRuleSpec, DeleteAction) == 1200);
LAYOUT(rule_size, sizeof(TTdbIntegrityRuleSpec) == 1202);

LAYOUT(userinfo_name, offsetof(TTdbUserInfo, StationName) == 0);
LAYOUT(userinfo_session, offsetof(TTdbUserInfo, SessionId) == 256);
LAYOUT(userinfo_inuse, offsetof(TTdbUserInfo, InUse) == 260);
LAYOUT(userinfo_lock, offsetof(TTdbUserInfo, TableLock) == 264);
LAYOUT(userinfo_reserved, offsetof(TTdbUserInfo, Reserved) == 268);
LAYOUT(userinfo_edit, offsetof(TTdbUserInfo, EditRecNo) == 272);
LAYOUT(userinfo_size, sizeof(TTdbUserInfo) == 276);

LAYOUT(usage_items, offsetof(TTdbTableUsage, ItemCount) == 0);
LAYOUT(usage_update, offsetof(TTdbTableUsage, UpdateCount) == 28);
LAYOUT(usage_userinfo, offsetof(TTdbTableUsage, UserInfo) == 32);
LAYOUT(usage_size, sizeof(TTdbTableUsage) == 32 + 1000 * 276);

static int failures = 0;

static void Check(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* Compares a returned buffer with ASCII text, terminator included. */
static int SameText(const TTdbChar* buffer, const char* text) {
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    if (buffer[i] != (TTdbChar)(unsigned char)text[i]) return 0;
  }
  return buffer[i] == 0;
}

static void CheckMessages(void) {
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
    memset(buffer, 0xAB, sizeof buffer);
    Check(TdbGetErrorMsg(cases[i].code, buffer, cases[i].maxLen) == 0, "TdbGetErrorMsg answers 0");
    Check(SameText(buffer, cases[i].text), cases[i].text);
    /* nothing is written past the terminator */
    Check(buffer[strlen(cases[i].text) + 1] == 0xABAB, "no write past the terminator");
  }
  Check(TdbGetErrorMsg(-101, NULL, 10) == 0, "a null buffer receives nothing");
}

static void CheckInvalidHandles(void) {
  static const int16_t statements[] = {0, -1, 1, 255, 256, 300, 32767};
  static const int16_t sessions[] = {0, -1, 1, 100, 101, 256};
  size_t i;
  for (i = 0; i < sizeof statements / sizeof statements[0]; ++i) {
    Check(TdbStmtPrepare(statements[i]) == -104, "invalid statement handle");
    Check(TdbStmtDelete(statements[i]) == -104, "invalid statement handle");
  }
  for (i = 0; i < sizeof sessions / sizeof sessions[0]; ++i) {
    Check(TdbSessCreateStatement(sessions[i]) == -105, "invalid session handle");
  }
}

int main(void) {
  Check(TdbGetVersion() == 8102, "TdbGetVersion");
  Check(TdbGetDefaultTableLevel() == 6, "TdbGetDefaultTableLevel");
  CheckMessages();
  CheckInvalidHandles();
  if (failures != 0) return 1;
  printf("tdbeng C interface: all checks passed\n");
  return 0;
}
