// How opening and creating a heap data file answer when the file system refuses: each cause
// of failure has its own engine error, and creation never touches a file that exists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "DataFileFixture.h"
#include "ErrorOf.h"
#include "SchemaFixture.h"

namespace tdb {
namespace {

class HeapDataFileOpeningTest : public ::testing::Test {
 protected:
  void CreateTable(const std::string& name, int records) {
    auto file = Files.Make(name);
    TTdbTableSchema schema = test::ClassificationSchema();
    file->NewFile(6, TdwCryptor(), schema);
    std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()), 0x41);
    for (int i = 1; i <= records; ++i) ASSERT_EQ(file->InsertRecord(record.data()), i);
    file->Flush();
    file->Close();
  }

  int OpenError(const std::string& name, bool readOnly, bool exclusive = false) {
    return ErrorOf([&] {
      TTdbTableSchema schema;
      Files.Make(name)->Open(readOnly, exclusive, u"", schema);
    });
  }

  int RecordCount(const std::string& name) {
    TTdbTableSchema schema;
    auto file = Files.Make(name);
    file->Open(true, false, u"", schema);
    return file->GetRecordCount();
  }

  test::TDataFileFixture Files;
};

TEST_F(HeapDataFileOpeningTest, NewFileRefusesEveryExistingFileAndLeavesItAlone) {
  for (const std::string name : {".Qel.tdbt", "Qel.tdbt"}) {
    SCOPED_TRACE(name);
    CreateTable(name, 20);
    const int again = ErrorOf([&] {
      TTdbTableSchema schema = test::ClassificationSchema();
      Files.Make(name)->NewFile(6, TdwCryptor(), schema);
    });
    EXPECT_EQ(again, 72);
    EXPECT_EQ(RecordCount(name), 20);
  }
  const int caseTwin = ErrorOf([&] {
    TTdbTableSchema schema = test::ClassificationSchema();
    Files.Make("QEL.TDBT")->NewFile(6, TdwCryptor(), schema);
  });
  EXPECT_EQ(caseTwin, 72) << "the name finds the existing file whatever its case";
  EXPECT_EQ(RecordCount("Qel.tdbt"), 20);
}

TEST_F(HeapDataFileOpeningTest, OpenTellsMissingFileNoWriteAccessAndFileInUseApart) {
  CreateTable("Qel.tdbt", 3);
  EXPECT_EQ(OpenError("Missing.tdbt", false), 37);

  {
    TTdbTableSchema schema;
    auto holder = Files.Make("Qel.tdbt");
    holder->Open(false, true, u"", schema);
    EXPECT_EQ(OpenError("Qel.tdbt", false), 130) << "held exclusively by this process";
  }

  // Write access is refused by the file's mode; root ignores modes, so the probe then runs
  // in a child that gives up its rights.
  ASSERT_EQ(chmod(Files.Make("Qel.tdbt")->Storage().Name().c_str(), 0444), 0);
  const int answers = test::RunInChild([&] {
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) return 99;
    return OpenError("Qel.tdbt", false) == 115 ? 0 : 1;
  });
  EXPECT_EQ(answers, 0) << "opening for writing without write access is 115";
}

}  // namespace
}  // namespace tdb
