// A temporary database directory and the tool run on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "ToolRun.h"

namespace tdb::test {

class ToolFixture : public ::testing::Test {
 protected:
  TToolResult Run(std::vector<std::string> args, int limitSeconds = 0) {
    return RunTool(FDir.Path(), args, "/dev/null", limitSeconds);
  }
  // Runs the tool with `input` as its standard input.
  TToolResult RunWithInput(std::vector<std::string> args, const std::string& input) {
    return RunTool(FDir.Path(), args, FDir.WriteFile("stdin", input));
  }

  // The demo table's shape: codes, Hungarian names and units, indexed by code and by name.
  void CreateQel(const std::string& table = "Qel") {
    const TToolResult created =
        Run({"create", FDb, table, "--collation", "Hungarian", "--column", "KOD:String:17", "--column",
             "MEGNEV:String:250", "--column", "MEGYS:String:10", "--index", "KOD:KOD", "--index", "INDMN:MEGNEV"});
    ASSERT_EQ(created.Status, 0) << created.Err;
  }

  // Imports `csv` from a file and answers the tool's result.
  TToolResult Import(const std::string& table, const std::string& csv) {
    return Run({"import", FDb, table, FDir.WriteFile("in.csv", csv)});
  }

  TTempDir FDir;
  const std::string FDb = FDir.File("db");
};

}  // namespace tdb::test
