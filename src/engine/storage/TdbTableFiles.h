// The names of a table's files by table level, and the standard name of a table.
//
//   file                 levels 1-3            levels 4, 5            level 6
//   data                 N.dat                 N.dat                  N.tdbt
//   relation data        N.rel                 N.rel                  -
//   memo / blob          N.mmo / N.blb         N.mmo / N.blb          N.tdbm / N.tdbb
//   user index I         I[.ind] (.$$i if ~N)  N!I.ind                N!I.tdbi
//   sys_Inr / sys_Id     N.inr / N.id          N!sys_Inr.ind ...      N!sys_Inr.tdbi ...
//   link indexes 1-9     N.in1 .. N.in9        N!sys_In1.ind ..       N!sys_In1.tdbi ..
//   sys_Primary          -                     N!sys_Primary.ind      N!sys_Primary.tdbi
//   full-text F          N!F.ift               N!F.ift                N!F.tdbf
//   relation column C    C.rel                 C.rel                  N!rel_C.tdbt
//   lock / move / redo   N.net / N.mov / N.tra (relation table: .rnt / .rmv / .rtr)
//                                                                     N.tdbl / N.tdbv / N.tdbr
//
// Names are file names without directory; all files of a table lie in the data file's
// directory. Levels outside 1 to 6 name files as level 6.
#pragma once

#include <string>
#include <string_view>

namespace tdb {

constexpr int kDefaultTableLevel = 6;

enum class TTdbTableFile { tfData, tfMemo, tfBlob, tfLock, tfRecordMoves, tfRedoLog };

// A file of table `table`; `relationTable` selects the variants of a relation's link table.
std::string TdbTableFileName(const std::string& table, TTdbTableFile file, int level, bool relationTable = false);
// The file of user index `index` (also temporary indexes).
std::string TdbIndexFileName(const std::string& table, const std::string& index, int level);
// The file of a system index: "sys_Inr", "sys_Id", "sys_In1" to "sys_In9" or "sys_Primary".
// Empty when the level has no such file.
std::string TdbSystemIndexFileName(const std::string& table, const std::string& index, int level);
std::string TdbFullTextIndexFileName(const std::string& table, const std::string& index, int level);
// The link table of relation column `column`.
std::string TdbRelationTableFileName(const std::string& table, const std::string& column, int level);

// Whether a table or index name can become part of a file name in the table's directory: one
// that names another directory (read from a damaged or foreign table file, or given by a user)
// is refused.
bool TdbIsPlainName(std::u16string_view name);

// The file name without directory and without a ".dat" or ".tdbt" extension (any case).
std::string TdbStandardTableName(const std::string& path);

}  // namespace tdb
