// The framework's exceptions.
//
// EDatabaseError is the plain database error of the dataset framework: a refused state change,
// a missing field, an invalid handle. The components' engine errors derive from it, so a window
// that catches EDatabaseError sees both. EAbort is the silent abort: a declined confirmation
// raises it to abandon the operation, and the user interface swallows it without a message.
// Messages are UTF-8.
#pragma once

#include <stdexcept>
#include <string>

namespace tdb::da {

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// A value that cannot be converted to the field's type ("'x' is not a valid integer value").
class EConvertError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// Raises the silent abort.
[[noreturn]] inline void Abort() { throw EAbort(); }

}  // namespace tdb::da
