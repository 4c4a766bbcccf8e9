// General functions on index files and index descriptions, without a table: the summary of an
// index file read from its own header and definition, and the syntax check of a description.
#include <string>
#include <string_view>

#include "TdbApiCall.h"
#include "TdbApiText.h"
#include "TdbClientStorage.h"
#include "TdbIndexFile.h"
#include "TdbPageManager.h"
#include "TdbText.h"
#include "dwOSFileSystem.h"
#include "tdbeng.h"

namespace {

constexpr int32_t kNoSuchIndex = -16;
constexpr int32_t kInvalidIndexDefinition = -18;
constexpr int32_t kIndexNotAvailable = -32;
// The storage of a file read outside every session's cache share.
constexpr int32_t kNoSession = 0;
// The version handed to a file before it tells its own.
constexpr int16_t kNewestVersion = 6;
constexpr size_t kMaxNameLength = 40;

std::u16string Number(int64_t value) { return tdb::Utf8ToUtf16(std::to_string(value)); }

// "Version=..;Items=..;KeySize=..;Unique=0|1" and either "Expression=<text>" for a calculated
// index or "Columns=" the column numbers of its levels, "-" before a descending one.
std::u16string Describe(tdb::TTdbIndexFile& file) {
  const tdb::TTdbSortDef& definition = *file.IndexDef();
  std::u16string info = u"Version=" + Number(file.Version()) + u";Items=" + Number(file.GetItemCount()) +
                        u";KeySize=" + Number(definition.KeySize()) + u";Unique=" + Number(file.GetUnique() ? 1 : 0);
  if (definition.IsCalculated) return info + u";Expression=" + definition.FSource;
  info += u";Columns=";
  for (size_t level = 0; level < definition.Items.size(); ++level) {
    if (level > 0) info += u',';
    if (definition.Items[level].Descending) info += u'-';
    info += Number(definition.Items[level].ColumnNo);
  }
  return info;
}

bool IsNameCharacter(char16_t c) {
  return c == u'_' || c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         c >= 0x80;
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// One level: ["-"] ( "${" name "}" | ["$"] name | number ) [":" digits].
bool IsLevel(std::u16string_view level) {
  level = Trimmed(level);
  if (!level.empty() && level.front() == u'-') level = Trimmed(level.substr(1));
  if (const size_t colon = level.find(u':'); colon != std::u16string_view::npos) {
    const std::u16string_view length = Trimmed(level.substr(colon + 1));
    if (length.empty() || length.find_first_not_of(u"0123456789") != std::u16string_view::npos) return false;
    level = Trimmed(level.substr(0, colon));
  }
  if (level.size() >= 3 && level.substr(0, 2) == u"${" && level.back() == u'}') {
    level = level.substr(2, level.size() - 3);
  } else if (!level.empty() && level.front() == u'$') {
    level.remove_prefix(1);
  }
  level = Trimmed(level);
  if (level.empty() || level.size() > kMaxNameLength) return false;
  for (const char16_t c : level)
    if (!IsNameCharacter(c)) return false;
  return true;
}

// The grammar of index specifications, checked without a table: "(" expression ")" with
// balanced parentheses, or levels separated by commas.
bool IsIndexDescription(std::u16string_view text) {
  text = Trimmed(text);
  if (text.empty()) return false;
  if (text.front() == u'(') {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      depth += text[i] == u'(' ? 1 : text[i] == u')' ? -1 : 0;
      if (depth < 0 || (depth == 0 && i + 1 < text.size())) return false;
    }
    return depth == 0 && Trimmed(text.substr(1, text.size() - 2)).size() > 0;
  }
  for (size_t start = 0;;) {
    const size_t comma = text.find(u',', start);
    if (!IsLevel(text.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start)))
      return false;
    if (comma == std::u16string_view::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

extern "C" {

// 0 when the text is a well-formed index description, -18 "Invalid index definition" when not.
// Whether its columns exist is a question for the table it is used on.
TDBENG_API int32_t TdbCheckIndexDescription(const TTdbChar* IndexDesc) {
  return tdb::TdbGuardedCall(
      [&] { return IsIndexDescription(tdb::TdbArgText(IndexDesc)) ? tdb::kTdbNoError : kInvalidIndexDefinition; });
}

// The summary of an index file (see Describe) into the buffer; the result is its full length.
// -16 when the file does not exist, -32 when it is no readable index file (an encrypted one
// included: its key belongs to its table).
TDBENG_API int32_t TdbIndexGetInfo(const TTdbChar* IndexFileName, TTdbChar* Info, int32_t MaxLen) {
  return tdb::TdbGuardedCall([&]() -> int32_t {
    const std::string path = tdb::TdbArgUtf8(IndexFileName);
    tdb::TdwOSFileSystem files;
    if (path.empty() || !files.FileExists(path)) return kNoSuchIndex;
    tdb::TTdbClientStorage storage(tdb::TTdbPageManager::Instance(), files, kNoSession, nullptr);
    storage.SetName(path);
    tdb::TTdbIndexFile file(kNewestVersion, storage);
    if (file.Open(true, false) < 0 || file.IndexDef() == nullptr) return kIndexNotAvailable;
    const std::u16string info = Describe(file);
    file.Close(false);
    tdb::TdbCopyText(info, Info, MaxLen);
    return static_cast<int32_t>(info.size());
  });
}

}  // extern "C"
