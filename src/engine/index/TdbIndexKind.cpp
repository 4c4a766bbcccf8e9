/*
 * Sorts index names into kinds and makes the names of the engine's own indexes. From level 4 on,
 * the kind depends on name prefixes ("sys_", "tmp") and the system names are fixed "sys_" names.
 * At levels 1 to 3 the kind depends on the file extension, and the system names are the table
 * name's first 40 characters plus an extension.
 */
#include "TdbIndexKind.h"

#include "TdbError.h"
#include "TdbText.h"

namespace tdb {

namespace {

// Only ASCII letters are lowered; every other character is kept as it is.
std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

bool IsPositiveNumber(std::u16string_view text) {
  if (text.empty() || text.find_first_not_of(u"0123456789") != std::u16string_view::npos) return false;
  const auto n = TextToInt(text);
  return n && *n > 0;
}

// The extension including its dot, or empty.
std::u16string_view ExtensionOf(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

std::u16string TableBase(std::u16string_view tableName) { return std::u16string(tableName.substr(0, 40)); }

}  // namespace

// From level 4, "sys_Id", "sys_Inr" and "sys_In<n>" with n above 0 are tikAdl, and every other
// "sys_" name, such as "sys_In0", is tikConstraint. The "sys_" test ignores case, but "tmp" must
// be lower case.
TTdbIndexKind IndexKindOf(std::u16string_view name, int16_t tableLevel) {
  const std::u16string_view extension = ExtensionOf(name);
  if (tableLevel >= 4) {
    if (!extension.empty()) return TTdbIndexKind::tikUser;
    if (name.size() >= 4 && Lower(name.substr(0, 4)) == u"sys_") {
      const std::u16string rest = Lower(name.substr(4));
      const bool adl = rest == u"id" || rest == u"inr" ||
                       (rest.size() > 2 && rest.substr(0, 2) == u"in" && IsPositiveNumber(std::u16string_view(rest).substr(2)));
      return adl ? TTdbIndexKind::tikAdl : TTdbIndexKind::tikConstraint;
    }
    if (name.substr(0, 3) == u"tmp") return TTdbIndexKind::tikTemporary;
    return TTdbIndexKind::tikUser;
  }
  const std::u16string ext = Lower(extension);
  if (ext.empty() || ext == u".ind" || ext == u".$$i") return TTdbIndexKind::tikUser;
  // Extensions are counted without their dot: "X$01" marks a temporary index.
  if (ext.size() == 5 && ext[2] == u'$') return TTdbIndexKind::tikTemporary;
  if (ext == u".inr" || ext == u".id") return TTdbIndexKind::tikAdl;
  // Only a single digit 1 to 9 after ".in" is matched here; a five-character extension such as
  // ".in10" falls through to tikUnknown.
  if (ext.size() == 4 && ext.substr(0, 3) == u".in" && ext[3] >= u'1' && ext[3] <= u'9') return TTdbIndexKind::tikAdl;
  return TTdbIndexKind::tikUnknown;
}

// Example: at level 4, "Orders.IND" becomes "Orders". "sys_Primary" (tikConstraint), "tmpA"
// (tikTemporary) and a bare ".ind" (empty base) are error 176.
std::u16string CheckUserIndexName(std::u16string_view name, int16_t tableLevel) {
  std::u16string_view base = name;
  const std::u16string ext = Lower(ExtensionOf(name));
  if (ext == u".ind" || ext == u".tdbi") base.remove_suffix(ext.size());
  if (base.empty() || IndexKindOf(base, tableLevel) != TTdbIndexKind::tikUser) {
    throw ETdbEngine(176, {Utf16ToUtf8(name)});
  }
  return std::u16string(base);
}

std::u16string PrimaryIndexName() { return u"sys_Primary"; }
std::u16string UniqueIndexName(int keyPosition) { return Concat({u"sys_Unique", IntToText(keyPosition)}); }
std::u16string ForeignKeyIndexName(std::u16string_view rule) { return Concat({u"sys_FK", rule}); }

std::u16string RecordIdIndexName(std::u16string_view tableName, int16_t tableLevel) {
  return tableLevel >= 4 ? u"sys_Inr" : Concat({TableBase(tableName), u".inr"});
}

std::u16string IdSpecIndexName(std::u16string_view tableName, int16_t tableLevel) {
  return tableLevel >= 4 ? u"sys_Id" : Concat({TableBase(tableName), u".id"});
}

std::u16string LinkIndexName(std::u16string_view tableName, int n, int16_t tableLevel) {
  return tableLevel >= 4 ? Concat({u"sys_In", IntToText(n)}) : Concat({TableBase(tableName), u".in", IntToText(n)});
}

}  // namespace tdb
