// The navigator over the 100,000-record table: which buttons each state enables, what the
// buttons do, the delete question switched on and off, the hints as accessible texts.
#include <QToolButton>
#include <QtTest>

#include "DBNavigator.h"
#include "Field.h"
#include "DBControlsTests.h"

namespace tdb::dbc::test {

namespace {

using enum TNavigateBtn;

// This order fixes each flag's position in the strings Enabled builds and each button's index into
// the hint texts.
constexpr std::array<TNavigateBtn, kNavigateButtonCount> kButtons = {nbFirst, nbPrior, nbNext,  nbLast,   nbInsert,
                                                                     nbDelete, nbEdit,  nbPost, nbCancel, nbRefresh};

}  // namespace

// Each test gets a new table, data source and navigator; the table stays closed until the test
// opens it. Cleanup fails the test if any reported error was not cleared.
class DBNavigatorTest : public QObject {
  Q_OBJECT

 public:
  // The shared table is made by main before the run, so the reference outlives this object.
  explicit DBNavigatorTest(TQelTable& qel) : FQel(qel) {}

 private slots:
  void init() {
    FTable = FQel.NewTable();
    FSource = std::make_unique<da::TDataSource>();
    FSource->SetDataSet(FTable.get());
    FNavigator = std::make_unique<TDBNavigator>();
    FNavigator->SetDataSource(FSource.get());
    // The prompt records the question and always answers no, so any delete that asks keeps its
    // record.
    FNavigator->SetConfirmPrompt([this](QWidget*, const QString& question) {
      FQuestions << question;
      return false;
    });
    // Errors the navigator catches land here instead of in a dialog.
    FNavigator->SetErrorReport([this](QWidget*, const std::exception& error) { FErrors << QString::fromUtf8(error.what()); });
    FQuestions.clear();
    FErrors.clear();
  }

  void cleanup() {
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(u'\n')));
    FNavigator.reset();
    FSource.reset();
    FTable.reset();
  }

  // Enabled buttons as a string in button order ('1' enabled), per state.
  void EnabledButtonsFollowTheState() {
    // Flags run First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh. For
    // example, "0011111001" means that at the first record First and Prior are off and Post and
    // Cancel are off.
    QCOMPARE(Enabled(), u"0000000000"_qs);  // closed
    FTable->Open();
    QCOMPARE(Enabled(), u"0011111001"_qs);  // at the first record
    Click(nbNext);
    QCOMPARE(Enabled(), u"1111111001"_qs);
    Click(nbLast);
    QCOMPARE(Enabled(), u"1100111001"_qs);  // at the last record
    Click(nbEdit);
    QCOMPARE(FTable->State(), da::TDataSetState::dsEdit);
    // While editing, Edit and Refresh are off, Post and Cancel are on, and moves still follow the
    // position.
    QCOMPARE(Enabled(), u"1100110110"_qs);
    Click(nbCancel);
    QCOMPARE(FTable->State(), da::TDataSetState::dsBrowse);
    Click(nbInsert);
    QCOMPARE(FTable->State(), da::TDataSetState::dsInsert);
    // During an insert, Next and Last are on again although the cursor had been at the last
    // record.
    QCOMPARE(Enabled(), u"1111110110"_qs);
    Click(nbCancel);
    Click(nbFirst);
    QCOMPARE(Enabled(), u"0011111001"_qs);
    FTable->Close();
    QCOMPARE(Enabled(), u"0000000000"_qs);
  }

  void EmptyListEnablesInsertEditAndRefresh() {
    FTable->SetFilter(u"KOD < ''");
    FTable->SetFilteredValue(true);
    FTable->Open();
    // With a filter that passes nothing, Insert, Edit and Refresh are enabled, but Delete is not.
    QCOMPARE(Enabled(), u"0000101001"_qs);
  }

  void ReadOnlyTableEnablesOnlyMovingAndRefresh() {
    FTable->SetReadOnly(true);
    FTable->Open();
    Click(nbNext);
    // A read-only table keeps only the four moves and Refresh.
    QCOMPARE(Enabled(), u"1111000001"_qs);
  }

  // Insert, type, post through the buttons; the new record is stored and the navigator stands on it.
  void ButtonsRunTheDataSetsOperations() {
    FTable->Open();
    const int count = FTable->RecordCount();
    // The new record uses code "~navigator". It is deleted at the end, so later tests see the
    // shared table with its original count.
    Click(nbLast);
    QCOMPARE(FTable->RecNo(), count);
    Click(nbPrior);
    QCOMPARE(FTable->RecNo(), count - 1);
    Click(nbInsert);
    FTable->FieldByName(u"KOD").SetAsString(u"~navigator");
    FTable->FieldByName(u"MEGNEV").SetAsString(u"Új rekord a navigátorból");
    Click(nbPost);
    QCOMPARE(FTable->State(), da::TDataSetState::dsBrowse);
    QCOMPARE(FTable->RecordCount(), count + 1);
    QCOMPARE(FTable->FieldByName(u"KOD").AsString(), u"~navigator");
    Click(nbEdit);
    FTable->FieldByName(u"MEGNEV").SetAsString(u"Javított");
    Click(nbPost);
    // Refresh re-reads the record, so "Javított" must come from the stored copy.
    Click(nbRefresh);
    QCOMPARE(FTable->FieldByName(u"MEGNEV").AsString(), u"Javított");

    // With confirmation off, Delete runs without calling the prompt.
    FNavigator->SetConfirmDelete(false);
    Click(nbDelete);
    QVERIFY(FQuestions.isEmpty());
    QCOMPARE(FTable->RecordCount(), count);
    QVERIFY(!FTable->FindKey({u"~navigator"}));
  }

  void ConfirmDeleteAsksAndNoKeepsTheRecord() {
    FTable->Open();
    QVERIFY(FNavigator->ConfirmDelete());
    const int count = FTable->RecordCount();
    Click(nbDelete);
    QCOMPARE(FQuestions, QStringList{u"Delete record?"_qs});
    QCOMPARE(FTable->RecordCount(), count);
  }

  // A refusal of the dataset (a duplicate code on post) reaches the error report, and the
  // navigator stays in step with the state the dataset is left in.
  void FailedPostIsReportedAndTheButtonsStayInStep() {
    FTable->Open();
    // Reusing the first record's code makes the unique KOD index refuse the post.
    const std::u16string firstCode = FTable->FieldByName(u"KOD").AsString();
    Click(nbInsert);
    FTable->FieldByName(u"KOD").SetAsString(firstCode);
    // Cleared so that the count below covers only this post.
    FErrors.clear();
    Click(nbPost);
    QCOMPARE(FErrors.size(), 1);
    // Cleared again so that cleanup does not fail on the expected error.
    FErrors.clear();
    QCOMPARE(FTable->State(), da::TDataSetState::dsInsert);
    // Post stays enabled because the dataset remains in dsInsert after the refusal.
    QCOMPARE(FNavigator->Button(nbPost).isEnabled(), true);
    Click(nbCancel);
    QCOMPARE(FTable->State(), da::TDataSetState::dsBrowse);
  }

  // By default, each button's accessible name and tool tip are the same short text, and its status
  // tip is that text with " !" added. SetHints splits each entry at '|' into accessible name and
  // status tip. Buttons with no entry in the list get an empty accessible name.
  void HintsAreTheAccessibleTexts() {
    const QStringList shortTexts = {u"Első rekord"_qs,     u"Előző rekord"_qs,         u"Következő rekord"_qs,
                                    u"Utolsó rekord"_qs,   u"Új rekord"_qs,            u"Rekord törlése"_qs,
                                    u"Rekord szerkesztése"_qs, u"Rekord tárolása"_qs, u"Elvetés"_qs,
                                    u"Frissítés"_qs};
    for (size_t i = 0; i < kButtons.size(); ++i) {
      const QToolButton& button = FNavigator->Button(kButtons[i]);
      const QString& text = shortTexts[static_cast<qsizetype>(i)];
      QCOMPARE(button.accessibleName(), text);
      QCOMPARE(button.toolTip(), text);
      QCOMPARE(button.statusTip(), text + u" !"_qs);
    }
    FNavigator->SetHints({u"Eleje|Ugrás az elejére"_qs});
    QCOMPARE(FNavigator->Button(nbFirst).accessibleName(), u"Eleje"_qs);
    QCOMPARE(FNavigator->Button(nbFirst).statusTip(), u"Ugrás az elejére"_qs);
    QCOMPARE(FNavigator->Button(nbPrior).accessibleName(), QString());
  }

 private:
  QString Enabled() const {
    QString flags;
    // Builds one character per button, in kButtons order.
    for (TNavigateBtn button : kButtons) flags += FNavigator->Button(button).isEnabled() ? u'1' : u'0';
    return flags;
  }
  void Click(TNavigateBtn button) {
    // A disabled button marks the test failed, so no test passes by clicking a button that does
    // nothing.
    QVERIFY2(FNavigator->Button(button).isEnabled(), "clicked a disabled button");
    QTest::mouseClick(&FNavigator->Button(button), Qt::LeftButton);
  }

  TQelTable& FQel;
  std::unique_ptr<da::TTdbTable> FTable;
  std::unique_ptr<da::TDataSource> FSource;
  std::unique_ptr<TDBNavigator> FNavigator;
  QStringList FQuestions;
  QStringList FErrors;
};

// qExec returns the number of failed tests, which main adds to the grid's count.
int RunDBNavigatorTest(TQelTable& table, int argc, char** argv) {
  DBNavigatorTest test(table);
  return QTest::qExec(&test, argc, argv);
}

}  // namespace tdb::dbc::test

#include "DBNavigatorTest.moc"
