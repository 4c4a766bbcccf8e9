// The process-wide registry of type objects. A type is looked up by a key that spells out its
// defining parameters; when none matches, the factory makes one and it is appended. Lookup and
// creation run under one lock (collation names are resolved inside factories, so under the same
// lock); objects are never removed, so pointers to them stay valid until the process ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tdb {

class TTdbDataType;

const TTdbDataType* FindOrCreateType(const std::string& key,
                                     const std::function<std::unique_ptr<TTdbDataType>()>& make);

}  // namespace tdb
