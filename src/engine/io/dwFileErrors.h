// Exceptions of the file layer. The file systems raise only EInOutError (sizes); the stream over
// a file-system file raises the stream family on creation, transfer and lock failures.
#pragma once

#include <stdexcept>
#include <string>

namespace tdb {

// A failed size operation; Code() is the system's error code (0 when none was reported).
class EInOutError : public std::runtime_error {
 public:
  EInOutError(const std::string& message, int code) : std::runtime_error(message), FCode(code) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// The file to create exists already (last error 183).
class EdwFileAlreadyExistsError : public EFCreateError {
 public:
  using EFCreateError::EFCreateError;
};
// The file to open does not exist (last error 2).
class EdwFileNotFoundError : public EFOpenError {
 public:
  using EFOpenError::EFOpenError;
};
// ReadBuffer / WriteBuffer could not transfer the whole count.
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

}  // namespace tdb
