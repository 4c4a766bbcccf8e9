// Index kinds by name, user index names and system index names.
#include <gtest/gtest.h>

#include "TdbError.h"
#include "TdbIndexKind.h"
#include "TdbText.h"

namespace tdb {
namespace {

using K = TTdbIndexKind;

TEST(TdbIndexKind, KindsFromNames) {
  struct Case {
    std::u16string Name;
    int16_t Level;
    K Kind;
  };
  // The same stem is read differently by level. "sys_" names are checked at levels 4 to 6, while
  // dotted extensions are checked at levels 1 to 3. For example, sys_In0 is a constraint at level
  // 6, but QEL.in0 is unknown at level 3.
  const Case cases[] = {
      {u"KOD", 6, K::tikUser},          {u"INDMN.ind", 6, K::tikUser},   {u"sys_Id", 6, K::tikAdl},
      {u"SYS_INR", 6, K::tikAdl},       {u"sys_In3", 6, K::tikAdl},      {u"sys_In0", 6, K::tikConstraint},
      {u"sys_In", 6, K::tikConstraint}, {u"sys_Primary", 5, K::tikConstraint}, {u"sys_FKrule", 4, K::tikConstraint},
      {u"tmpIdx1", 6, K::tikTemporary}, {u"Tmpx", 6, K::tikUser},       {u"KOD", 3, K::tikUser},
      {u"KOD.ind", 2, K::tikUser},      {u"KOD.$$i", 3, K::tikUser},     {u"KOD.I$01", 3, K::tikTemporary},
      {u"QEL.inr", 3, K::tikAdl},       {u"QEL.id", 1, K::tikAdl},       {u"QEL.in9", 3, K::tikAdl},
      {u"QEL.in0", 3, K::tikUnknown},   {u"QEL.xyz", 3, K::tikUnknown},
  };
  for (const auto& c : cases) {
    // The name and level are printed on failure so the failing row can be found.
    EXPECT_EQ(IndexKindOf(c.Name, c.Level), c.Kind) << Utf16ToUtf8(c.Name) << " level " << c.Level;
  }
  EXPECT_TRUE(IsAutomaticIndex(K::tikAdl));
  EXPECT_TRUE(IsAutomaticIndex(K::tikConstraint));
  EXPECT_FALSE(IsAutomaticIndex(K::tikUser));
}

TEST(TdbIndexKind, UserIndexNames) {
  EXPECT_EQ(CheckUserIndexName(u"INDMN.ind", 6), u"INDMN");
  // Both the ".ind" and ".TDBI" extensions are removed from the returned name.
  EXPECT_EQ(CheckUserIndexName(u"INDMN.TDBI", 6), u"INDMN");
  EXPECT_EQ(CheckUserIndexName(u"Tmpx", 6), u"Tmpx");
  // Each rejected name must throw error 176. ADD_FAILURE is reached only if no exception is
  // thrown.
  for (const char16_t* bad : {u"sys_Test", u"tmpX", u"sys_Id.ind", u""}) {
    try {
      CheckUserIndexName(bad, 6);
      ADD_FAILURE() << Utf16ToUtf8(bad);
    } catch (const ETdbEngine& e) {
      EXPECT_EQ(e.Code(), 176);
    }
  }
  try {
    CheckUserIndexName(u"sys_Test", 6);
  } catch (const ETdbEngine& e) {
    // The message quotes the rejected name.
    EXPECT_STREQ(e.what(), "\"sys_Test\" is not a valid index name. Index names must be valid ZorudIV identifiers "
                           "and must not start with \"sys\" or \"tmpIdx\"");
  }
}

TEST(TdbIndexKind, SystemIndexNames) {
  EXPECT_EQ(PrimaryIndexName(), u"sys_Primary");
  EXPECT_EQ(UniqueIndexName(0), u"sys_Unique0");
  EXPECT_EQ(ForeignKeyIndexName(u"Parent"), u"sys_FKParent");
  // At level 6 the record-id and link names do not depend on the table name.
  EXPECT_EQ(RecordIdIndexName(u"Qel", 6), u"sys_Inr");
  // At level 3 a 45-character table name is cut to 40 characters before ".inr" is added.
  EXPECT_EQ(RecordIdIndexName(std::u16string(45, u'x'), 3), std::u16string(40, u'x') + u".inr");
  EXPECT_EQ(IdSpecIndexName(u"Qel", 2), u"Qel.id");
  EXPECT_EQ(LinkIndexName(u"Qel", 4, 6), u"sys_In4");
  EXPECT_EQ(LinkIndexName(u"Qel", 4, 3), u"Qel.in4");
  // A level-3 link name reads back as an automatic (Adl) index.
  EXPECT_EQ(IndexKindOf(LinkIndexName(u"Qel", 4, 3), 3), TTdbIndexKind::tikAdl);
}

}  // namespace
}  // namespace tdb
