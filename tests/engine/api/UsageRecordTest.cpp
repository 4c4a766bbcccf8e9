/*
 * Checks that TdbFillUsageRecord copies a table-usage summary, its counters and per-user entries,
 * into the fixed-layout record. Counters never set on the source (UpgradeCount, WaitCount) must
 * read 0. A station name of 300 characters is cut to 255. Every byte after the reported entries is
 * zeroed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "TdbUsageRecord.h"

namespace tdb {
namespace {

// Station names are length-prefixed: byte 0 holds the count and the characters follow, so "PC-1"
// is stored as 4, then P, C, -, 1.
std::string StationName(const ::TTdbUserInfo& entry) {
  return std::string(reinterpret_cast<const char*>(entry.StationName + 1), entry.StationName[0]);
}

TEST(UsageRecordTest, CountersAndEntriesLandInTheFixedRecord) {
  TTdbTableUsage usage;
  usage.ItemCount = 3;
  usage.UserCount = 2;
  usage.ReadCount = 1;
  usage.WriteCount = 1;
  usage.WaitWriteCount = 4;
  usage.UpdateCount = -5;
  usage.UserInfo.push_back({"PC-1", 17, true, -1, 0, 42});
  usage.UserInfo.push_back({std::string(300, 'x'), 18, false, 1, 0, 0});

  auto record = std::make_unique<::TTdbTableUsage>();
  // Filling with 0x7F makes any byte the fill skips stand apart from a zero it wrote.
  std::memset(record.get(), 0x7F, sizeof *record);
  TdbFillUsageRecord(usage, *record);

  EXPECT_EQ(record->ItemCount, 3);
  EXPECT_EQ(record->UserCount, 2);
  EXPECT_EQ(record->ReadCount, 1);
  EXPECT_EQ(record->UpgradeCount, 0);
  EXPECT_EQ(record->WriteCount, 1);
  EXPECT_EQ(record->WaitCount, 0);
  EXPECT_EQ(record->WaitWriteCount, 4);
  EXPECT_EQ(record->UpdateCount, -5);

  EXPECT_EQ(StationName(record->UserInfo[0]), "PC-1");
  EXPECT_EQ(record->UserInfo[0].SessionId, 17);
  EXPECT_EQ(record->UserInfo[0].InUse, 1);
  EXPECT_EQ(record->UserInfo[0].TableLock, -1);
  EXPECT_EQ(record->UserInfo[0].EditRecNo, 42);
  // A name longer than its 255 bytes is cut, never spilled into the next field.
  EXPECT_EQ(StationName(record->UserInfo[1]), std::string(255, 'x'));
  EXPECT_EQ(record->UserInfo[1].SessionId, 18);
  EXPECT_EQ(record->UserInfo[1].TableLock, 1);

  // The span runs from the third entry to one past the whole record. Only two entries were
  // reported, so all of it must be zero.
  const auto* rest = reinterpret_cast<const unsigned char*>(&record->UserInfo[2]);
  const auto* end = reinterpret_cast<const unsigned char*>(record.get() + 1);
  EXPECT_TRUE(std::all_of(rest, end, [](unsigned char byte) { return byte == 0; }))
      << "entries after the reported ones are zero";
}

}  // namespace
}  // namespace tdb
