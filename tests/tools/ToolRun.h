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
TToolResult RunTool(const std::string& workDir, const std::vector<std::string>& args,
                    const std::string& inputPath = "/dev/null");

}  // namespace tdb::test
