// Fuzz target: arbitrary bytes as a table's lock file, and again as record moves another
// session appended. Joining answers a session or error 185 (not a lock file), 109 (locks
// that cannot be) or 106; a joined session takes and gives back locks, reports usage and
// reads the moves, each step ending in a result or an engine error (52 for a damaged move,
// 110 for a failing file) - never a crash, a hang or an allocation the file cannot justify.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "FuzzScratchFile.h"
#include "TdbError.h"
#include "TdbLockFile.h"
#include "dwOSFileSystem.h"

namespace {

using vilkora::fuzz::Check;

bool IsCode(const tdb::ETdbEngine& e, std::initializer_list<int> allowed) {
  for (int code : allowed)
    if (e.Code() == code) return true;
  return false;
}

void WorkAsASession(tdb::TTdbLockFile& session, tdb::TdwFileSystem& fs, const std::string& moveFile,
                    const uint8_t* data, size_t size) {
  using namespace tdb;
  if (session.LockTable(tltNone, tltRead, true)) session.UnlockTable(tltRead, tltNone);
  if (session.LockTable(tltNone, tltWrite, true)) session.UnlockTable(tltWrite, tltRead);
  const int32_t record = size > 0 ? data[0] + 1 : 1;
  if (session.LockRecord(record)) session.SwitchRecordLock(record, record + 1);
  session.CheckUpdate();
  TTdbTableUsage usage;
  session.GetLockInfo(usage);
  Check(usage.UserInfo.size() <= TTdbTableUsage::kMaxUserInfo);
  Check(usage.UserCount >= 1);
  // The input as moves another session wrote after this one joined.
  const int32_t handle = fs.OpenFile(moveFile, fmOpenReadWrite | fmShareDenyNone);
  Check(handle >= 0);
  const int64_t end = fs.GetFileSize(handle);
  fs.FileWrite(handle, end, data, static_cast<int32_t>(size));
  fs.CloseFile(handle);
  int32_t from = 0, to = 0;
  for (size_t moves = 0; session.ReadRecordMove(from, to); ++moves) {
    Check(moves < size / 8);
    Check(from >= 1 && to >= 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tdb::TdwOSFileSystem fs;
  const std::string lockFile = vilkora::fuzz::WriteScratchFile("F.tdbl", data, size);
  const std::string base = lockFile.substr(0, lockFile.size() - 5);
  tdb::TTdbLockFile session(fs, 1, "FUZZ");
  try {
    session.LogIn(base, 6, false);
  } catch (const tdb::ETdbEngine& e) {
    Check(IsCode(e, {185, 109, 106}));
    return 0;
  }
  try {
    WorkAsASession(session, fs, base + ".tdbv", data, size);
  } catch (const tdb::ETdbEngine& e) {
    Check(IsCode(e, {52, 109}));
  }
  session.LogOut();
  return 0;
}
