/*
 * Each call maps directly onto the recursive mutex's lock, unlock or try_lock, whatever forWriting
 * says.
 */
#include "TdwCriticalSection.h"

namespace tdb {

void TdwCriticalSection::Enter(bool /*forWriting*/) { FCriticalSection.lock(); }

void TdwCriticalSection::Leave(bool /*forWriting*/) { FCriticalSection.unlock(); }

bool TdwCriticalSection::TryEnter(bool /*forWriting*/) { return FCriticalSection.try_lock(); }

}  // namespace tdb
