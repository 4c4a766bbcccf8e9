// Directories whose entries changed (a file was created, renamed or removed in them) and have
// not been synced since. A secure flush syncs them after the file's data, so that the names
// of a table's files survive a crash as their contents do. Process-wide and thread-safe;
// syncing a directory twice does no harm, so a child made by fork may inherit the list.
#pragma once

#include <string>

namespace tdb::directorysync {

// Notes the directory that holds `filePath` (a resolved path).
void NoteChangeOf(const std::string& filePath);

// fsyncs every noted directory and forgets it; false with the system's error code in `error`
// when one cannot be synced (it stays noted).
bool SyncChanged(int& error);

}  // namespace tdb::directorysync
