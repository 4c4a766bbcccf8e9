// Engine errors: ETdbEngine carries an engine error number (1..190, or the internal signal
// 9999) and the message formatted from the engine's message table. Every engine layer raises
// them; the flat interface turns them into a session's last error and a result code.
//
// Messages are UTF-8. Arguments fill the table entry's "%s" and "%d" placeholders in order;
// control characters of a text argument (NUL included) appear as escapes such as "\x01", so
// a name read from a damaged file still gives a printable message.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace tdb {

// One argument of an engine message: text for "%s", a number for "%d".
using TdbErrorArg = std::variant<std::string, int64_t>;

// The internal signal: never shown to the user and never stored as a last error.
constexpr int kTdbInternalSignal = 9999;

class ETdbEngine : public std::runtime_error {
 public:
  ETdbEngine(int code, std::initializer_list<TdbErrorArg> args = {});
  // An exception whose message is already formatted (taken over from another error).
  static ETdbEngine WithMessage(int code, std::string message);

  int Code() const { return FCode; }

 private:
  struct Preformatted {};
  ETdbEngine(Preformatted, int code, std::string message);

  int16_t FCode;
};

// The unformatted table entry of an engine error number; empty for unused numbers.
std::string_view TdbErrorFormat(int code);

// Formats entry `code` with `args`. An entry whose placeholders do not fit the arguments
// gives "Invalid error message: " followed by the unformatted entry.
std::string TdbFormatError(int code, std::initializer_list<TdbErrorArg> args);

// Negated engine error number as the SmallInt result code of engine operations.
inline int16_t TdbResult(const ETdbEngine& e) { return static_cast<int16_t>(-e.Code()); }

// Passing an error on. An operation that turns an engine error into a result code keeps the
// error on its thread (TdbKeepError); a caller that raises again on that code calls
// TdbRaiseResult, which raises that very error, so the message keeps its arguments. Without a
// kept error of that number (the callee answered the code without raising), the number is
// raised with `args`. Raising takes the kept error, so it is never passed on twice.
void TdbKeepError(const ETdbEngine& error);
[[noreturn]] void TdbRaiseResult(int result, std::initializer_list<TdbErrorArg> args = {});

}  // namespace tdb
