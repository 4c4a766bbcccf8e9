// A relation of 32-bit values held in memory, without indexes: many relations, or many
// records, cheaply. Record n holds the value n.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "TdbRelation.h"

namespace tdb::test {

// A table of count records where record n holds the int32 value n, with no indexes; a relation
// with no records answers -19 from every navigation call.
class TMemoryRelation : public TTdbRelation {
 public:
  // A count of 0 or less leaves the relation empty.
  TMemoryRelation(const TTdbRelationServices* services, std::u16string name, int32_t count)
      : TTdbRelation(services), FName(std::move(name)) {
    for (int32_t value = 1; value <= count; ++value) FValues.push_back(value);
  }

  std::u16string GetName() const override { return FName; }
  int16_t GetLevel() const override { return 6; }
  int32_t GetRecordSize() const override { return 4; }
  int32_t GetRecordCount() override { return static_cast<int32_t>(FValues.size()); }
  int32_t GetFirstRecordNo() override { return FValues.empty() ? -19 : 1; }
  // With a count of 3, the next record after 3 is -19, and so is the one before 1.
  int32_t GetNextRecordNo(int32_t recNo) override { return recNo < GetRecordCount() ? recNo + 1 : -19; }
  int32_t GetPrevRecordNo(int32_t recNo) override { return recNo > 1 ? recNo - 1 : -19; }
  int32_t GetLastRecordNo() override { return FValues.empty() ? -19 : GetRecordCount(); }
  // It copies the 4 bytes of the value, in the machine's byte order, which Value reads back.
  int16_t ReadRecord(int32_t recNo, uint8_t* buffer) override {
    if (recNo < 1 || recNo > GetRecordCount()) return -19;
    std::memcpy(buffer, &FValues[static_cast<size_t>(recNo - 1)], 4);
    return 0;
  }
  TTdbIndexFile* GetIndexFile(int) override { return nullptr; }
  void BeginRead() override {}
  void EndRead() override {}

  static int32_t Value(const uint8_t* record) {
    int32_t value;
    std::memcpy(&value, record, 4);
    return value;
  }

 protected:
  // With no index files, each index name is empty.
  std::u16string IndexNameOf(int) const override { return {}; }

 private:
  std::u16string FName;
  std::vector<int32_t> FValues;
};

}  // namespace tdb::test
