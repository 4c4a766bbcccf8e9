// The input/output error of the program's own files (the update request); shown by the default
// exception display.
#pragma once

#include <stdexcept>

namespace vilkora {

class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vilkora
