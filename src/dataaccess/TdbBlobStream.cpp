/*
 * Implements the blob stream as a view on the record buffer's cached blob value. Each access goes
 * through Entry, which loads the value from the dataset on first use. Read, Write and Seek share
 * one position, counted from the end of the 2-byte header that blob columns carry. A modified
 * stream sends a field-change event when it is destroyed, so that controls show the new value.
 */
#include "TdbBlobStream.h"

#include <algorithm>
#include <cstring>

#include "TdbDataSet.h"

namespace tdb::da {

namespace {

// Embedded binary data: format 1, embedded 1.
constexpr uint16_t kEmbeddedBinaryHeader = 1 * 2 - 1 + 1;

}  // namespace

TTdbBlobStream::TTdbBlobStream(TTdbDataSet& dataSet, TField& field, const TTdbFieldDef& def, uint8_t* buffer,
                               TBlobStreamMode mode)
    : FDataSet(dataSet), FField(field), FDef(def), FBuffer(buffer), FReadOnly(mode == TBlobStreamMode::bmRead) {
  // A read stream does no work here; the value is loaded by the first Read, Seek or Size.
  if (FReadOnly) return;
  if (field.ReadOnly()) throw EDatabaseError("Field '" + ToUtf8(field.DisplayName()) + "' cannot be modified");
  // Write mode drops the old value without loading it. The entry is emptied and marked loaded, so
  // Entry never fetches it, and marked modified, so posting stores the empty value even if nothing
  // is written.
  if (mode == TBlobStreamMode::bmWrite) {
    TTdbBlobCacheEntry& entry = FDataSet.BlobEntry(FBuffer, FDef);
    entry.Bytes.clear();
    entry.Loaded = true;
    entry.Modified = true;
    FModified = true;
  }
}

TTdbBlobStream::~TTdbBlobStream() {
  if (!FModified) return;
  try {
    FDataSet.DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&FField));
  } catch (...) {
    // A control's failure to show the change must not stop the stream's destruction.
  }
}

TTdbBlobCacheEntry& TTdbBlobStream::Entry() {
  TTdbBlobCacheEntry& entry = FDataSet.BlobEntry(FBuffer, FDef);
  if (!entry.Loaded) FDataSet.LoadBlob(FBuffer, FDef, entry);
  return entry;
}

int64_t TTdbBlobStream::Size() {
  const size_t size = Entry().Bytes.size();
  // A value shorter than the header, such as a freshly emptied one, reports size 0.
  return static_cast<int64_t>(size > HeaderSize() ? size - HeaderSize() : 0);
}

int64_t TTdbBlobStream::Seek(int64_t position) {
  FPosition = std::clamp<int64_t>(position, 0, Size());
  return FPosition;
}

int64_t TTdbBlobStream::Read(void* buffer, int64_t count) {
  const std::string& bytes = Entry().Bytes;
  const auto start = static_cast<size_t>(FPosition) + HeaderSize();
  if (count <= 0 || start >= bytes.size()) return 0;
  const size_t n = std::min(static_cast<size_t>(count), bytes.size() - start);
  std::memcpy(buffer, bytes.data() + start, n);
  FPosition += static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

int64_t TTdbBlobStream::Write(const void* buffer, int64_t count) {
  if (FReadOnly) throw EDatabaseError("Field '" + ToUtf8(FField.DisplayName()) + "' cannot be modified");
  if (count <= 0) return 0;
  TTdbBlobCacheEntry& entry = Entry();
  // An empty blob value gets the embedded-binary header first; e.g. writing 3 bytes at position 0
  // leaves 5 bytes in the entry.
  if (HeaderSize() > 0 && entry.Bytes.size() < HeaderSize()) {
    entry.Bytes.assign(2, '\0');
    std::memcpy(entry.Bytes.data(), &kEmbeddedBinaryHeader, 2);
  }
  const auto start = static_cast<size_t>(FPosition) + HeaderSize();
  if (entry.Bytes.size() < start + static_cast<size_t>(count)) entry.Bytes.resize(start + static_cast<size_t>(count));
  std::memcpy(entry.Bytes.data() + start, buffer, static_cast<size_t>(count));
  FPosition += count;
  entry.Modified = true;
  FModified = true;
  return count;
}

}  // namespace tdb::da
