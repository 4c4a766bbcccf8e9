// The commands: each takes the words after its name and answers the exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tdbtool {

using TArgs = std::vector<std::string>;

// Schema: SchemaCommands.cpp
int RunCreate(const TArgs& args);
int RunTables(const TArgs& args);
int RunInfo(const TArgs& args);
int RunDump(const TArgs& args);
// Moving records in and out as CSV: TransferCommands.cpp
int RunImport(const TArgs& args);
int RunExport(const TArgs& args);
// Reading rows: BrowseCommands.cpp
int RunList(const TArgs& args);
int RunFind(const TArgs& args);
int RunFilter(const TArgs& args);
// One record through the edit cycle: EditCommands.cpp
int RunAppend(const TArgs& args);
int RunEdit(const TArgs& args);
int RunDelete(const TArgs& args);
// Checking and mending: MaintenanceCommands.cpp
int RunCheck(const TArgs& args);
int RunRepair(const TArgs& args);
int RunCreateIndex(const TArgs& args);
int RunDropIndex(const TArgs& args);
int RunEmpty(const TArgs& args);
int RunDrop(const TArgs& args);

// Help.cpp
int RunHelp(const TArgs& args);
// "usage: tdbtool COMMAND ARGUMENTS", the text of a usage error.
std::string Usage(std::string_view command);
void PrintOverview();
// The command's usage and description on standard output; false for an unknown command.
bool PrintCommandHelp(std::string_view command);

}  // namespace tdbtool
