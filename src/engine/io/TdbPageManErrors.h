// Failures of the page cache. The table layers turn them into engine error 3 (flush) or their
// own open errors; nothing here is an engine error number.
#pragma once

#include <stdexcept>
#include <string>

namespace tdb {

// Message(), and in what() the context that names the step, joined as "context: message".
class ETdbPageManager : public std::runtime_error {
 public:
  explicit ETdbPageManager(const std::string& message, const std::string& context = "")
      : std::runtime_error(context.empty() ? message : context + ": " + message),
        FMessage(message),
        FContext(context) {}
  const std::string& Message() const { return FMessage; }
  const std::string& Context() const { return FContext; }

 private:
  std::string FMessage;
  std::string FContext;
};

// The file of a storage to open does not exist.
class ETdbPMStorageNotFound : public ETdbPageManager {
 public:
  using ETdbPageManager::ETdbPageManager;
};

}  // namespace tdb
