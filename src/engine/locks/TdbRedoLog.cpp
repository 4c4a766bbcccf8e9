#include "TdbRedoLog.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <optional>

#include "PlatformFork.h"
#include "TdbError.h"
#include "dwMemory.h"

namespace tdb {

namespace {

constexpr uint32_t kMagic = 0xE1D1C1B1;
constexpr uint32_t kFormerMagic = 0xE0D0C0B0;
constexpr int64_t kCountSize = 4;  // the record count behind a delete's record
constexpr int64_t kHeaderSize = 8;
constexpr int64_t kHeadSize = 5;  // kind and number
constexpr int64_t kTrailerSize = 4;
constexpr int64_t kMinEntrySize = kHeadSize + kTrailerSize;
constexpr uint32_t kExclusive = fmOpenReadWrite | fmShareExclusive;
// A group of entries goes out in one transfer, whose count is a 32-bit number.
constexpr int64_t kMaxEntryLength = std::numeric_limits<int32_t>::max() - 64;
// First byte of a group while it is being appended; no kind has this value.
constexpr uint8_t kTornMark = 0xFF;
constexpr int64_t kReadChunk = int64_t{1} << 30;

constexpr int kErrOpen = 1;
constexpr int kErrRead = 2;
constexpr int kErrWrite = 3;
constexpr int kErrDelete = 155;
constexpr int kErrTooLarge = 171;

bool IsRecordKind(uint8_t kind) {
  return kind <= takDelete;
}

std::string LogFileName(const std::string& tableName, int tableLevel, bool isRel) {
  if (tableLevel >= 6) return tableName + ".tdbr";
  return tableName + (isRel ? ".rtr" : ".tra");
}

void PutEntry(std::vector<uint8_t>& out, TTdbTableActionKind kind, int32_t number,
              const uint8_t* payload, size_t payloadSize) {
  const size_t at = out.size();
  out.resize(at + kHeadSize + payloadSize + kTrailerSize);
  TdwMemory::WriteUInt8(out.data(), at, kind);
  TdwMemory::WriteInt32(out.data(), at + 1, number);
  if (payloadSize > 0) std::memcpy(out.data() + at + kHeadSize, payload, payloadSize);
  TdwMemory::WriteUInt32(out.data(), at + kHeadSize + payloadSize,
                         static_cast<uint32_t>(kHeadSize + payloadSize));
}

void PutBlobEntry(std::vector<uint8_t>& out, int32_t fieldNo, const TTdbBlobValue& value) {
  if (const auto* bytes = std::get_if<std::string>(&value)) {
    PutEntry(out, takBlob, fieldNo, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    return;
  }
  const auto& chars = std::get<std::u16string>(value);
  std::vector<uint8_t> payload(chars.size() * 2);
  for (size_t i = 0; i < chars.size(); ++i) TdwMemory::WriteUInt16(payload.data(), i * 2, chars[i]);
  PutEntry(out, takWideMemo, fieldNo, payload.data(), payload.size());
}

}  // namespace

TTdbRedoLog::TTdbRedoLog(TdwFileSystem& fileSystem, const std::string& tableName, int tableLevel,
                         bool isRel, int32_t recordSize)
    : FLogFile(std::make_unique<TdwFileSystemTdbStream>(fileSystem)),
      FRecordSize(recordSize),
      FFileSystem(&fileSystem),
      FFileName(LogFileName(tableName, tableLevel, isRel)),
      FForkGeneration(platform::ForkGeneration()) {
  assert(recordSize > 0);
}

TTdbRedoLog::~TTdbRedoLog() {
  LeaveParentsFile();
}

// A child's file system has closed the descriptors it inherited, so the parent's handle number
// may by now name a file the child opened; the child lets go of it unclosed and starts empty.
void TTdbRedoLog::LeaveParentsFile() {
  if (platform::ForkGeneration() == FForkGeneration) return;
  static_cast<void>(FLogFile.release());
  FLogFile = std::make_unique<TdwFileSystemTdbStream>(*FFileSystem);
  FPosition = 0;
  FLastGroupStart = 0;
  FForkGeneration = platform::ForkGeneration();
}

void TTdbRedoLog::Damaged() const {
  throw ETdbEngine(kErrRead, {FFileName});
}

void TTdbRedoLog::ReadAt(int64_t pos, void* data, int64_t count) {
  for (int64_t done = 0; done < count; done += kReadChunk) {
    const auto part = static_cast<int32_t>(std::min(kReadChunk, count - done));
    if (FLogFile->ReadNBytes(pos + done, part, static_cast<uint8_t*>(data) + done, false) != 0)
      Damaged();
  }
}

void TTdbRedoLog::NewFile() {
  LeaveParentsFile();
  if (FLogFile->Rewrite(FFileName, kExclusive, 0) != 0) throw ETdbEngine(kErrWrite, {FFileName});
  uint8_t header[kHeaderSize] = {};
  TdwMemory::WriteUInt32(header, 0, kMagic);
  // No sync of its own in the secure mode: a log without entries recovers nothing, and the first
  // append's sync makes the header and the file's name durable with the entry.
  if (FLogFile->WriteNBytes(0, kHeaderSize, header, false) != 0) {
    Close();
    throw ETdbEngine(kErrWrite, {FFileName});
  }
  FPosition = kHeaderSize;
  FLastGroupStart = 0;
}

bool TTdbRedoLog::Open() {
  LeaveParentsFile();
  if (FLogFile->Reset(FFileName, kExclusive) != 0) {
    if (FFileSystem->GetLastError() == kErrorFileNotFound) return false;
    throw ETdbEngine(kErrOpen, {FFileName});
  }
  const int64_t size = FLogFile->Size();
  if (size < 0) Damaged();
  uint8_t header[kHeaderSize];
  if (size < kHeaderSize || FLogFile->ReadNBytes(0, kHeaderSize, header, false) != 0 ||
      TdwMemory::ReadUInt32(header, 0) != kMagic) {
    if (size >= kHeaderSize && TdwMemory::ReadUInt32(header, 0) == kFormerMagic) Damaged();
    Close();
    return false;
  }
  if (TdwMemory::ReadUInt32(header, 4) != 0) Damaged();
  FPosition = ChainReachesStart(size) ? size : EndOfWholeGroups(size);
  FLastGroupStart = 0;
  if (FPosition < size && FLogFile->Cut(FPosition) != 0) throw ETdbEngine(kErrWrite, {FFileName});
  return true;
}

void TTdbRedoLog::Close() {
  LeaveParentsFile();
  FLogFile->Close();
  FPosition = 0;
  FLastGroupStart = 0;
}

void TTdbRedoLog::Erase() {
  Close();
  if (FLogFile->Erase() != 0 && FFileSystem->FileExists(FFileName))
    throw ETdbEngine(kErrDelete, {FFileName});
}

bool TTdbRedoLog::EntryFits(uint8_t kind, int32_t number, int64_t length) const {
  if (length > kMaxEntryLength) return false;
  switch (kind) {
    case takInsert:
      return number >= 1 && length == kHeadSize;
    case takUpdate:
      return number >= 1 && length == kHeadSize + FRecordSize;
    case takDelete:
      return number >= 1 && length == kHeadSize + FRecordSize + kCountSize;
    case takBlob:
      return number >= 0 && length >= kHeadSize;
    case takWideMemo:
      return number >= 0 && length >= kHeadSize && (length - kHeadSize) % 2 == 0;
    default:
      return false;
  }
}

std::optional<TTdbRedoLog::TEntryHead> TTdbRedoLog::EntryEndingAt(int64_t end) {
  if (end - kHeaderSize < kMinEntrySize) return std::nullopt;
  uint8_t trailer[kTrailerSize];
  ReadAt(end - kTrailerSize, trailer, kTrailerSize);
  const int64_t length = TdwMemory::ReadUInt32(trailer, 0);
  const int64_t start = end - kTrailerSize - length;
  if (length < kHeadSize || start < kHeaderSize) return std::nullopt;
  uint8_t head[kHeadSize];
  ReadAt(start, head, kHeadSize);
  const uint8_t kind = TdwMemory::ReadUInt8(head, 0);
  const int32_t number = TdwMemory::ReadInt32(head, 1);
  if (!EntryFits(kind, number, length)) return std::nullopt;
  return TEntryHead{static_cast<TTdbTableActionKind>(kind), number, start, length};
}

// Every step moves back by at least one entry's minimum size, so the walk ends.
bool TTdbRedoLog::ChainReachesStart(int64_t end) {
  while (end > kHeaderSize) {
    const std::optional<TEntryHead> entry = EntryEndingAt(end);
    if (!entry) return false;
    end = entry->Start;
  }
  return true;
}

// The trailers from the file's end do not lead back to the start marker: a torn last group, or
// damage. Only then is the log read whole. A torn group begins with its mark, which no whole entry
// has, so the chain of whole entries ends exactly where it begins; and what follows the mark is a
// prefix of one group, so no second record entry can be chained onto it.
int64_t TTdbRedoLog::EndOfWholeGroups(int64_t fileSize) {
  std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
  ReadAt(0, bytes.data(), fileSize);
  const auto kindAt = [&](int64_t pos) { return bytes[static_cast<size_t>(pos)]; };
  const auto numberAt = [&](int64_t pos) {
    return TdwMemory::ReadInt32(bytes.data(), static_cast<size_t>(pos));
  };
  // Marks the positions from which the trailers lead back exactly to `from`, each decided by
  // the one its trailer names, so one pass from the front suffices. onEntry sees each entry of
  // such a chain; fits decides whether an entry may stand at a start.
  const auto chainsFrom = [&](int64_t from, const auto& fits, const auto& onEntry) {
    std::vector<bool> chained(bytes.size() + 1, false);
    chained[static_cast<size_t>(from)] = true;
    int64_t last = from;
    for (int64_t p = from + kMinEntrySize; p < fileSize; ++p) {
      const int64_t length =
          TdwMemory::ReadUInt32(bytes.data(), static_cast<size_t>(p - kTrailerSize));
      const int64_t start = p - kTrailerSize - length;
      if (length < kHeadSize || start < from || !chained[static_cast<size_t>(start)] ||
          !fits(start, length))
        continue;
      chained[static_cast<size_t>(p)] = true;
      onEntry(start);
      last = p;
    }
    return last;
  };
  const int64_t end = chainsFrom(
      kHeaderSize,
      [&](int64_t start, int64_t length) {
        return EntryFits(kindAt(start), numberAt(start + 1), length);
      },
      [](int64_t) {});
  if (kindAt(end) != kTornMark) Damaged();
  // The marked group read with the record kind its length allows.
  const auto fitsInGroup = [&](int64_t start, int64_t length) {
    if (start > end) return EntryFits(kindAt(start), numberAt(start + 1), length);
    return EntryFits(takInsert, numberAt(start + 1), length) ||
           EntryFits(takUpdate, numberAt(start + 1), length) ||
           EntryFits(takDelete, numberAt(start + 1), length);
  };
  chainsFrom(end, fitsInGroup, [&](int64_t start) {
    if (start > end && IsRecordKind(kindAt(start))) Damaged();
  });
  return end;
}

void TTdbRedoLog::Append(TTdbTableActionKind kind, int32_t recordNo,
                         std::span<const uint8_t> record, const TTdbBlobValues& blobs) {
  // record: the entry's whole payload (a delete's record count included).
  assert(recordNo >= 1);
  LeaveParentsFile();
  if (!IsOpen()) throw ETdbEngine(kErrWrite, {FFileName});
  size_t groupSize = kMinEntrySize + record.size();
  for (const auto& [fieldNo, value] : blobs)
    groupSize += kMinEntrySize +
                 std::visit([](const auto& text) { return text.size() * sizeof(text[0]); }, value);
  if (groupSize > static_cast<size_t>(kMaxEntryLength)) throw ETdbEngine(kErrTooLarge, {FFileName});
  std::vector<uint8_t> group;
  group.reserve(groupSize);
  PutEntry(group, kind, recordNo, record.data(), record.size());
  for (const auto& [fieldNo, value] : blobs) PutBlobEntry(group, fieldNo, value);
  // The group goes out marked as torn; only when all of it is there does its first byte become
  // the kind. Each step is durable before the next in the secure mode.
  const auto size = static_cast<int32_t>(group.size());
  group[0] = kTornMark;
  const auto sync = [&] { return !FSecure || FFileSystem->FlushFile(FLogFile->Handle()); };
  if (FLogFile->WriteNBytes(FPosition, size, group.data(), false) != 0 || !sync() ||
      FLogFile->WriteNBytes(FPosition, 1, &kind, false) != 0 || !sync())
    throw ETdbEngine(kErrWrite, {FFileName});
  FLastGroupStart = FPosition;
  FPosition += size;
}

void TTdbRedoLog::DropLastAction() {
  LeaveParentsFile();
  if (FLastGroupStart == 0 || !IsOpen()) return;
  // Marked torn first: a crash before the cut leaves a group that Open drops.
  const uint8_t torn = kTornMark;
  if (FLogFile->WriteNBytes(FLastGroupStart, 1, &torn, false) != 0 ||
      (FSecure && !FFileSystem->FlushFile(FLogFile->Handle())) || FLogFile->Cut(FLastGroupStart) != 0)
    throw ETdbEngine(kErrWrite, {FFileName});
  FPosition = FLastGroupStart;
  FLastGroupStart = 0;
}

void TTdbRedoLog::LogInsert(int32_t recordNo) {
  Append(takInsert, recordNo, {}, {});
}

void TTdbRedoLog::LogUpdate(int32_t recordNo, std::span<const uint8_t> record,
                            const TTdbBlobValues& blobs) {
  assert(record.size() == static_cast<size_t>(FRecordSize));
  Append(takUpdate, recordNo, record, blobs);
}

void TTdbRedoLog::LogDelete(int32_t recordNo, std::span<const uint8_t> record,
                            const TTdbBlobValues& blobs, int32_t recordCount) {
  assert(record.size() == static_cast<size_t>(FRecordSize));
  std::vector<uint8_t> payload(record.begin(), record.end());
  payload.resize(record.size() + kCountSize);
  TdwMemory::WriteInt32(payload.data(), record.size(), recordCount);
  Append(takDelete, recordNo, payload, blobs);
}

void TTdbRedoLog::ForgetReadAction() {
  LeaveParentsFile();
  if (!IsOpen()) return;
  if (FLogFile->Cut(FPosition) != 0 || (FSecure && !FFileSystem->FlushFile(FLogFile->Handle())))
    throw ETdbEngine(kErrWrite, {FFileName});
  FLastGroupStart = 0;
}

bool TTdbRedoLog::ReadPriorAction() {
  LeaveParentsFile();
  FLastActionBlobs.clear();
  FLastGroupStart = 0;
  if (FPosition <= kHeaderSize) return false;
  while (true) {
    const std::optional<TEntryHead> found = EntryEndingAt(FPosition);
    if (!found) Damaged();
    const TEntryHead& entry = *found;
    FPosition = entry.Start;
    const int64_t payloadSize = entry.Length - kHeadSize;
    if (IsRecordKind(entry.Kind)) {
      if (entry.Kind == takInsert && !FLastActionBlobs.empty()) Damaged();
      FLastActionKind = entry.Kind;
      FLastActionRecordNo = entry.Number;
      std::vector<uint8_t> payload(static_cast<size_t>(payloadSize), 0);
      if (payloadSize > 0) ReadAt(entry.Start + kHeadSize, payload.data(), payloadSize);
      FLastActionRecordCount = entry.Kind == takInsert ? entry.Number - 1 : 0;
      if (entry.Kind == takDelete) {
        FLastActionRecordCount = TdwMemory::ReadInt32(payload.data(), static_cast<size_t>(FRecordSize));
        payload.resize(static_cast<size_t>(FRecordSize));
      }
      FLastActionRecBuffer = std::move(payload);
      return true;
    }
    if (FLastActionBlobs.contains(entry.Number)) Damaged();
    std::string bytes(static_cast<size_t>(payloadSize), '\0');
    if (payloadSize > 0) ReadAt(entry.Start + kHeadSize, bytes.data(), payloadSize);
    if (entry.Kind == takBlob) {
      FLastActionBlobs.emplace(entry.Number, std::move(bytes));
    } else {
      std::u16string chars(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < chars.size(); ++i)
        chars[i] = TdwMemory::ReadUInt16(bytes.data(), i * 2);
      FLastActionBlobs.emplace(entry.Number, std::move(chars));
    }
    // Blob entries always stand behind their record entry.
    if (FPosition <= kHeaderSize) Damaged();
  }
}

}  // namespace tdb
