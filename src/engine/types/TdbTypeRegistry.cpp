#include "TdbTypeRegistry.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "TdbTypes.h"

namespace tdb {

namespace {

struct TRegistry {
  std::recursive_mutex Mutex;
  std::vector<std::unique_ptr<TTdbDataType>> Types;
  std::unordered_map<std::string, const TTdbDataType*> ByKey;
};

TRegistry& Registry() {
  // Never destroyed: what is torn down at process exit (sessions still open) may still use it.
  static TRegistry& registry = *new TRegistry;
  return registry;
}

}  // namespace

const TTdbDataType* FindOrCreateType(const std::string& key,
                                     const std::function<std::unique_ptr<TTdbDataType>()>& make) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Mutex);
  if (const auto it = r.ByKey.find(key); it != r.ByKey.end()) return it->second;
  std::unique_ptr<TTdbDataType> type = make();
  const TTdbDataType* result = type.get();
  r.Types.push_back(std::move(type));
  r.ByKey.emplace(key, result);
  return result;
}

}  // namespace tdb
