// Fuzzes the name handling that meets names from directories and users: case folding of
// (possibly invalid) UTF-8, wildcard matching and path resolution. Input: name, a 0 byte,
// then the pattern or path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dwPathNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string name = input.substr(0, split);
  const std::string other = split == std::string::npos ? std::string() : input.substr(split + 1);
  if (tdb::pathnames::SameNameIgnoringCase(name, other) !=
      tdb::pathnames::SameNameIgnoringCase(other, name))
    __builtin_trap();
  if (!tdb::pathnames::HasWildcards(name) && tdb::pathnames::MatchesWildcard(name, name) == false)
    __builtin_trap();
  tdb::pathnames::MatchesWildcard(name, other);
  const std::string resolved = tdb::pathnames::Resolve("/base/dir", other);
  if (!other.empty() && other.front() == '/' && resolved != other) __builtin_trap();
  return 0;
}
