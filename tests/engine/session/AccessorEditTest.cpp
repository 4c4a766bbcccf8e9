// The accessor's edit cycle: rights, the record-lock wait against another session, reserved
// record ids, posting onto a vanished record, and memo and blob values.
#include <gtest/gtest.h>

#include "PlatformTime.h"
#include "SessionFixture.h"
#include "TdbDataValue.h"
#include "TdbTypes.h"

namespace tdb {
namespace {

using test::TSessionFixture;
using test::TTestSession;

// Adds nothing to TSessionFixture; each test builds its table with the fixture's helpers and opens
// accessors on it with Open and NewAccessor.
class AccessorEditTest : public TSessionFixture {};

TEST_F(AccessorEditTest, MissingRightsRefuseAppendAndEdit) {
  CreateClassification({u"A1"});
  // Opening with rights 0 makes the accessor read-only: append and delete are refused with -34,
  // edit with -160, and a post with nothing in progress answers kMissingRow, while the state stays
  // esBrowse.
  auto accessor = NewAccessor(Open("Qel", 0));
  ASSERT_EQ(accessor->First(), 0);
  EXPECT_TRUE(accessor->ReadOnly());
  EXPECT_EQ(accessor->Append(), -34);
  EXPECT_EQ(accessor->Edit(), -160);
  EXPECT_EQ(accessor->DeleteRecord(), -34);
  EXPECT_EQ(accessor->Post(), kMissingRow);
  EXPECT_EQ(accessor->EditState(), TTdbEditState::esBrowse);
}

TEST_F(AccessorEditTest, EditAndPostWriteTheRecord) {
  CreateClassification({u"A1", u"B2"});
  const TTdbRltnIdx rltnIdx = Open("Qel");
  auto accessor = NewAccessor(rltnIdx);
  // Both accessors share one relation index of one session, yet the edit lock of the first still
  // refuses the second with -105.
  auto other = NewAccessor(rltnIdx);
  ASSERT_EQ(accessor->GotoRecord(2), 0);
  ASSERT_EQ(accessor->Edit(), 0);
  EXPECT_TRUE(accessor->IsEditing(2));
  // Another accessor of this session cannot edit the record meanwhile.
  ASSERT_EQ(other->GotoRecord(2), 0);
  EXPECT_EQ(other->Edit(), -105);
  ASSERT_EQ(accessor->SetAsStringW(1, u"B3"), 0);
  ASSERT_EQ(accessor->Post(), 0);
  EXPECT_EQ(accessor->EditState(), TTdbEditState::esBrowse);
  // The other accessor has not moved since GotoRecord(2), so reading B3 shows the post wrote the
  // shared record, and its own Edit then succeeds because the lock went with the post.
  EXPECT_EQ(Kod(*other), u"B3");
  EXPECT_EQ(other->Edit(), 0);
  EXPECT_EQ(other->Cancel(), 0);
}

TEST_F(AccessorEditTest, EditedRecordCannotBeDeletedAndPostNeedsItCurrent) {
  CreateClassification({u"A1", u"B2", u"C3"});
  const TTdbRltnIdx rltnIdx = Open("Qel");
  auto editor = NewAccessor(rltnIdx);
  auto deleter = NewAccessor(rltnIdx);
  ASSERT_EQ(editor->GotoRecord(2), 0);
  ASSERT_EQ(editor->Edit(), 0);
  ASSERT_EQ(deleter->GotoRecord(2), 0);
  // A delete of a record another accessor is editing is refused with the same -105 as a second
  // Edit.
  EXPECT_EQ(deleter->DeleteRecord(), -105);

  // Moving away from the edited record keeps the edit, but it can no longer be posted.
  ASSERT_EQ(editor->SetAsStringW(1, u"X"), 0);
  ASSERT_EQ(editor->GotoRecord(1), 0);
  // Post needs the edited record to be current: from record 1 it answers -19 and keeps the edit
  // pending, so going back to record 2 lets the same edit post.
  EXPECT_EQ(editor->Post(), -19);
  EXPECT_EQ(editor->EditState(), TTdbEditState::esEdit);
  ASSERT_EQ(editor->GotoRecord(2), 0);
  EXPECT_EQ(editor->Post(), 0);
  EXPECT_EQ(Kod(*deleter), u"X");
  EXPECT_EQ(deleter->DeleteRecord(), 0);
  // Of the three records, one is deleted once the edit lock is gone, leaving 2.
  EXPECT_EQ(deleter->Relation().GetRecordCount(), 2);
}

TEST_F(AccessorEditTest, EditLockHeldByAnotherSessionFailsAfterTheLockingTimeOut) {
  CreateClassification({u"A1", u"B2"});
  // A second session, station 2, over the same directory and page manager; its catalog opens Qel
  // on its own with all rights, so locks are checked between sessions.
  TTestSession other(FPageManager, FDir.Path(), 2);
  auto mine = NewAccessor(Open("Qel"));
  const int16_t theirs = other.Catalog->AddTable("Qel", u"", kAllRights, false);
  ASSERT_GT(theirs, 0);
  auto their = NewAccessor(static_cast<TTdbRltnIdx>(theirs), other);

  ASSERT_EQ(mine->First(), 0);
  ASSERT_EQ(mine->Edit(), 0);
  ASSERT_EQ(their->First(), 0);

  other.Settings.LockingTimeout = 300;
  const uint64_t start = platform::TickCount();
  // With a 300 timeout Edit waits at least that long before failing with -105, and the session
  // keeps the unsigned 105 as its last error.
  EXPECT_EQ(their->Edit(), -105);
  EXPECT_GE(platform::TickCount() - start, 300u);
  EXPECT_EQ(other.LastError, 105);

  other.Settings.LockingTimeout = 0;
  // A zero timeout fails too, and the failed edit leaves the accessor in esBrowse.
  EXPECT_EQ(their->Edit(), -105);
  EXPECT_EQ(their->EditState(), TTdbEditState::esBrowse);

  // Another record is free at once.
  ASSERT_EQ(their->Next(), 0);
  // Record 2 is unlocked, so the lock held by mine covers only record 1.
  EXPECT_EQ(their->Edit(), 0);
  EXPECT_EQ(their->Cancel(), 0);

  // Once given back, the record can be edited by the other session.
  EXPECT_EQ(mine->Cancel(), 0);
  ASSERT_EQ(their->First(), 0);
  EXPECT_EQ(their->Edit(), 0);
  EXPECT_EQ(their->Cancel(), 0);
}

TEST_F(AccessorEditTest, CancelledAppendGivesTheReservedRecordIdBack) {
  // Field 1 is a record-id column; Append reserves the next id before anything is posted.
  CreateTable("Ids.tdbt", {{u"ID", ctRecordId, 1, u"", 0}, {u"KOD", ctString, 10, u""}});
  auto accessor = NewAccessor(Open("Ids"));
  ASSERT_EQ(accessor->Append(), 0);
  const int32_t reserved = accessor->GetRecordId();
  EXPECT_EQ(reserved, 1);
  ASSERT_EQ(accessor->Cancel(), 0);
  // With the table still empty, cancelling leaves no current record, shown as -1.
  EXPECT_EQ(accessor->RecordNo(), -1);

  ASSERT_EQ(accessor->Append(), 0);
  int32_t id = 0;
  EXPECT_TRUE(accessor->ReadInt32(1, id));
  // The reserved id came back, so the next append gets it again, already written into field 1.
  EXPECT_EQ(id, reserved);
  ASSERT_EQ(accessor->SetAsStringW(2, u"A1"), 0);
  ASSERT_EQ(accessor->Post(), 0);
  EXPECT_EQ(accessor->RecordNo(), 1);
  EXPECT_EQ(accessor->GetRecordId(), reserved);

  ASSERT_EQ(accessor->AppendDuplicate(), 0);
  // AppendDuplicate copies KOD but takes a fresh id, reserved plus 1.
  EXPECT_EQ(accessor->GetRecordId(), reserved + 1);
  EXPECT_EQ(accessor->GetAsString(2), u"A1");
  ASSERT_EQ(accessor->Post(), 0);
  EXPECT_EQ(accessor->Relation().GetRecordCount(), 2);
  // The cancelled append went back to where the accessor was.
  ASSERT_EQ(accessor->Append(), 0);
  ASSERT_EQ(accessor->Cancel(), 0);
  // A cancelled append returns to the record current before it, here record 2.
  EXPECT_EQ(accessor->RecordNo(), 2);
}

TEST_F(AccessorEditTest, MemoAndBlobValuesReadBackWithSizeAndType) {
  CreateTable("Notes.tdbt", {{u"KOD", ctString, 10, u""},
                             {u"Memo", ctMemo, 0, u""},
                             {u"Kep", ctBlob, 0, u""},
                             {u"Szoveg", ctWideMemo, 0, u""}});
  auto accessor = NewAccessor(Open("Notes"));
  ASSERT_EQ(accessor->Append(), 0);
  ASSERT_EQ(accessor->SetBlob(2, "hello"), 0);
  // For the blob field the first two bytes are taken as the value's type, 6 here, and only the
  // remaining 10 bytes are stored, as the checks below show.
  ASSERT_EQ(accessor->SetBlob(3, std::string("\x06\x00", 2) + "0123456789"), 0);
  EXPECT_TRUE(accessor->HasPendingBlob(3));
  // A wide memo in parts: "ab" as UTF-16LE.
  ASSERT_EQ(accessor->InitSetBlob(4, 4), 0);
  const uint8_t a[] = {'a', 0};
  const uint8_t b[] = {'b', 0};
  ASSERT_EQ(accessor->SetBlobChunk(2, 2, b), 0);
  ASSERT_EQ(accessor->SetBlobChunk(0, 2, a), 0);
  EXPECT_EQ(accessor->SetBlobChunk(3, 2, a), -87);
  accessor->DoneSetBlob();
  ASSERT_EQ(accessor->Post(), 0);
  EXPECT_TRUE(accessor->PendingBlobs().empty());

  ASSERT_EQ(accessor->First(), 0);
  struct TExpected {
    int FieldNo;
    std::string Bytes;
    int32_t Type;
  };
  for (const TExpected& expected : {TExpected{2, "hello", 0}, TExpected{3, "0123456789", 6},
                                    TExpected{4, std::string("a\0b\0", 4), 0}}) {
    SCOPED_TRACE(expected.FieldNo);
    int32_t type = -1;
    // InitGetBlob returns the value's size and its type, 0 for both memo fields; the buffer is 4
    // bytes longer and filled with '?' so the check shows GetBlobChunk copies and counts only the
    // value's bytes.
    ASSERT_EQ(accessor->InitGetBlob(expected.FieldNo, 0, type), static_cast<int32_t>(expected.Bytes.size()));
    EXPECT_EQ(type, expected.Type);
    std::string bytes(expected.Bytes.size() + 4, '?');
    EXPECT_EQ(accessor->GetBlobChunk(0, static_cast<int32_t>(bytes.size()), reinterpret_cast<uint8_t*>(bytes.data())),
              static_cast<int32_t>(expected.Bytes.size()));
    EXPECT_EQ(bytes.substr(0, expected.Bytes.size()), expected.Bytes);
    accessor->DoneGetBlob();
    EXPECT_TRUE(accessor->PendingBlobs().empty());
  }
  std::string memo;
  ASSERT_EQ(accessor->GetMemo(2, memo), 0);
  EXPECT_EQ(memo, "hello");
  std::u16string wide;
  ASSERT_EQ(accessor->GetWideMemo(4, wide), 0);
  EXPECT_EQ(wide, u"ab");
  EXPECT_EQ(accessor->GetBlobSize(3), 10);
  EXPECT_EQ(accessor->GetBlobType(3), 6);

  // A duplicate gets values of its own.
  ASSERT_EQ(accessor->AppendDuplicate(), 0);
  ASSERT_EQ(accessor->SetWideMemo(4, u"cd"), 0);
  ASSERT_EQ(accessor->Post(), 0);
  EXPECT_EQ(accessor->RecordNo(), 2);
  ASSERT_EQ(accessor->GetWideMemo(4, wide), 0);
  EXPECT_EQ(wide, u"cd");
  EXPECT_EQ(accessor->GetBlobType(3), 6);
  ASSERT_EQ(accessor->First(), 0);
  ASSERT_EQ(accessor->GetWideMemo(4, wide), 0);
  EXPECT_EQ(wide, u"ab");

  int32_t type = 0;
  // Field 1 is a string, not a blob, so a transfer or size request answers -168, and a chunk read
  // with no transfer started answers -87.
  EXPECT_EQ(accessor->InitGetBlob(1, 0, type), -168);
  EXPECT_EQ(accessor->GetBlobSize(1), -168);
  uint8_t byte = 0;
  EXPECT_EQ(accessor->GetBlobChunk(0, 1, &byte), -87);

  // Replacing a value during an edit; the pending value is what a transfer reads.
  ASSERT_EQ(accessor->Edit(), 0);
  ASSERT_EQ(accessor->SetBlob(3, std::string("\x07\x00", 2) + "xyz"), 0);
  // During an edit the transfer reads the pending value, type 7 and 3 bytes, before the post
  // stores it.
  ASSERT_EQ(accessor->InitGetBlob(3, 0, type), 3);
  EXPECT_EQ(type, 7);
  accessor->DoneGetBlob();
  ASSERT_EQ(accessor->Post(), 0);
  ASSERT_EQ(accessor->InitGetBlob(3, 0, type), 3);
  EXPECT_EQ(type, 7);
  accessor->DoneGetBlob();
}

TEST_F(AccessorEditTest, SwitchedRecordBufferAndConvertedFieldValues) {
  CreateClassification({u"A1", u"B2"});
  const TTdbRltnIdx rltnIdx = Open("Qel");
  auto accessor = NewAccessor(rltnIdx);
  auto other = NewAccessor(rltnIdx);
  ASSERT_EQ(other->GotoRecord(2), 0);
  // Copies record 2's bytes, as long as the relation's record size, out of the other accessor's
  // buffer.
  std::vector<uint8_t> second(other->RecordPtr(), other->RecordPtr() + accessor->Relation().GetRecordSize());

  // In browse: the field accessors work on the copy, the current record comes back unchanged.
  ASSERT_EQ(accessor->GotoRecord(1), 0);
  // Field reads and writes now go to the copy; the write of Zöld changes only the copy, and
  // UnswitchRecBuffer brings record 1 back unchanged.
  accessor->SwitchRecBuffer(second.data());
  EXPECT_EQ(Kod(*accessor), u"B2");
  ASSERT_EQ(accessor->SetAsStringA(1, "Zöld"), 0);
  EXPECT_EQ(Kod(*accessor), u"Zöld");
  accessor->UnswitchRecBuffer();
  EXPECT_EQ(Kod(*accessor), u"A1");
  EXPECT_EQ(Kod(*other), u"B2");

  // In an edit the values being written come back.
  ASSERT_EQ(accessor->Edit(), 0);
  ASSERT_EQ(accessor->SetAsStringA(1, "Új"), 0);
  // In an edit the switch saves the edit buffer; the second switch with the same buffer keeps that
  // saved one, so unswitching still restores the value being written.
  accessor->SwitchRecBuffer(second.data());
  accessor->SwitchRecBuffer(second.data());  // a second switch keeps the saved buffer
  EXPECT_EQ(Kod(*accessor), u"B2");
  accessor->UnswitchRecBuffer();
  EXPECT_EQ(Kod(*accessor), u"Új");

  // A value converted to another type and stored back into another column.
  const TTdbDataType& wide = *TTdbDataType::GetStringType(ctWideString, true, 40, u"", 6);
  TTdbDataValue value;
  // GetFieldValue converts field 1 into the 40-character wide string type and returns 1 for a
  // value; after the null type is put into field 2 it returns 0, and the Cancel drops both
  // changes.
  EXPECT_EQ(accessor->GetFieldValue(1, value, wide), 1);
  ASSERT_EQ(accessor->PutFieldValue(2, value, wide), 0);
  EXPECT_EQ(accessor->GetAsString(2), u"Új");
  const TTdbDataValue none;
  ASSERT_EQ(accessor->PutFieldValue(2, none, *TTdbDataType::GetNullType(6)), 0);
  EXPECT_EQ(accessor->GetFieldValue(2, value, wide), 0);
  ASSERT_EQ(accessor->Cancel(), 0);
  EXPECT_EQ(Kod(*accessor), u"A1");
}

}  // namespace
}  // namespace tdb
