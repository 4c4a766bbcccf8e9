// Runs the built tdbtool as a process and keeps what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

namespace tdb::test {

struct TToolResult {
  int Status = -1;  // exit status, -1 when it did not exit normally
  std::string Out;
  std::string Err;
};

// The whole content of a file, empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// `workDir` holds the captured output while the tool runs; standard input reads `inputPath`.
// A run that has not ended after `limitSeconds` (0: no limit) is killed and answers status -1,
// so a tool that would never end fails its test instead of hanging it.
TToolResult RunTool(const std::string& workDir, const std::vector<std::string>& args,
                    const std::string& inputPath = "/dev/null", int limitSeconds = 0);

}  // namespace tdb::test
