// Table functions on link columns: the display text of a linked record (the columns its
// table's record-id column names), the record found by such a text, a cursor on the linked
// table, and new records made from a display text or linked to another cursor's record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TetelFixture.h"

namespace tdb {
namespace {

using test::Arg;
using test::Column;
using test::Text;

class LinkFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSession = static_cast<int16_t>(TdbCreateSession(nullptr));
    ASSERT_GT(FSession, 0);
    ASSERT_EQ(TdbSessOpenDb(FSession, Arg(FDir.Path()).data(), nullptr, nullptr, 0, 0), 0);
    // Orszag: ID (record id shown by NEV), NEV; Varos: NEV, ORSZAG (link to Orszag).
    const TTdbFieldSpec countries[] = {Column("ID", ctRecordId, 1, "NEV"), Column("NEV", ctString, 20)};
    ASSERT_EQ(TdbSessCreateTable(FSession, Arg("Orszag").data(), 0, countries, 2, nullptr, nullptr, 0), 0);
    const TTdbFieldSpec towns[] = {Column("NEV", ctString, 20), Column("ORSZAG", ctLink, 0, "Orszag")};
    ASSERT_EQ(TdbSessCreateTable(FSession, Arg("Varos").data(), 0, towns, 2, nullptr, nullptr, 0), 0);
    const auto orszag = static_cast<int16_t>(TdbSessOpenTable(FSession, Arg("Orszag").data(), nullptr, 0x0F, 0, 0));
    ASSERT_GT(orszag, 0);
    const auto countryTable = static_cast<int16_t>(TdbTableCreate(orszag, nullptr));
    TTdbFieldSpec nev{};
    ASSERT_EQ(TdbTableGetFieldSpec(countryTable, 2, &nev), 0);
    std::vector<uint8_t> record(static_cast<size_t>(TdbTableGetRecordSize(countryTable)));
    for (const std::string name : {"Hungary", "Malta", "Mali", "Malta"}) {
      ASSERT_EQ(TdbTableAppend(countryTable), 0);
      ASSERT_EQ(TdbTableGetRecord(countryTable, record.data(), static_cast<int32_t>(record.size())), 0);
      record[nev.InternalPosition] = static_cast<uint8_t>(name.size());
      std::copy(name.begin(), name.end(), record.begin() + nev.InternalPosition + 1);
      ASSERT_EQ(TdbTableSetRecord(countryTable, record.data(), static_cast<int32_t>(record.size())), 0);
      ASSERT_EQ(TdbTableAppendConfirm(countryTable), 0);
    }
    ASSERT_EQ(TdbTableDelete(countryTable), 0);
    FCountries = orszag;
    const auto varos = static_cast<int16_t>(TdbSessOpenTable(FSession, Arg("Varos").data(), nullptr, 0x0F, 0, 0));
    ASSERT_GT(varos, 0);
    FTable = static_cast<int16_t>(TdbTableCreate(varos, nullptr));
    ASSERT_GT(FTable, 0);
  }
  void TearDown() override { EXPECT_EQ(TdbSessDelete(FSession), 0); }

  int32_t Find(const char* text, int32_t& kind) {
    return TdbTableFindLinkedRecordId(FTable, 2, Arg(text).data(), &kind);
  }

  test::TTempDir FDir;
  int16_t FSession = 0;
  int16_t FTable = 0;
  int16_t FCountries = 0;
};

TEST_F(LinkFunctionsTest, ALinkedRecordShowsTheColumnsItsRecordIdNames) {
  TTdbChar text[41];
  ASSERT_EQ(TdbTableGetLinkInfo1(FTable, 2, 2, text, 40), 0);
  EXPECT_EQ(Text(text), "Malta");
  ASSERT_EQ(TdbTableGetLinkInfo1(FTable, 2, 1, text, 3), 0);
  EXPECT_EQ(Text(text), "Hun");
  EXPECT_EQ(TdbTableGetLinkInfo1(FTable, 2, 9, text, 40), -10) << "no such record";
  EXPECT_EQ(TdbTableGetLinkInfo1(FTable, 2, 0, text, 40), -10);
  EXPECT_EQ(TdbTableGetLinkInfo1(FTable, 1, 1, text, 40), -23) << "no link column";
  EXPECT_EQ(TdbTableGetLinkInfo1(FTable, 3, 1, text, 40), -10);
}

TEST_F(LinkFunctionsTest, ALinkedRecordIsFoundByItsText) {
  const struct {
    const char* Text;
    int32_t Id;
    int32_t Kind;
  } cases[] = {
      {"hungary", 1, 2},  // one exact match, without regard to case
      {"Mali", 3, 2},     // exact, though "Malta" starts the same way
      {"Malta", 2, 1},    // two exact matches: the first answers
      {"Hun", 1, 1},      // only a start
      {"Chile", -11, 0},
  };
  for (const auto& c : cases) {
    int32_t kind = -1;
    EXPECT_EQ(Find(c.Text, kind), c.Id) << c.Text;
    EXPECT_EQ(kind, c.Kind) << c.Text;
  }
  int32_t kind = -1;
  EXPECT_EQ(TdbTableFindLinkedRecordId(FTable, 1, Arg("Mali").data(), &kind), -23);
  EXPECT_EQ(kind, 0);
}

TEST_F(LinkFunctionsTest, NewRecordsComeFromADisplayTextOrALinkedCursor) {
  const auto countries = static_cast<int16_t>(TdbTableCreateLinkedTable(FTable, 2, Arg("Orszagok").data()));
  ASSERT_GT(countries, 0);
  EXPECT_EQ(TdbTableGetRltnHdl(countries), FCountries);
  EXPECT_EQ(TdbTableCreateLinkedTable(FTable, 1, nullptr), -23);

  // A new country from its display text; its id info reads it back.
  ASSERT_EQ(TdbTableAppendWithIDInfo(countries, Arg("Chile").data()), 0);
  ASSERT_EQ(TdbTableAppendConfirm(countries), 0);
  int32_t kind = 0;
  const int32_t chile = Find("Chile", kind);
  ASSERT_EQ(kind, 2);
  ASSERT_EQ(TdbTableGotoAutoNo(countries, chile), TdbTableGetRecNo(countries));
  TTdbChar text[41];
  ASSERT_EQ(TdbTableGetIdInfo(countries, text, 40), 0);
  EXPECT_EQ(Text(text), "Chile");

  // A town linked to the current country.
  ASSERT_EQ(TdbTableAppendLinked(FTable, countries), 0);
  ASSERT_EQ(TdbTableAppendConfirm(FTable), 0);
  ASSERT_EQ(TdbTableFirst(FTable), 1);
  std::vector<uint8_t> record(static_cast<size_t>(TdbTableGetRecordSize(FTable)));
  ASSERT_EQ(TdbTableGetRecord(FTable, record.data(), static_cast<int32_t>(record.size())), 0);
  TTdbFieldSpec link{};
  ASSERT_EQ(TdbTableGetFieldSpec(FTable, 2, &link), 0);
  int32_t stored = 0;
  std::memcpy(&stored, record.data() + link.InternalPosition, sizeof stored);
  EXPECT_EQ(stored, chile);
  EXPECT_EQ(TdbTableGetIdInfo(FTable, text, 40), -100) << "Varos has no record id";
  EXPECT_EQ(TdbTableAppendLinked(countries, FTable), -19) << "Orszag has no link to Varos";
  EXPECT_EQ(TdbTableAppendLinked(FTable, 0), -101);
  EXPECT_EQ(TdbTableAppendWithIDInfo(FTable, Arg("X").data()), -100) << "Varos has no record id";
}

}  // namespace
}  // namespace tdb
