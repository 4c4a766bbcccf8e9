// Test fixture: base tables in a fresh temporary directory, on a page cache of their own, over
// the operating system's files or a fault-injecting file system. The classification table
// "Qel" (KOD String 17, MEGNEV String 100, MEGYS String 10) with the indexes "KOD" (unique) and
// "INDMN" (MEGNEV) is the usual subject.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FaultFileSystem.h"
#include "TdbBaseTable.h"
#include "TdbPageManager.h"
#include "TdbText.h"
#include "TempDir.h"

namespace tdb::test {

class TTableFixture {
 public:
  static constexpr int32_t kClient = 1;
  static constexpr uint16_t kExclusiveRights = tdbright::kNewTable;
  static constexpr uint16_t kSecureRights = tdbright::kNewTable | tdbright::kSecureFlush;

  TTableFixture() : FFaults(FDir.Path()) {
    FPageManager.RegisterClient(kClient, 1024);
    Services.OnError = [this](const ETdbEngine& e) {
      LastError = e.Code();
      LastMessage = e.what();
    };
  }

  std::unique_ptr<TTdbBaseTable> NewTable() {
    return std::make_unique<TTdbBaseTable>(FPageManager, FFaults, kClient, &Services);
  }

  std::string Path(const std::string& name) const { return FDir.File(name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(FDir.File(name)); }
  std::string ReadAll(const std::string& name) const { return FDir.ReadFile(name); }

  // "Qel" at `level` with its two indexes (and an ID record-id column starting at `idStart`
  // when that is above 0).
  std::unique_ptr<TTdbBaseTable> CreateClassification(int16_t level = 6, int32_t idStart = 0) {
    auto table = NewTable();
    table->SetLevel(level);
    if (idStart > 0) {
      EXPECT_EQ(table->AddColumn(u"ID", ctRecordId, idStart, 0, u"", u""), 0);
    }
    EXPECT_EQ(table->AddColumn(u"KOD", ctString, 17, colopt::kNullable, u"", u""), 0);
    EXPECT_EQ(table->AddColumn(u"MEGNEV", ctString, 100, colopt::kNullable, u"", u""), 0);
    EXPECT_EQ(table->AddColumn(u"MEGYS", ctString, 10, colopt::kNullable, u"", u""), 0);
    table->AddIndex(u"KOD", u"KOD", true);
    table->AddIndex(u"INDMN", u"MEGNEV", false);
    EXPECT_EQ(table->NewFile(Path(DataFileName(level)), {}, {}, {}), 0);
    return table;
  }

  // "Notes": KOD String, Memo Memo, Kep Blob, Szoveg WideMemo.
  std::unique_ptr<TTdbBaseTable> CreateNotes() {
    auto table = NewTable();
    EXPECT_EQ(table->AddColumn(u"KOD", ctString, 10, colopt::kNullable, u"", u""), 0);
    EXPECT_EQ(table->AddColumn(u"Memo", ctMemo, 0, colopt::kNullable, u"", u""), 0);
    EXPECT_EQ(table->AddColumn(u"Kep", ctBlob, 0, colopt::kNullable, u"", u""), 0);
    EXPECT_EQ(table->AddColumn(u"Szoveg", ctWideMemo, 0, colopt::kNullable, u"", u""), 0);
    EXPECT_EQ(table->NewFile(Path("Notes.tdbt"), {}, {}, {}), 0);
    return table;
  }

  static std::string DataFileName(int16_t level) { return level == 6 ? "Qel.tdbt" : "Qel.dat"; }

  std::unique_ptr<TTdbBaseTable> OpenClassification(int16_t level = 6, uint16_t rights = kExclusiveRights) {
    return OpenTable(DataFileName(level), rights);
  }

  // A table of the directory by its data file's name, opened and set up.
  std::unique_ptr<TTdbBaseTable> OpenTable(const std::string& dataFileName, uint16_t rights = kExclusiveRights) {
    auto table = NewTable();
    EXPECT_EQ(table->Open(Path(dataFileName), rights, u"", false), 0);
    EXPECT_EQ(table->Setup(false), 0);
    return table;
  }

  // A record of the classification table (column numbers shift by one with an ID column).
  static std::vector<uint8_t> Record(TTdbBaseTable& table, const std::u16string& kod, const std::u16string& megnev,
                                     const std::u16string& megys = u"db") {
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
    EXPECT_EQ(table.InitRecord(record.data(), false), 0);
    const int first = table.FindColumn(u"KOD", false);
    table.SetAsStringW(record.data(), first, kod);
    table.SetAsStringW(record.data(), first + 1, megnev);
    table.SetAsStringW(record.data(), first + 2, megys);
    return record;
  }

  // A text column of a record.
  static std::u16string Text(TTdbBaseTable& table, int32_t recNo, const std::u16string& column) {
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
    EXPECT_EQ(table.ReadRecord(recNo, record.data()), 0);
    std::u16string text;
    table.GetAsStringW(record.data(), table.FindColumn(column, false), text);
    return text;
  }

  static std::u16string Kod(TTdbBaseTable& table, int32_t recNo) { return Text(table, recNo, u"KOD"); }

  // The codes of all records in the order of index `indexNo`.
  static std::vector<std::u16string> CodesInIndexOrder(TTdbBaseTable& table, int indexNo) {
    std::vector<std::u16string> codes;
    TTdbLongIndexInfo item;
    for (int16_t r = table.FindFirstIndexInfo(indexNo, item); r == 0; r = table.FindNextIndexInfo(indexNo, item))
      codes.push_back(Kod(table, item.RecordNo()));
    return codes;
  }

  static std::vector<std::u16string> CodesInRecordOrder(TTdbBaseTable& table) {
    std::vector<std::u16string> codes;
    for (int32_t recNo = 1; recNo <= table.GetRecordCount(); ++recNo) codes.push_back(Kod(table, recNo));
    return codes;
  }

  // The texts of the table check's findings (empty for a sound table).
  static std::vector<std::string> Findings(TTdbBaseTable& table) {
    std::vector<std::string> texts;
    for (const TTdbCheckFinding& finding : table.Check()) texts.push_back(finding.Text);
    return texts;
  }

  TFaultFileSystem& Faults() { return FFaults; }

  TTdbRelationServices Services;
  int LastError = 0;
  std::string LastMessage;

 private:
  TTempDir FDir;
  TTdbPageManager FPageManager;
  TFaultFileSystem FFaults;
};

// Records every notification as text.
class TRecordingListener : public IRelationListener {
 public:
  std::u16string GetListenerName() override { return u"recorder"; }
  void RecordMoved(int32_t recNo, int32_t fromRecNo) override {
    Calls.push_back("moved " + std::to_string(recNo) + " " + std::to_string(fromRecNo));
  }
  void RecordChanged(int32_t recNo) override { Calls.push_back("changed " + std::to_string(recNo)); }
  void RelationChanged() override { Calls.push_back("relation changed"); }
  void RelationEmptied() override { Calls.push_back("emptied"); }
  void CanRemoveIndex(int indexNo, bool& allowed) override {
    if (indexNo == ReadsIndex) allowed = false;
  }
  void IndexRemoved(int indexNo) override { Calls.push_back("index removed " + std::to_string(indexNo)); }
  bool IsEditing(int32_t recNo) override { return recNo == Editing; }

  std::vector<std::string> Calls;
  int ReadsIndex = -1;
  int32_t Editing = 0;
};

}  // namespace tdb::test
