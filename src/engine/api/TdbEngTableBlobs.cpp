// Table functions that move memo and blob values between the caller and the cursor's record:
// reading in two steps (size, then bytes), writing whole or in chunks; wide memo text whole.
#include <string>

#include "TdbApiCursor.h"
#include "TdbApiText.h"
#include "tdbeng.h"

namespace {

using tdb::TTdbApiCursor;
using tdb::TTdbCursor;

bool ValidBuffer(const void* buffer, int32_t size) { return size == 0 || (buffer != nullptr && size > 0); }

// The accessor answers a failure with the negated engine error, which is the last error by then.
int32_t TransferResult(int32_t accessorResult) {
  return accessorResult < 0 ? tdb::kTdbEngineError : accessorResult;
}

}  // namespace

extern "C" {

// The value's size in bytes; a blob's type goes to BlobType.
TDBENG_API int32_t TdbTableInitGetBlob(int16_t TableHdl, int16_t FieldNo, int32_t MaxSize, int16_t* BlobType) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) {
    int32_t blobType = 0;
    const int32_t size = cursor.Accessor().InitGetBlob(FieldNo, MaxSize, blobType);
    if (size < 0) return TransferResult(size);
    if (BlobType != nullptr) *BlobType = static_cast<int16_t>(blobType);
    return size;
  });
}

// Copies Size bytes of the value TdbTableInitGetBlob started, which ends the transfer.
TDBENG_API int32_t TdbTablePerformGetBlob(int16_t TableHdl, void* Blob, int32_t Size) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    if (!ValidBuffer(Blob, Size)) return tdb::kTdbBufferTooSmall;
    tdb::TTdbAccessor& accessor = cursor.Accessor();
    const int32_t copied = Size > 0 ? accessor.GetBlobChunk(0, Size, static_cast<uint8_t*>(Blob)) : 0;
    if (copied < 0) return TransferResult(copied);
    accessor.DoneGetBlob();
    return tdb::kTdbNoError;
  });
}

TDBENG_API int32_t TdbTableSetBlob(int16_t TableHdl, int16_t FieldNo, const void* Blob, int32_t Size) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    if (!ValidBuffer(Blob, Size)) return tdb::kTdbBufferTooSmall;
    const auto* bytes = static_cast<const char*>(Blob);
    return TransferResult(
        cursor.Accessor().SetBlob(FieldNo, Size > 0 ? std::string(bytes, static_cast<size_t>(Size)) : std::string()));
  });
}

TDBENG_API int32_t TdbTableInitSetBlob(int16_t TableHdl, int16_t FieldNo, int32_t Size) {
  return tdb::TdbApiCursorRoute(TableHdl, [&](TTdbApiCursor& cursor) -> int32_t {
    const int16_t started = cursor.Cursor().Accessor().InitSetBlob(FieldNo, Size);
    if (started == 0) cursor.BlobChunkStart = 0;
    return TransferResult(started);
  });
}

// The chunks follow each other from the start of the value.
TDBENG_API int32_t TdbTableSetBlobChunk(int16_t TableHdl, const void* Chunk, int32_t Size) {
  return tdb::TdbApiCursorRoute(TableHdl, [&](TTdbApiCursor& cursor) -> int32_t {
    if (!ValidBuffer(Chunk, Size)) return tdb::kTdbBufferTooSmall;
    const int16_t written =
        cursor.Cursor().Accessor().SetBlobChunk(cursor.BlobChunkStart, Size, static_cast<const uint8_t*>(Chunk));
    if (written == 0) cursor.BlobChunkStart += Size;
    return TransferResult(written);
  });
}

TDBENG_API int32_t TdbTableDoneSetBlob(int16_t TableHdl) {
  return tdb::TdbTableRoute(TableHdl, [](TTdbCursor& cursor) -> int32_t {
    cursor.Accessor().DoneSetBlob();
    return tdb::kTdbNoError;
  });
}

// Copies at most MaxLen characters of a wide memo's text; the result is the text's full length,
// so a caller can size its buffer first. A column that is no wide memo: -100 (error 168/169).
TDBENG_API int32_t TdbTableGetWideBlob(int16_t TableHdl, int16_t FieldNo, TTdbChar* Text, int32_t MaxLen) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    std::u16string text;
    if (cursor.Accessor().GetWideMemo(FieldNo, text) < 0) return tdb::kTdbEngineError;
    if (Text != nullptr && MaxLen >= 0) tdb::TdbCopyText(text, Text, MaxLen);
    return static_cast<int32_t>(text.size());
  });
}

// Sets a wide memo of the record being edited or appended to Length characters of Text (a
// negative Length: up to its terminator).
TDBENG_API int32_t TdbTableSetWideBlob(int16_t TableHdl, int16_t FieldNo, const TTdbChar* Text, int32_t Length) {
  return tdb::TdbTableRoute(TableHdl, [&](TTdbCursor& cursor) -> int32_t {
    if (Text == nullptr && Length > 0) return tdb::kTdbBufferTooSmall;
    const std::u16string text = Length < 0 ? tdb::TdbArgText(Text) : std::u16string(Text, Text + Length);
    return cursor.Accessor().SetWideMemo(FieldNo, text) < 0 ? tdb::kTdbEngineError : tdb::kTdbNoError;
  });
}

}  // extern "C"
