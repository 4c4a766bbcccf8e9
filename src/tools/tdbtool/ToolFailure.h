// How a command ends early: the message goes to standard error after "tdbtool: ", the exit
// status tells the kind.
#pragma once

#include <stdexcept>
#include <string>

namespace tdbtool {

enum class TExit : int { exOk = 0, exError = 1, exUsage = 2, exNotFound = 3 };

class EToolFailure : public std::runtime_error {
 public:
  EToolFailure(TExit exit, const std::string& message) : std::runtime_error(message), FExit(exit) {}
  TExit Exit() const { return FExit; }

 private:
  TExit FExit;
};

inline EToolFailure UsageError(const std::string& message) { return EToolFailure(TExit::exUsage, message); }
inline EToolFailure ToolError(const std::string& message) { return EToolFailure(TExit::exError, message); }

}  // namespace tdbtool
