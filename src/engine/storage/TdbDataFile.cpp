/*
 * Splits file byte ranges at page boundaries and builds the header fields on top of that. ReadData
 * and WriteData walk a range piece by piece through the page window that AttachPageSite makes, so
 * AttachPageSite must run after the storage is open and before any read or write. Page-manager
 * failures become engine errors carrying the storage name. The 32-bit helpers, the index-name
 * table and the record-id counter all go through these routines unencrypted, at offsets the
 * derived organisation supplies, and FLevel chooses the index-name encoding.
 */
#include "TdbDataFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "TdbByteStream.h"
#include "TdbError.h"
#include "TdbNewTableLayout.h"
#include "TdbOldTableLayout.h"
#include "TdbText.h"

namespace tdb {

namespace {

// Error codes raised here; kReadError and kWriteError carry the storage name as their argument.
constexpr int kReadError = 2;
constexpr int kWriteError = 3;
constexpr int kInvalidName = 58;
constexpr int kTooManyIndexes = 67;

// Encrypts a buffer for the time of a write and restores it afterwards, also on failure.
class TEncryptedForWrite {
 public:
  TEncryptedForWrite(const TdwCryptor& cryptor, uint8_t* data, size_t size, bool active)
      : FCryptor(cryptor), FData(data), FSize(size), FActive(active) {
    if (FActive) FCryptor.EncryptBlock(FData, FSize);
  }
  // The destructor also runs during stack unwinding, so the caller's buffer is plain again whether
  // WriteData returns or throws.
  ~TEncryptedForWrite() {
    if (FActive) FCryptor.DecryptBlock(FData, FSize);
  }
  TEncryptedForWrite(const TEncryptedForWrite&) = delete;
  TEncryptedForWrite& operator=(const TEncryptedForWrite&) = delete;

 private:
  const TdwCryptor& FCryptor;
  uint8_t* FData;
  size_t FSize;
  bool FActive;
};

}  // namespace

TTdbDataFile::TTdbDataFile(std::unique_ptr<TTdbClientStorage> storage) : FStorage(std::move(storage)) {}

TTdbDataFile::~TTdbDataFile() = default;

void TTdbDataFile::RaiseReadError() const { throw ETdbEngine(kReadError, {FStorage->Name()}); }

void TTdbDataFile::RaiseWriteError() const { throw ETdbEngine(kWriteError, {FStorage->Name()}); }

// FPageSize stays 0 until this runs, and every offset split in ReadData and WriteData divides by
// it.
void TTdbDataFile::AttachPageSite() {
  FPage = FStorage->CreatePageSite();
  FPageSize = FStorage->PageSize();
}

void TTdbDataFile::ReadData(int64_t pos, uint8_t* buffer, size_t size, bool decrypt) {
  size_t done = 0;
  while (done < size) {
    const int64_t at = pos + static_cast<int64_t>(done);
    const int64_t pageNo = at / FPageSize;
    const auto offset = static_cast<int32_t>(at % FPageSize);
    // With 4096-byte pages, pos 4094 and size 6 take two passes: page 0 at offset 4094 for 2
    // bytes, then page 1 at offset 0 for 4 bytes.
    const size_t piece = std::min(size - done, static_cast<size_t>(FPageSize - offset));
    // This check comes before the narrowing cast of the page number for LoadPage.
    if (at < 0 || pageNo > INT32_MAX) RaiseReadError();
    try {
      // A page beyond the end of the storage raises.
      FPage->LoadPage(static_cast<int32_t>(pageNo));
    } catch (const ETdbPageManager&) {
      RaiseReadError();
    }
    std::memcpy(buffer + done, FPage->GetAddress(offset), piece);
    done += piece;
  }
  // The whole gathered range is decrypted as one block, the same span WriteData encrypts.
  if (decrypt) FCryptor.DecryptBlock(buffer, size);
}

void TTdbDataFile::WriteData(int64_t pos, uint8_t* buffer, size_t size, bool encrypt) {
  // A position whose page number does not fit the page window is refused, never wrapped.
  if (pos < 0 || (pos + static_cast<int64_t>(size) - 1) / FPageSize > INT32_MAX) RaiseWriteError();
  // Created before the loop, so every piece is copied from the encrypted bytes, and the buffer is
  // restored even when the catch below raises.
  const TEncryptedForWrite encrypted(FCryptor, buffer, size, encrypt);
  size_t done = 0;
  try {
    while (done < size) {
      const int64_t at = pos + static_cast<int64_t>(done);
      const auto pageNo = static_cast<int32_t>(at / FPageSize);
      const auto offset = static_cast<int32_t>(at % FPageSize);
      const size_t piece = std::min(size - done, static_cast<size_t>(FPageSize - offset));
      // If a later piece fails, the pieces already copied stay written, and error 3 is raised.
      FPage->InitPage(pageNo);
      FPage->Modify();
      std::memcpy(FPage->GetAddress(offset), buffer + done, piece);
      done += piece;
    }
  } catch (const ETdbPageManager&) {
    RaiseWriteError();
  }
}

// RaiseReadError never returns, so the catch path needs no return value.
int64_t TTdbDataFile::FileLength() const {
  try {
    return FStorage->FileLength();
  } catch (const ETdbPageManager&) {
    RaiseReadError();
  }
}

int32_t TTdbDataFile::ReadInt32At(int64_t pos) {
  uint8_t bytes[4];
  ReadData(pos, bytes, sizeof bytes, false);
  return TdwMemory::ReadInt32(bytes, 0);
}

void TTdbDataFile::WriteInt32At(int64_t pos, int32_t value) {
  uint8_t bytes[4];
  TdwMemory::WriteInt32(bytes, 0, static_cast<int32_t>(value));
  WriteData(pos, bytes, sizeof bytes, false);
}

void TTdbDataFile::ReadIndexNames() {
  std::vector<uint8_t> table(static_cast<size_t>(GetIndexNamesSize()));
  ReadData(GetIndexNamesOffset(), table.data(), table.size(), false);
  // Offset and size come from the derived organisation, so FLevel must already be set.
  FIndexNames = FLevel >= 5 ? DecodeNewIndexNames(table) : DecodeOldIndexNames(FLevel, table);
}

void TTdbDataFile::WriteIndexNames() {
  const bool newLayout = FLevel >= 5;
  const size_t slots = newLayout ? newlayout::kIndexNameSlots : (GetIndexNamesSize() - 2) / oldlayout::kIndexNameSlotSize;
  // Both limits are checked before anything is built or written, so a rejected list leaves the
  // file unchanged.
  if (FIndexNames.size() > slots) throw ETdbEngine(kTooManyIndexes);
  for (const std::u16string& name : FIndexNames) {
    if (name.size() > kMaxIndexNameLength) throw ETdbEngine(kInvalidName, {Utf16ToUtf8(name)});
  }
  std::vector<uint8_t> table(static_cast<size_t>(GetIndexNamesSize()));
  if (newLayout) {
    // The bytes of a slot beyond its name stay as they were.
    ReadData(GetIndexNamesOffset(), table.data(), table.size(), false);
    EncodeNewIndexNames(FIndexNames, table);
  } else {
    EncodeOldIndexNames(FLevel, FIndexNames, table);
  }
  WriteData(GetIndexNamesOffset(), table.data(), table.size(), false);
}

void TTdbDataFile::DeleteIndexName(int indexNo) {
  // Numbers out of range are ignored. With three names, indexNo 2 erases the second, and the third
  // becomes entry 2.
  if (indexNo >= 1 && indexNo <= static_cast<int>(FIndexNames.size())) FIndexNames.erase(FIndexNames.begin() + indexNo - 1);
}

int32_t TTdbDataFile::ReadNextRecordId() { return ReadInt32At(GetNextRecordIdOffset()); }

void TTdbDataFile::WriteNextRecordId(int32_t recordId) { WriteInt32At(GetNextRecordIdOffset(), recordId); }

int32_t TTdbDataFile::ObtainNewRecordId() {
  const int32_t recordId = ReadNextRecordId();
  // The increment is done unsigned, so INT32_MAX wraps to INT32_MIN instead of overflowing.
  WriteNextRecordId(static_cast<int32_t>(static_cast<uint32_t>(recordId) + 1));
  return recordId;
}

void TTdbDataFile::RevokeRecordId(int32_t recordId) {
  // Only the latest id can be revoked: after obtaining 7 the file holds 8, and revoking 7 writes 7
  // back. If 8 was obtained since, the file holds 9 and nothing changes.
  if (ReadNextRecordId() == static_cast<int32_t>(static_cast<uint32_t>(recordId) + 1)) WriteNextRecordId(recordId);
}

}  // namespace tdb
