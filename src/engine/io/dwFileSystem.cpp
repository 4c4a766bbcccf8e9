/*
 * Gives the base class its non-virtual helpers: texts for the shared error codes, and existence
 * tests built on the enumeration of whichever concrete file system is in use.
 */
#include "dwFileSystem.h"

#include <cstring>

namespace tdb {

std::string TdwFileSystem::GetBaseDirectory() { return "/"; }

std::string TdwFileSystem::GetErrorMessage(int errorCode) {
  // Codes from 1000 belong to the file systems, so strerror is never asked for them.
  if (errorCode >= 1000)
    return errorCode == kErrorNoLockingSupport ? "No locking support" : "Unknown reason";
  switch (errorCode) {
    case kErrorFileNotFound:
      return std::strerror(ENOENT);
    case kErrorSharingViolation:
      return "The file is in use by another open that does not share it";
    case kErrorLockViolation:
      return "A part of the file is locked by another handle";
    case kErrorAlreadyExists:
      return std::strerror(EEXIST);
    default:
      return std::strerror(errorCode);
  }
}

bool TdwFileSystem::FileExists(const std::string& fileName) {
  TdwFindFileRec rec;
  const bool found = FindFirstFile(fileName, 0, rec) && (rec.Attr & faDirectory) == 0;
  // FindFileClose runs even when FindFirstFile failed.
  FindFileClose(rec);
  return found;
}

bool TdwFileSystem::DirectoryExists(const std::string& dirName) {
  std::string name = dirName;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  TdwFindFileRec rec;
  const bool found = FindFirstFile(name, faDirectory, rec) && (rec.Attr & faDirectory) != 0;
  FindFileClose(rec);
  return found;
}

}  // namespace tdb
