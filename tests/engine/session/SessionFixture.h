// Test fixture: a session's catalogue on a fresh temporary directory, with tables made there
// by base tables of their own (closed again before the catalogue opens them). A second
// session on the same directory shares the tables through their lock files.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TdbCatalog.h"
#include "TdbText.h"
#include "TempDir.h"
#include "dwOSFileSystem.h"

namespace tdb::test {

// One session on a directory: settings, services and the open catalogue.
class TTestSession {
 public:
  TTestSession(TTdbPageManager& pageManager, const std::string& directory, int16_t handle) {
    FileSystem.SetBaseDirectory(directory);
    Settings.Location = directory;
    Services.StationNumber = 1000 + handle;
    Services.OnError = [this](const ETdbEngine& e) { LastError = e.Code(); };
    Catalog = std::make_unique<TTdbCatalog>(handle, Settings, Services, pageManager, FileSystem);
    Catalog->Open();
  }

  TdwOSFileSystem FileSystem;
  TTdbSessionSettings Settings;
  TTdbRelationServices Services;
  int LastError = 0;
  std::unique_ptr<TTdbCatalog> Catalog;
};

// A filter condition given as a function of the record.
class TTestCondition : public TTdbCondition {
 public:
  explicit TTestCondition(std::function<bool(const uint8_t*)> passes) : FPasses(std::move(passes)) {}
  const std::u16string& Text() const override { return FText; }
  void Prepare(const TTdbKeyColumns&) override {}
  TTdbTruth Evaluate(const uint8_t* record) override {
    return FPasses(record) ? TTdbTruth::ttTrue : TTdbTruth::ttFalse;
  }

 private:
  std::function<bool(const uint8_t*)> FPasses;
  std::u16string FText;
};

class TSessionFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kAllRights = 0x0F;

  TSessionFixture() : Session(FPageManager, FDir.Path(), 1) {}

  // A table made at level 6 with its columns (name, type, size, specification) and indexes
  // (name, specification, unique), holding `records` made by `fill`.
  struct TColumn {
    std::u16string Name;
    uint16_t Type;
    int32_t Size;
    std::u16string Specification;
    uint32_t Options = colopt::kNullable;
  };
  void CreateTable(const std::string& fileName, const std::vector<TColumn>& columns,
                   const std::vector<std::pair<std::u16string, std::u16string>>& indexes = {},
                   const std::function<void(TTdbBaseTable&)>& fill = nullptr,
                   const std::vector<TTdbForeignKeyDef>& foreignKeys = {}) {
    TTdbRelationServices services;
    services.StationNumber = 999;
    TTdbBaseTable table(FPageManager, Session.FileSystem, 1, &services);
    for (const TColumn& column : columns)
      ASSERT_EQ(table.AddColumn(column.Name, column.Type, column.Size, column.Options, column.Specification, u""), 0)
          << Utf16ToUtf8(column.Name);
    for (const auto& [name, specification] : indexes) table.AddIndex(name, specification, false);
    ASSERT_EQ(table.NewFile(FDir.File(fileName), {}, {}, foreignKeys), 0);
    if (fill) fill(table);
    table.Close();
  }

  // "Qel": KOD String 17, MEGNEV String 40, with indexes KOD and INDMN; one record per code.
  void CreateClassification(const std::vector<std::u16string>& codes, const std::string& fileName = "Qel.tdbt") {
    CreateTable(fileName, {{u"KOD", ctString, 17, u""}, {u"MEGNEV", ctString, 40, u""}},
                {{u"KOD", u"KOD"}, {u"INDMN", u"MEGNEV"}}, [&](TTdbBaseTable& table) {
                  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
                  for (const std::u16string& code : codes) {
                    ASSERT_EQ(table.InitRecord(record.data(), false), 0);
                    table.SetAsStringW(record.data(), 1, code);
                    table.SetAsStringW(record.data(), 2, u"Név " + code);
                    ASSERT_GT(table.AppendRecord(record.data()), 0);
                  }
                });
  }

  TTdbRltnIdx Open(const std::string& name, uint16_t rights = kAllRights) {
    const int16_t result = Session.Catalog->AddTable(name, u"", rights, false);
    EXPECT_GT(result, 0) << name << ": error " << Session.LastError;
    return result > 0 ? static_cast<TTdbRltnIdx>(result) : 0;
  }

  // A cursor's accessor on an open relation.
  std::unique_ptr<TTdbAccessor> NewAccessor(TTdbRltnIdx rltnIdx, TTestSession& session) {
    return std::make_unique<TTdbAccessor>(*session.Catalog->GetRelation(rltnIdx), rltnIdx, u"cursor",
                                          session.Settings, session.Services);
  }
  std::unique_ptr<TTdbAccessor> NewAccessor(TTdbRltnIdx rltnIdx) { return NewAccessor(rltnIdx, Session); }

  static std::u16string Kod(TTdbAccessor& accessor) { return accessor.GetAsString(1); }

  TTempDir FDir;
  TTdbPageManager FPageManager;
  TTestSession Session;
};

}  // namespace tdb::test
