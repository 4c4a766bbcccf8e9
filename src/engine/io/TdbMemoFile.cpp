/*
 * Stores memo texts as chains of fixed blocks through the blocked binary file base. WriteString
 * normalizes line breaks, cuts the text at the first terminator, and hands each block's share of
 * the text to ReplaceValue. ReadMemo and CalcMemoLength walk a chain with WalkChain inside
 * GuardRead and stop at the first 0 or 26 byte. The protected overrides tell the base how chains
 * are read: the stored Next masked to the block number range, no declared block count, and a block
 * that ends the chain when any of its text bytes is a terminator.
 */
#include "TdbMemoFile.h"

#include <algorithm>

namespace tdb {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

bool IsTerminator(uint8_t c) { return c == 0 || c == 26; }

}  // namespace

TTdbMemoFile::TTdbMemoFile(TTdbClientStorage& storage, int16_t version, TTdbEncryption* encryption)
    : TTdbBlockedBinaryFile(storage, version, encryption, kMemoBlockSize, true) {}

int32_t TTdbMemoFile::ChainPointer(int32_t storedNext) const {
  // -1 passes unchanged as the end of a chain; any other stored value is masked with kMaxBlockNo.
  return storedNext == -1 ? -1 : storedNext & kMaxBlockNo;
}

bool TTdbMemoFile::EndsInBlock(const uint8_t* block, int32_t) const {
  // Bytes 0 to 3 hold Next, so only the text part is scanned.
  return std::any_of(block + 4, block + kMemoBlockSize, IsTerminator);
}

int16_t TTdbMemoFile::ReadString(int32_t blockIdx, std::string& value) {
  return ReadMemo(blockIdx, value, -1, false);
}

int32_t TTdbMemoFile::WriteString(int32_t blockIdx, const std::string& value) {
  // A 0 or 26 would end the text on reading, so the text is stored up to it: the chain then
  // ends where reading ends.
  std::string stored;
  stored.reserve(value.size());
  for (size_t i = 0; i < value.size() && !IsTerminator(static_cast<uint8_t>(value[i])); ++i) {
    // For CR LF, i skips the CR so the LF is taken next and stored as one CR; a lone LF also
    // becomes CR, and a lone CR stays. So "a\r\nb\nc" is stored as "a\rb\rc".
    if (value[i] == kCR && i + 1 < value.size() && value[i + 1] == kLF) ++i;
    stored += value[i] == kLF ? kCR : value[i];
  }
  // An empty text, or one that starts with a terminator, keeps no blocks at all.
  if (stored.empty()) return FreeValue(blockIdx);
  if (stored.size() >= static_cast<size_t>(kMaxBlockNo) * kTextSize) return Fail(ETdbEngine(156, {TableName()}));
  // The terminator takes one more byte, so a text filling its last block exactly gets one more.
  const auto blockCount = static_cast<int32_t>(stored.size() / kTextSize + 1);
  return ReplaceValue(blockIdx, blockCount, [&](uint8_t* block, int32_t index) {
    const size_t from = static_cast<size_t>(index) * kTextSize;
    // The last text block gets only the remainder; for the extra block, from equals stored.size()
    // and count is 0, so nothing is copied.
    const size_t count = std::min<size_t>(kTextSize, stored.size() - from);
    std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(from), count, block + 4);
  });
}

int16_t TTdbMemoFile::ReadMemo(int32_t blockIdx, std::string& memo, int32_t maxLen, bool supressCrLf) {
  memo.clear();
  // Block index 0 means no value: the text is empty and the result is 0.
  if (blockIdx == 0) return 0;
  const size_t limit = maxLen < 0 ? std::string::npos : static_cast<size_t>(maxLen);
  return static_cast<int16_t>(GuardRead([&] {
    WalkChain(blockIdx, [&](const uint8_t* block, int32_t) {
      for (int32_t i = 4; i < kMemoBlockSize; ++i) {
        const char c = static_cast<char>(block[i]);
        if (IsTerminator(block[i])) return false;
        const bool pair = c == kCR && !supressCrLf;
        // A CR that would expand to two characters is dropped whole when only one still fits, and
        // returning false stops the walk.
        if (memo.size() + (pair ? 2 : 1) > limit) return false;
        if (pair) {
          memo += "\r\n";
        } else {
          // With supressCrLf a stored CR becomes one space, and a stored LF always does.
          memo += c == kCR || c == kLF ? ' ' : c;
        }
      }
      return true;
    });
    return 0;
  }));
}

int32_t TTdbMemoFile::CalcMemoLength(int32_t blockIdx) {
  if (blockIdx == 0) return 0;
  int64_t length = 0;
  const int32_t result = GuardRead([&] {
    WalkChain(blockIdx, [&](const uint8_t* block, int32_t) {
      for (int32_t i = 4; i < kMemoBlockSize; ++i) {
        if (IsTerminator(block[i])) return false;
        // A CR counts as 2, as ReadString expands it; the 64-bit sum is clamped to INT32_MAX
        // below.
        length += block[i] == kCR ? 2 : 1;
      }
      return true;
    });
    return 0;
  });
  // A negative result from GuardRead is passed on as the error; otherwise the counted length is
  // returned.
  return result < 0 ? result : static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
}

}  // namespace tdb
