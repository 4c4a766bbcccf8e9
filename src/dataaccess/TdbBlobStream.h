// TTdbBlobStream: a byte stream on one memo, blob or wide-memo field of one record buffer.
//
// Reads come from the buffer's blob cache, which loads the whole value from the engine on first
// access; writes change the cache entry and mark it modified, so that posting the record hands
// it to the engine. A stream opened for writing starts empty. Blob columns store a 2-byte
// header (format * 2 - 1 + embedded) before the data; the stream shows and takes the data only
// and writes the header of an embedded binary value itself.
#pragma once

#include "DataSet.h"
#include "TdbFieldDefs.h"

namespace tdb::da {

class TTdbDataSet;
struct TTdbBlobCacheEntry;

class TTdbBlobStream : public TStream {
 public:
  TTdbBlobStream(TTdbDataSet& dataSet, TField& field, const TTdbFieldDef& def, uint8_t* buffer, TBlobStreamMode mode);
  ~TTdbBlobStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t position) override;
  int64_t Size() override;

 private:
  TTdbBlobCacheEntry& Entry();
  size_t HeaderSize() const { return FDef.FDataTypeTdb == TTdbDataType::dtBlob ? 2 : 0; }

  TTdbDataSet& FDataSet;
  TField& FField;
  const TTdbFieldDef& FDef;
  uint8_t* FBuffer;
  int64_t FPosition = 0;
  bool FReadOnly;
  bool FModified = false;
};

}  // namespace tdb::da
