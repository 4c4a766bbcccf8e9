/*
 * Builds the file name of each of a table's files from the table name, the file kind and the table
 * level, and reduces a path to a table's standard name. Levels 1 to 5 use the older extensions,
 * and every other level takes the ".tdb*" names. Levels 4 and 5 differ from levels 1 to 3 only in
 * the names of index files. No function touches the file system.
 */
#include "TdbTableFiles.h"

#include <algorithm>
#include <cctype>

namespace tdb {

namespace {

// At levels 1 to 3, system index files use at most the first 40 characters of the table name.
constexpr size_t kOldSystemIndexBase = 40;

// Level 6 and any level outside 1 to 5, such as 0, negative values or 7, count as the newest
// naming.
bool IsNewLevel(int level) { return level < 1 || level > 5; }
bool IsOldestLevel(int level) { return level >= 1 && level <= 3; }

// The extension keeps its dot and comes from the last dot: "a.b.dat" gives ".dat", and a name
// without a dot gives an empty string.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Names of different lengths never match, and bytes go through uint8_t so that values above 127
// never reach tolower as negative numbers.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

}  // namespace

std::string TdbTableFileName(const std::string& table, TTdbTableFile file, int level, bool relationTable) {
  if (IsNewLevel(level)) {
    switch (file) {
      case TTdbTableFile::tfData: return table + ".tdbt";
      case TTdbTableFile::tfMemo: return table + ".tdbm";
      case TTdbTableFile::tfBlob: return table + ".tdbb";
      case TTdbTableFile::tfLock: return table + ".tdbl";
      case TTdbTableFile::tfRecordMoves: return table + ".tdbv";
      case TTdbTableFile::tfRedoLog: return table + ".tdbr";
    }
  }
  // Only levels 1 to 5 get here, and the empty result is reached only by a value outside the enum.
  switch (file) {
    case TTdbTableFile::tfData: return table + (relationTable ? ".rel" : ".dat");
    case TTdbTableFile::tfMemo: return table + ".mmo";
    case TTdbTableFile::tfBlob: return table + ".blb";
    case TTdbTableFile::tfLock: return table + (relationTable ? ".rnt" : ".net");
    case TTdbTableFile::tfRecordMoves: return table + (relationTable ? ".rmv" : ".mov");
    case TTdbTableFile::tfRedoLog: return table + (relationTable ? ".rtr" : ".tra");
  }
  return {};
}

std::string TdbIndexFileName(const std::string& table, const std::string& index, int level) {
  if (IsNewLevel(level)) return table + "!" + index + ".tdbi";
  if (!IsOldestLevel(level)) return table + "!" + index + ".ind";
  // At levels 1 to 3, an index name with an extension is the file name as it stands. A name
  // without one gets ".$$i" when the table starts with '~' and ".ind" otherwise, so table "~t"
  // with index "x" gives "x.$$i".
  if (!Extension(index).empty()) return index;
  return index + (!table.empty() && table[0] == '~' ? ".$$i" : ".ind");
}

std::string TdbSystemIndexFileName(const std::string& table, const std::string& index, int level) {
  if (IsNewLevel(level)) return table + "!" + index + ".tdbi";
  if (!IsOldestLevel(level)) return table + "!" + index + ".ind";
  const std::string base = table.substr(0, kOldSystemIndexBase);
  if (index == "sys_Inr") return base + ".inr";
  if (index == "sys_Id") return base + ".id";
  // "sys_In4" gives base + ".in4", while "sys_Primary" and any other name fall through to the
  // empty result.
  if (index.size() == 7 && index.starts_with("sys_In") && index[6] >= '1' && index[6] <= '9')
    return base + ".in" + index[6];
  return {};
}

std::string TdbFullTextIndexFileName(const std::string& table, const std::string& index, int level) {
  return table + "!" + index + (IsNewLevel(level) ? ".tdbf" : ".ift");
}

std::string TdbRelationTableFileName(const std::string& table, const std::string& column, int level) {
  return IsNewLevel(level) ? table + "!rel_" + column + ".tdbt" : column + ".rel";
}

bool TdbIsPlainName(std::u16string_view name) {
  return !name.empty() && name.find_first_of(u"/\\") == std::u16string_view::npos &&
         name.find(u'\0') == std::u16string_view::npos && name != u"." && name != u"..";
}

std::string TdbStandardTableName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string extension = Extension(name);
  // Only the last extension is stripped, so "data/orders.DAT" gives "orders" and "x.dat.rel" stays
  // as it is.
  if (EqualsNoCase(extension, ".dat") || EqualsNoCase(extension, ".tdbt")) name.resize(name.size() - extension.size());
  return name;
}

}  // namespace tdb
