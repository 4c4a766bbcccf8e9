/*
 * Implements the heap organisation: it opens table levels 2 to 6 by checking header and schema,
 * creates files, and addresses records as fixed-size slots from FFileOffset. Open goes through
 * ReadHeader, which picks ReadNewHeader or ReadOldHeader by the level word and sets up the cryptor
 * from the stored method or the old-layout marker. On success it leaves FFileOffset, FRecordSize
 * and FFileSize set. FFileSize is the in-memory record count; each change is followed by
 * StoreRecordCount, and Undo and Invalidate reload it from the file. NewFile builds the whole
 * header in memory before the file exists and deletes a half-written file on failure.
 */
#include "TdbHeapDataFile.h"

#include <algorithm>
#include <array>

#include "TdbByteStream.h"
#include "TdbColumnDataTypes.h"
#include "TdbColumnEntryLimits.h"
#include "TdbError.h"
#include "TdbNewTableLayout.h"
#include "TdbTableFiles.h"
#include "TdbText.h"

namespace tdb {

namespace {

using M = TdwEncryptionMethod;

// Engine error codes raised here; the ones that name a file get the storage name.
constexpr int kWriteError = 3;
constexpr int kNotFound = 37;
constexpr int kBadCredentials = 38;
constexpr int kTooLarge = 59;
constexpr int kExists = 72;
constexpr int kNoWriteAccess = 115;
constexpr int kUnsupported = 117;
constexpr int kOldVersion = 124;
constexpr int kFileInUse = 130;
constexpr int kCorrupt = 134;
constexpr int kUnknownCollation = 138;
constexpr int kBadPassword = 186;
// The first bytes read of an old-layout header; more are read when the schema is longer.
constexpr int64_t kOldHeaderProbe = 65536;

// Markers of the encrypting methods in old-layout files.
constexpr std::u16string_view kMarkerFast = u"_en:td_";
constexpr std::u16string_view kMarkerBlowfish = u"_en:bf_";
constexpr std::u16string_view kMarkerRijndael = u"_en:rj_";

// The expected text is cut to the marker length and round-tripped through Windows-1252, so it is
// compared in the form an old header can hold.
bool SameInAnsi(const std::u16string& stored, const std::u16string& expected) {
  return stored == Widen1252(Narrow1252(expected.substr(0, oldlayout::kMarkerLength)));
}

}  // namespace

// Releases the page window and the storage when the owner has not closed them first.
TTdbHeapDataFile::~TTdbHeapDataFile() {
  if (GetIsOpen()) Close();
}

// A null storage counts as closed.
bool TTdbHeapDataFile::GetIsOpen() const { return FStorage && FStorage->IsOpen(); }

// Any level outside 1 to 6, including -1 before opening or creating, yields offset 0. The same
// holds for the two getters below.
int64_t TTdbHeapDataFile::GetRecordCountOffset() const {
  switch (FLevel) {
    case 1: return 0;
    case 2: case 3: case 4: return static_cast<int64_t>(oldlayout::RecordCountOffset(FLevel));
    case 5: case 6: return newlayout::kRecordCountOffset;
    default: return 0;
  }
}

int64_t TTdbHeapDataFile::GetIndexNamesOffset() const {
  switch (FLevel) {
    case 1: return 8;
    case 2: case 3: case 4: return static_cast<int64_t>(oldlayout::IndexNamesOffset(FLevel));
    case 5: case 6: return newlayout::kIndexNamesOffset;
    default: return 0;
  }
}

int64_t TTdbHeapDataFile::GetIndexNamesSize() const {
  switch (FLevel) {
    case 1: return 67;
    case 2: case 3: case 4: return static_cast<int64_t>(oldlayout::IndexNamesSize(FLevel));
    case 5: case 6: return newlayout::kIndexNamesSize;
    default: return 0;
  }
}

// At levels 1 to 4 the counter lies in the four bytes just before data start, so this is
// meaningful only once FFileOffset has been set.
int64_t TTdbHeapDataFile::GetNextRecordIdOffset() const {
  if (FLevel >= 1 && FLevel <= 4) return FFileOffset - 4;
  if (FLevel == 5 || FLevel == 6) return newlayout::kNextRecordIdOffset;
  return 0;
}

// ---- Opening -------------------------------------------------------------------------------

void TTdbHeapDataFile::Open(bool readOnly, bool exclusive, const std::u16string& key, TTdbTableSchema& schema) {
  // The page size is set before opening, so the storage is read in kPageSize pages.
  FStorage->SetPageSize(kPageSize);
  try {
    FStorage->Open(readOnly, exclusive);
  } catch (const ETdbPageManager& e) {
    // A missing file is 37. Denied access is 37 when opening read-only and 115 when writable. A
    // sharing conflict is 130 without a name, and any other failure is error 2.
    switch (e.Cause()) {
      case TTdbStorageFailure::sfNotFound:
        throw ETdbEngine(kNotFound, {FStorage->Name()});
      case TTdbStorageFailure::sfAccess:
        throw ETdbEngine(readOnly ? kNotFound : kNoWriteAccess, {FStorage->Name()});
      case TTdbStorageFailure::sfSharing:
        throw ETdbEngine(kFileInUse);
      default:
        RaiseReadError();
    }
  }
  FReadOnly = readOnly;
  AttachPageSite();
  try {
    ReadHeader(key, schema);
  } catch (...) {
    Close();
    throw;
  }
}

void TTdbHeapDataFile::ReadHeader(const std::u16string& key, TTdbTableSchema& schema) {
  const int64_t fileSize = FileLength();
  std::array<uint8_t, 6> start{};
  // A file too short for the signature, or not starting with it, is reported as an older format
  // (124). A file with the signature but no room for the level word is damage (134).
  if (fileSize < static_cast<int64_t>(kHeapSignature.size())) throw ETdbEngine(kOldVersion);
  ReadData(0, start.data(), kHeapSignature.size(), false);
  if (!std::equal(kHeapSignature.begin(), kHeapSignature.end(), start.begin())) throw ETdbEngine(kOldVersion);
  if (fileSize < static_cast<int64_t>(start.size())) throw ETdbEngine(kCorrupt);
  ReadData(4, &start[4], 2, false);
  const auto level = static_cast<int16_t>(TdwMemory::ReadInt16(start.data(), 4));
  // Level 1 files do not fit this layout (their record count would overlap the signature).
  if (level < 2 || level > 6) throw ETdbEngine(kCorrupt);
  // Set before the layout readers run, because every offset getter and ReadIndexNames switch on
  // FLevel.
  FLevel = level;
  if (level >= 5)
    ReadNewHeader(key, schema);
  else
    ReadOldHeader(key, schema);
  try {
    AssignDataTypes(schema.Columns, schema.CollationName, FLevel);
  } catch (const ETdbEngine& e) {
    // A collation this system does not know is reported as such; any other misfit is damage.
    if (e.Code() == kUnknownCollation) throw;
    throw ETdbEngine(kCorrupt);
  }

  // A link to "@" is a link to the table itself.
  const std::u16string self = Widen1252(TdbStandardTableName(FStorage->Name()));
  for (int i = 0; i < schema.Columns.Count(); ++i) {
    if (auto* link = dynamic_cast<TTdbAdlColumnDef*>(&schema.Columns[i]); link && link->LinkedTable() == u"@")
      link->SetLinkedTable(self);
  }
  // Cached so record code can find the id column without the schema.
  const TTdbRecordIdColumnDef* recordId = schema.Columns.RecordIdColumn();
  FRecordIdPosition = recordId ? recordId->Position() : -1;
}

void TTdbHeapDataFile::ReadNewHeader(const std::u16string& key, TTdbTableSchema& schema) {
  const int64_t fileSize = FileLength();
  std::array<uint8_t, newlayout::kFixedHeaderSize> fixed{};
  ReadData(0, fixed.data(), fixed.size(), false);
  const TTdbNewFixedHeader header = DecodeNewFixedHeader(fixed);
  // The cryptor must be ready before the definition block is read, because that block is
  // decrypted; a failed Initialize means bad credentials (38).
  FCryptor.SetEncryptionMethod(FromStoredEncryptionMethod(header.EncryptionCode));
  FCryptor.SetKey(key);
  if (!FCryptor.Initialize()) throw ETdbEngine(kBadCredentials);
  ReadIndexNames();
  const int32_t length = ReadInt32At(newlayout::kDefinitionLengthOffset);
  // A negative length or a block running past the end is damage. This also keeps the allocation
  // below within the file size.
  if (length < 0 || static_cast<int64_t>(newlayout::kDefinitionBlockOffset) + length > fileSize)
    throw ETdbEngine(kCorrupt);
  std::vector<uint8_t> block(static_cast<size_t>(length));
  ReadData(newlayout::kDefinitionBlockOffset, block.data(), block.size(), true);
  TTdbDecodedDefinitions decoded = DecodeDefinitionBlock(FLevel, block, FCryptor.Password());
  schema = std::move(decoded.Schema);
  FRecordSize = static_cast<uint16_t>(decoded.RecordSize);
  // Data start follows directly after the definition block.
  FFileOffset = static_cast<int64_t>(newlayout::kDefinitionBlockOffset) + length;
  FFileSize = FittingRecordCount(header.RecordCount);
}

void TTdbHeapDataFile::ReadOldHeader(const std::u16string& key, TTdbTableSchema& schema) {
  const int64_t fileSize = FileLength();
  TTdbOldHeader header;
  // The probe grows until the decoder stops signalling kTdbInternalSignal, which it does when it
  // needs more bytes. For a 300000-byte file the probes are 65536, 262144, then 300000. Any other
  // error leaves the loop.
  for (int64_t probe = std::min(fileSize, kOldHeaderProbe);; probe = std::min(fileSize, probe * 4)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(probe));
    ReadData(0, bytes.data(), bytes.size(), false);
    try {
      header = DecodeOldTableHeader(bytes, probe == fileSize, schema);
      break;
    } catch (const ETdbEngine& e) {
      if (e.Code() != kTdbInternalSignal) throw;
    }
  }
  FIndexNames = header.IndexNames;
  FBerList = header.Ranges;
  FRecordSize = static_cast<uint16_t>(header.RecordSize);
  FFileOffset = static_cast<int64_t>(header.DataStart);
  // At level 4 the check block is decrypted with the method chosen here and must match the stored
  // record size and column count.
  ResolveOldMarker(header, key);
  if (FLevel == 4) {
    std::vector<uint8_t> block = header.CheckBlock;
    FCryptor.DecryptBlock(block.data(), block.size());
    if (!OldCheckBlockMatches(block, header.RecordSize, header.StoredColumnCount)) throw ETdbEngine(kBadCredentials);
  }
  FFileSize = FittingRecordCount(header.RecordCount);
  // A writable file gets the corrected count written back at once, so the header agrees with the
  // slots present. A read-only open corrects it only in memory.
  if (FFileSize != header.RecordCount && !FReadOnly) {
    StoreRecordCount();
    Flush();
  }
}

int32_t TTdbHeapDataFile::FittingRecordCount(int32_t stored) const {
  // Room is the number of whole slots after data start. With 10000 bytes, data start 1000 and
  // record size 100, room is 90: a stored 95 gives 90 at levels 2 to 4 and error 134 at levels 5
  // and 6.
  const int64_t room = std::max<int64_t>(0, FileLength() - FFileOffset) / FRecordSize;
  if (stored >= 0 && stored <= room) return stored;
  // Levels 2 to 4 keep the records that are there; a newer header counting slots the file
  // lacks is damage, for every write past the real end would land where the count points.
  if (FLevel >= 5 || stored < 0) throw ETdbEngine(kCorrupt);
  return static_cast<int32_t>(room);
}

void TTdbHeapDataFile::ResolveOldMarker(const TTdbOldHeader& header, const std::u16string& key) {
  const std::u16string& marker = header.Marker;
  // The key is set first, since both the fixed methods and the password check use it.
  FCryptor.SetKey(key);
  M method = M::emProtection;
  // An empty marker means no encryption, and each of the three fixed markers names a method. Any
  // other marker is treated as a stored password.
  if (marker.empty()) method = M::emNone;
  else if (marker == kMarkerFast) method = M::emFast;
  else if (marker == kMarkerBlowfish) method = M::emBlowfish;
  else if (marker == kMarkerRijndael) method = M::emRijndael;
  if (method != M::emProtection) {
    FCryptor.SetEncryptionMethod(method);
    if (!FCryptor.Initialize()) throw ETdbEngine(kBadCredentials);
    return;
  }
  // The marker is a password. At levels 2 and 3 a key with ";" is tried as a classic key
  // first; a protected table whose password itself holds ";" is then still recognised.
  std::vector<M> candidates;
  // Classic is tried first, and only at levels 2 and 3 when the cryptor allows a classic key;
  // protection is always tried.
  if (FLevel <= 3 && FCryptor.CanBeClassic()) candidates.push_back(M::emClassic1);
  candidates.push_back(M::emProtection);
  for (M candidate : candidates) {
    FCryptor.SetEncryptionMethod(candidate);
    // A candidate that fails to initialise is skipped, and the next one is tried.
    if (!FCryptor.Initialize()) continue;
    std::u16string expected = FCryptor.Password();
    // Matches the upper-casing BuildHeader applies to markers at levels 2 and 3.
    if (FLevel <= 3 && candidate == M::emProtection) expected = TdwUpperCase(expected);
    if (SameInAnsi(marker, expected)) return;
  }
  // No candidate matched the marker, so the key is refused (38).
  throw ETdbEngine(kBadCredentials);
}

// ---- Creating ------------------------------------------------------------------------------

void TTdbHeapDataFile::NewFile(int level, const TdwCryptor& cryptor, TTdbTableSchema& schema) {
  const std::string& name = FStorage->Name();
  if (level < 2 || level > 6) throw ETdbEngine(kUnsupported, {name, std::string("Table level")});
  const M method = cryptor.EncryptionMethod();
  const bool classic = method == M::emClassic1 || method == M::emClassic5;
  // Levels 2 and 3 accept only no encryption, protection or the first classic method; levels 4 and
  // up refuse both classic methods.
  if (level <= 3 && method != M::emNone && method != M::emProtection && method != M::emClassic1)
    throw ETdbEngine(kUnsupported, {name, std::string("Strong encryption")});
  if (level >= 4 && classic) throw ETdbEngine(kUnsupported, {name, std::string("Classic encryption")});
  FCryptor.SetEncryptionMethod(method);
  FCryptor.SetKey(cryptor.Key());
  FCryptor.InitializeOrRaise();
  // The first classic method stores its password as the old-layout marker, so an empty one is
  // refused (186).
  if (method == M::emClassic1 && FCryptor.Password().empty()) throw ETdbEngine(kBadPassword);

  schema.Columns.RemoveGaps();
  schema.Types.clear();  // the heap organisation keeps no user types
  // Measured after RemoveGaps, so the size checked against 1 to 32767 is the one the file will
  // use.
  const int recordSize = schema.Columns.RecordSize();
  if (schema.Columns.Count() < 1 || schema.Columns.Count() > kMaxColumns || recordSize < 1 || recordSize > kMaxRecordSize)
    throw ETdbEngine(kTooLarge);
  CheckColumnsStorable(schema.Columns, level, name);
  AssignDataTypes(schema.Columns, schema.CollationName, level);
  // A record-id column's start value becomes the counter that BuildHeader writes. Without one, the
  // counter keeps its current value.
  if (const TTdbRecordIdColumnDef* recordId = schema.Columns.RecordIdColumn()) FNextRecordId = recordId->StartValue();
  // Built before the file exists: a schema the header cannot hold leaves no file behind.
  std::vector<uint8_t> header = BuildHeader(level, schema);
  // NewStorage refuses to replace a file as well, and its sfExists is also reported as 72.
  if (FStorage->FileSystem().FileExists(name)) throw ETdbEngine(kExists, {name});
  FStorage->SetPageSize(kPageSize);
  try {
    FStorage->NewStorage(/*replaceExisting=*/false);
  } catch (const ETdbPageManager& e) {
    throw ETdbEngine(e.Cause() == TTdbStorageFailure::sfExists ? kExists : kWriteError, {name});
  }
  AttachPageSite();
  FReadOnly = false;
  // Layout fields are set only once the storage exists.
  FLevel = static_cast<int16_t>(level);
  FRecordSize = static_cast<uint16_t>(recordSize);
  FFileSize = 0;
  FIndexNames.clear();
  FBerList.clear();
  try {
    // Set before StoreRecordCount, which takes the page count from it. A 5000-byte header with no
    // records gives (4999 / 4096) + 1 = 2 pages.
    FFileOffset = static_cast<int64_t>(header.size());
    WriteData(0, header.data(), header.size(), false);
    StoreRecordCount();
    FStorage->Flush();
  } catch (const std::exception&) {
    // The pages written so far are discarded before the half-made file goes.
    try {
      FStorage->Undo();
    } catch (const ETdbPageManager&) {
      // Closing the last reference below discards them as well.
    }
    // Closing releases the page window before the file is deleted; the original failure is
    // replaced by a generic creation error.
    Close();
    FStorage->FileSystem().DeleteFile(name);
    throw ETdbEngine(kWriteError, {std::string("Internal file creation error")});
  }
  const TTdbRecordIdColumnDef* recordId = schema.Columns.RecordIdColumn();
  FRecordIdPosition = recordId ? recordId->Position() : -1;
}

std::vector<uint8_t> TTdbHeapDataFile::BuildHeader(int level, const TTdbTableSchema& schema) const {
  // The padded, encrypted definition block follows a zero-filled prefix holding the fixed header,
  // an empty index-name table and the padded length. Data start is therefore prefix plus padded
  // length, as ReadNewHeader computes it.
  if (level >= 5) {
    std::vector<uint8_t> block = EncodeDefinitionBlock(level, NewCheckText(), FCryptor.Password(), schema);
    const size_t length = PaddedDefinitionLength(block.size());
    block.resize(length, 0);
    FCryptor.EncryptBlock(block.data(), block.size());
    std::vector<uint8_t> header(newlayout::kDefinitionBlockOffset, 0);
    TTdbNewFixedHeader fixed;
    fixed.Level = static_cast<int16_t>(level);
    fixed.EncryptionCode = static_cast<uint8_t>(ToStoredEncryptionMethod(FCryptor.EncryptionMethod()));
    fixed.NextRecordId = FNextRecordId;
    EncodeNewFixedHeader(fixed, std::span(header).first<newlayout::kFixedHeaderSize>());
    EncodeNewIndexNames({}, std::span(header).subspan(newlayout::kIndexNamesOffset, newlayout::kIndexNamesSize));
    TdwMemory::WriteInt32(header.data(), newlayout::kDefinitionLengthOffset, static_cast<int32_t>(length));
    header.insert(header.end(), block.begin(), block.end());
    return header;
  }
  // The old layout records the method as a marker: fixed text for the three strong methods, the
  // key for protection, the password for the first classic method.
  TTdbOldHeader old;
  old.Level = level;
  old.NextRecordId = FNextRecordId;
  switch (FCryptor.EncryptionMethod()) {
    case M::emFast: old.Marker = kMarkerFast; break;
    case M::emBlowfish: old.Marker = kMarkerBlowfish; break;
    case M::emRijndael: old.Marker = kMarkerRijndael; break;
    case M::emProtection: old.Marker = FCryptor.Key(); break;
    case M::emClassic1: old.Marker = FCryptor.Password(); break;
    default: break;
  }
  // Levels 2 and 3 upper-case every marker, the fixed ones included.
  if (level <= 3) old.Marker = TdwUpperCase(old.Marker);
  if (level == 4) {
    old.CheckBlock = NewOldCheckBlock(schema.Columns.RecordSize(), schema.Columns.Count());
    // Encrypted with the file's method, so ReadOldHeader can check a key by decrypting it.
    FCryptor.EncryptBlock(old.CheckBlock.data(), old.CheckBlock.size());
  }
  return EncodeOldTableHeader(old, schema);
}

// ---- Records -------------------------------------------------------------------------------

void TTdbHeapDataFile::ReadRecord(int32_t recNo, uint8_t* buffer) {
  // With data start 2000 and record size 100, record 3 starts at 2000 + 2 x 100 = 2200; the bytes
  // are decrypted in place.
  ReadData(FFileOffset + int64_t{recNo - 1} * FRecordSize, buffer, FRecordSize, true);
}

void TTdbHeapDataFile::WriteRecord(int32_t recNo, uint8_t* buffer) {
  // recNo below 1 would address bytes before data start, inside the header.
  if (recNo < 1) RaiseWriteError();
  WriteData(FFileOffset + int64_t{recNo - 1} * FRecordSize, buffer, FRecordSize, true);
}

int32_t TTdbHeapDataFile::InsertRecord(uint8_t* buffer) {
  // Keeping the count below INT32_MAX means the increment below cannot overflow.
  if (!CanAppend()) RaiseWriteError();
  // The slot first, the count after: a failed write leaves the table as it was.
  WriteData(FFileOffset + int64_t{FFileSize} * FRecordSize, buffer, FRecordSize, true);
  ++FFileSize;
  StoreRecordCount();
  return FFileSize;
}

// Only the last slot is dropped; recNo is unused, and an empty table is left as it is.
void TTdbHeapDataFile::DeleteRecord(int32_t /*recNo*/) {
  if (FFileSize == 0) return;
  --FFileSize;
  StoreRecordCount();
}

void TTdbHeapDataFile::Clear() {
  // The storage then shrinks to the pages the header alone needs.
  FFileSize = 0;
  StoreRecordCount();
}

void TTdbHeapDataFile::StoreRecordCount() {
  // The page count is the ceiling of storage size over page size: 8193 bytes gives (8192 / 4096) +
  // 1 = 3 pages.
  const int64_t pageCount = (GetStorageSize() - 1) / kPageSize + 1;
  if (pageCount > INT32_MAX) RaiseWriteError();
  WriteInt32At(GetRecordCountOffset(), FFileSize);
  try {
    // After a delete or Clear, this drops the pages past the last slot.
    FStorage->SetPageCount(static_cast<int32_t>(pageCount));
  } catch (const ETdbPageManager&) {
    RaiseWriteError();
  }
}

// ---- Storage pass-through ------------------------------------------------------------------

void TTdbHeapDataFile::Flush() {
  try {
    FStorage->Flush();
  } catch (const ETdbPageManager&) {
    RaiseWriteError();
  }
}

void TTdbHeapDataFile::Undo() {
  // The record count goes back with the header page, so the slots stay in step with it.
  FStorage->Undo();
  // The restored count is checked against the restored length, so FFileSize never points past the
  // slots present.
  FFileSize = FittingRecordCount(ReadInt32At(GetRecordCountOffset()));
}

void TTdbHeapDataFile::UpdateDir() { FStorage->UpdateDir(); }

void TTdbHeapDataFile::Invalidate() {
  FStorage->Invalidate();
  // Re-reads the count from the file, as after Undo.
  FFileSize = FittingRecordCount(ReadInt32At(GetRecordCountOffset()));
}

void TTdbHeapDataFile::Close() {
  FBerList.clear();
  FIndexNames.clear();
  // The page window goes before the storage closes, and FLevel -1 makes the offset getters return
  // 0 until the next Open or NewFile.
  FPage.reset();
  if (FStorage && FStorage->IsOpen()) FStorage->Close();
  FLevel = -1;
}

}  // namespace tdb
