// Field values of every column type, written through the fields, posted, and read back.
#include <gtest/gtest.h>

#include "DataAccessFixture.h"

namespace tdb::da::test {
namespace {

// Works on its own table, Minden, with one column per type instead of the Qel table. SetUp creates
// it, connects a database component to the fixture directory and opens FTable on the ID index.
class FieldValuesTest : public DataAccessTest {
 protected:
  void SetUp() override {
    // The last argument lists the values allowed in the enumeration column, separated by commas.
    const TTdbFieldSpec enumeration = Column(u"FELSOROLT", 8, 0, 0x20, u"kicsi,közepes,nagy");
    CreateTable(FDir.Path(), u"Minden",
                {Column(u"ID", 16, 0, 0x00), Column(u"SZOVEG", 1, 20), Column(u"SZELES", 18, 20),
                 Column(u"KIS", 2, 0), Column(u"BAJT", 4, 0), Column(u"LOGIKAI", 5, 0), Column(u"VALOS", 3, 0),
                 Column(u"NAGY", 20, 0), Column(u"DATUM", 6, 0), Column(u"IDO", 13, 3), Column(u"IDOPONT", 17, 0),
                 enumeration, Column(u"JEGYZET", 7, 0), Column(u"SZELESJEGYZET", 19, 0),
                 Column(u"ADAT", 11, 0), Column(u"AZONOSITO", 21, 0)},
                {u"!ID=ID"});
    FDatabase = std::make_unique<TTdbDatabase>(nullptr, u"TdbDatabase1");
    FDatabase->SetLocation(FromUtf8(FDir.Path()));
    FTable = std::make_unique<TTdbTable>();
    FTable->SetName(u"Minden");
    FTable->SetDatabaseName(u"TdbDatabase1");
    FTable->SetTableName(u"Minden");
    FTable->SetIndexName(u"ID");
    FTable->Open();
  }

  // Short form for a field of FTable looked up by name.
  TField& F(std::u16string_view name) { return FTable->FieldByName(name); }

  std::unique_ptr<TTdbTable> FTable;
};

// Each field is written through its own setter, posted, and read back through a second component,
// so the values come from the stored record rather than from FTable's buffer.
TEST_F(FieldValuesTest, EveryTypeSurvivesAPost) {
  FTable->Append();
  F(u"ID").SetAsInteger(1);
  F(u"SZOVEG").SetAsString(u"árvíztűrő");
  F(u"SZELES").SetAsString(u"ŐŰ wide ✓");
  F(u"KIS").SetAsInteger(-1234);
  F(u"BAJT").SetAsInteger(200);
  F(u"LOGIKAI").SetAsBoolean(true);
  F(u"VALOS").SetAsFloat(3.25);
  // 2 to the 40th needs more than 32 bits, so it is read back with AsLargeInt.
  F(u"NAGY").SetAsInteger(int64_t{1} << 40);
  F(u"DATUM").SetAsString(u"2026.02.28.");
  F(u"IDO").SetAsString(u"13:45:10.250");
  // This is written with dashes and a space but displayed below in the dotted form, so parsing
  // accepts more than the display format.
  F(u"IDOPONT").SetAsString(u"1999-12-31 23:59:58");
  F(u"JEGYZET").SetAsString(u"hosszú\r\nmemó");  // memo files keep Windows line breaks
  F(u"SZELESJEGYZET").SetAsString(u"széles memó ✓");
  F(u"FELSOROLT").SetAsString(u"közepes");
  // The length 5 is passed because the bytes start with zeros; without it the string would stop at
  // the first zero and be empty.
  F(u"ADAT").SetAsBytes(std::string("\x00\x01\x02zz", 5));
  F(u"AZONOSITO").SetAsString(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  FTable->Post();

  auto reader = std::make_unique<TTdbTable>();
  reader->SetDatabaseName(u"TdbDatabase1");
  reader->SetTableName(u"Minden");
  reader->Open();
  auto G = [&](std::u16string_view name) -> TField& { return reader->FieldByName(name); };
  EXPECT_EQ(G(u"ID").AsInteger(), 1);
  EXPECT_EQ(G(u"SZOVEG").AsString(), u"árvíztűrő");
  EXPECT_EQ(G(u"SZELES").AsString(), u"ŐŰ wide ✓");
  EXPECT_EQ(G(u"KIS").AsInteger(), -1234);
  EXPECT_EQ(G(u"BAJT").AsInteger(), 200);
  EXPECT_TRUE(G(u"LOGIKAI").AsBoolean());
  EXPECT_EQ(G(u"VALOS").AsFloat(), 3.25);
  EXPECT_EQ(G(u"NAGY").AsLargeInt(), int64_t{1} << 40);
  EXPECT_EQ(G(u"DATUM").DisplayText(), u"2026.02.28.");
  // The 250 milliseconds written are rounded away. The display shows whole seconds, and AsInteger
  // gives milliseconds since midnight: (13*3600+45*60+10)*1000 = 49,510,000.
  EXPECT_EQ(G(u"IDO").DisplayText(), u"13:45:10");
  EXPECT_EQ(G(u"IDO").AsInteger(), (13 * 3600 + 45 * 60 + 10) * 1000);
  EXPECT_EQ(G(u"IDOPONT").DisplayText(), u"1999.12.31. 23:59:58");
  EXPECT_EQ(G(u"JEGYZET").AsString(), u"hosszú\r\nmemó");
  // DisplayText of a memo shows only the text before its first line break.
  EXPECT_EQ(G(u"JEGYZET").DisplayText(), u"hosszú");
  EXPECT_EQ(G(u"SZELESJEGYZET").AsString(), u"széles memó ✓");
  EXPECT_EQ(G(u"ADAT").AsBytes(), std::string("\x00\x01\x02zz", 5));
  EXPECT_EQ(G(u"AZONOSITO").AsString(), u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(G(u"FELSOROLT").AsString(), u"közepes");
}

// An empty string is stored as a value and Clear makes a field null. Columns never written, such
// as DATUM and FELSOROLT, are null after the post.
TEST_F(FieldValuesTest, EmptyTextIsAValueAndClearingMakesNull) {
  FTable->Append();
  F(u"ID").SetAsInteger(2);
  F(u"SZELES").SetAsString(u"");
  F(u"SZOVEG").SetAsString(u"x");
  F(u"SZOVEG").Clear();
  FTable->Post();
  EXPECT_FALSE(F(u"SZELES").IsNull());
  EXPECT_EQ(F(u"SZELES").AsString(), u"");
  EXPECT_TRUE(F(u"SZOVEG").IsNull());
  EXPECT_TRUE(F(u"DATUM").IsNull());
  EXPECT_TRUE(F(u"FELSOROLT").IsNull());
}

// Values round to whole seconds as they are set. .499 goes down to 36,000,000 ms and .500 up to
// 36,001,000, while 23:59:59.999 rounds to midnight and wraps to 0. Cancel drops the record.
TEST_F(FieldValuesTest, ATimeRoundsToTheColumnPrecisionAndWrapsAtMidnight) {
  FTable->Append();
  F(u"ID").SetAsInteger(3);
  F(u"IDO").SetAsString(u"23:59:59.999");
  EXPECT_EQ(F(u"IDO").AsInteger(), 0);
  F(u"IDO").SetAsString(u"10:00:00.499");
  EXPECT_EQ(F(u"IDO").AsInteger(), 36000000);
  F(u"IDO").SetAsString(u"10:00:00.500");
  EXPECT_EQ(F(u"IDO").AsInteger(), 36001000);
  FTable->Cancel();
}

// Each bad text must throw EDatabaseError with the exact message. ADD_FAILURE is used instead of
// FAIL so the loop goes on and every case is checked.
TEST_F(FieldValuesTest, BadValuesAreRefusedWithTheirMessages) {
  FTable->Append();
  struct TCase {
    std::u16string Field;
    std::u16string Text;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {u"KIS", u"70000", "Value out of range for field 'KIS'"},
      {u"KIS", u"12a", "'12a' is not a valid integer value"},
      {u"DATUM", u"2026.02.30.", "'2026.02.30.' is not a valid date"},
      {u"FELSOROLT", u"nincs ilyen", "'nincs ilyen' is not a valid enumeration value for this field"},
      {u"AZONOSITO", u"{123}", "'{123}' is not a valid GUID"},
      {u"ID", u"", "Field 'ID' must have a value"},
  };
  for (const TCase& c : cases) {
    try {
      F(c.Field).SetAsString(c.Text);
      ADD_FAILURE() << ToUtf8(c.Field) << " took '" << ToUtf8(c.Text) << "'";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.what(), c.Message);
    }
  }
  FTable->Cancel();
}

// OnWriteFieldError decides what a failed write does. With daRetry the call returns without an
// exception after one call to the handler, daAbort turns the failure into EAbort, and daFail into
// EDatabaseError.
TEST_F(FieldValuesTest, WriteFieldErrorsCanBeRetriedOrAborted) {
  FTable->Append();
  TDataAction action = TDataAction::daRetry;
  int calls = 0;
  FTable->OnWriteFieldError = [&](TTdbDataSet&, TField&, const std::exception&, TDataAction& answer) {
    ++calls;
    answer = action;
  };
  F(u"KIS").SetAsInteger(70000);
  EXPECT_EQ(calls, 1);
  action = TDataAction::daAbort;
  EXPECT_THROW(F(u"KIS").SetAsInteger(70000), EAbort);
  action = TDataAction::daFail;
  EXPECT_THROW(F(u"KIS").SetAsInteger(70000), EDatabaseError);
  FTable->Cancel();
}

// The calculated field is added while the table is closed, and OnCalcFields fills it from ID for
// each record, so 4 gives 8 and 5 gives 10. Writing it directly throws.
TEST_F(FieldValuesTest, CalculatedFieldsAreComputedPerRecord) {
  FTable->Close();
  FTable->AddField(u"DUPLA", TFieldType::ftInteger, 0, TFieldKind::fkCalculated);
  FTable->OnCalcFields = [](TDataSet& dataSet) {
    dataSet.FieldByName(u"DUPLA").SetAsInteger(dataSet.FieldByName(u"ID").AsInteger() * 2);
  };
  FTable->Open();
  // Only ID is given, so the other fields stay empty.
  for (int id : {4, 5}) FTable->AppendRecord({int64_t{id}});
  FTable->First();
  EXPECT_EQ(F(u"DUPLA").AsInteger(), 8);
  FTable->Next();
  EXPECT_EQ(F(u"DUPLA").AsInteger(), 10);
  EXPECT_THROW(F(u"DUPLA").SetAsInteger(1), EDatabaseError);
}

// Varos.ORSZAG links to Orszag, whose record id shows its NEV.
class LinkValuesTest : public DataAccessTest {
 protected:
  // Builds Orszag with three records and Varos, whose ORSZAG column links to Orszag, then opens
  // FTowns on Varos.
  void SetUp() override {
    CreateTable(FDir.Path(), u"Orszag", {Column(u"ID", 9, 1, 0x00, u"NEV"), Column(u"NEV", 18, 20)}, {});
    CreateTable(FDir.Path(), u"Varos", {Column(u"NEV", 18, 20), Column(u"ORSZAG", 10, 0, 0x20, u"Orszag")}, {});
    FDatabase = std::make_unique<TTdbDatabase>(nullptr, u"TdbDatabase1");
    FDatabase->SetLocation(FromUtf8(FDir.Path()));
    TTdbTable countries;
    countries.SetDatabaseName(u"TdbDatabase1");
    countries.SetTableName(u"Orszag");
    countries.Open();
    // The first value is left empty and the name goes into NEV. The handler test below expects
    // Mali, the third record, to have record id 3.
    for (const char16_t* name : {u"Hungary", u"Malta", u"Mali"}) countries.AppendRecord({TFieldValue{}, std::u16string(name)});
    FTowns.SetDatabaseName(u"TdbDatabase1");
    FTowns.SetTableName(u"Varos");
    FTowns.Open();
  }

  TTdbTable FTowns;
};

// The link is set by text, matched here regardless of case, and read back as the linked record's
// own text.
TEST_F(LinkValuesTest, ALinkIsWrittenByTheLinkedRecordsTextAndReadAsIt) {
  FTowns.Append();
  FTowns.FieldByName(u"NEV").SetAsString(u"Pécs");
  FTowns.FieldByName(u"ORSZAG").SetAsString(u"hungary");
  FTowns.Post();
  EXPECT_EQ(FTowns.FieldByName(u"ORSZAG").AsString(), u"Hungary");
  FTowns.Edit();
  FTowns.FieldByName(u"ORSZAG").Clear();
  EXPECT_TRUE(FTowns.FieldByName(u"ORSZAG").IsNull());
  FTowns.Cancel();
}

// Mal starts both Malta and Mali, so it is refused with EConvertError until OnResolveLink picks
// record 3. The handler cancels any other text, so Chile, which matches nothing, is still refused.
TEST_F(LinkValuesTest, AnUnclearTextIsResolvedByTheHandlerOrRefused) {
  FTowns.Append();
  try {
    FTowns.FieldByName(u"ORSZAG").SetAsString(u"Mal");
    FAIL() << "a partial link text was taken";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "\"Mal\" is no valid entry for field \"ORSZAG\"");
  }
  FTowns.OnResolveLink = [](TTdbDataSet&, int32_t, const std::u16string& text, int32_t& recordId, bool& cancel) {
    cancel = text != u"Mal";
    recordId = 3;
  };
  FTowns.FieldByName(u"ORSZAG").SetAsString(u"Mal");
  EXPECT_EQ(FTowns.FieldByName(u"ORSZAG").AsString(), u"Mali");
  EXPECT_THROW(FTowns.FieldByName(u"ORSZAG").SetAsString(u"Chile"), EConvertError);
  FTowns.Cancel();
}

}  // namespace
}  // namespace tdb::da::test
