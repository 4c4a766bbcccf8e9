// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes. Every test that touches files makes its own, so tests can run in parallel.
#pragma once

#include <string>

namespace tdb::test {

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const { return FPath + "/" + name; }
  // Writes `content` to the file `name` (replacing it) and answers its full path.
  std::string WriteFile(const std::string& name, const std::string& content) const;
  std::string ReadFile(const std::string& name) const;

 private:
  std::string FPath;
};

}  // namespace tdb::test
