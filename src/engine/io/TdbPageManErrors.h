// Failures of the page cache. The table layers turn them into engine error 3 (flush) or their
// own open errors; nothing here is an engine error number. The cause says what kind of failure
// it was, so that a layer above can pick its error without reading message texts.
#pragma once

#include <stdexcept>
#include <string>

namespace tdb {

enum class TTdbStorageFailure {
  sfInOut,     // reading, writing or sizing failed, or anything not listed below
  sfNotFound,  // the file does not exist
  sfAccess,    // the system refuses the access asked for
  sfSharing,   // the file is held by another open that does not share it
  sfExists,    // a file to create exists already
};

// Message(), and in what() the context that names the step, joined as "context: message".
class ETdbPageManager : public std::runtime_error {
 public:
  explicit ETdbPageManager(const std::string& message, const std::string& context = "",
                           TTdbStorageFailure cause = TTdbStorageFailure::sfInOut)
      : std::runtime_error(context.empty() ? message : context + ": " + message),
        FMessage(message),
        FContext(context),
        FCause(cause) {}
  const std::string& Message() const { return FMessage; }
  const std::string& Context() const { return FContext; }
  TTdbStorageFailure Cause() const { return FCause; }

 private:
  std::string FMessage;
  std::string FContext;
  TTdbStorageFailure FCause;
};

// The file of a storage to open does not exist.
class ETdbPMStorageNotFound : public ETdbPageManager {
 public:
  explicit ETdbPMStorageNotFound(const std::string& message)
      : ETdbPageManager(message, "", TTdbStorageFailure::sfNotFound) {}
};

}  // namespace tdb
