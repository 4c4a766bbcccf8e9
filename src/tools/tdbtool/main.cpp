// tdbtool: the engine at a shell prompt. Exit status 0 done, 1 an error (message on standard
// error), 2 a usage error, 3 not found.
#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <utility>

#include "Commands.h"
#include "ToolFailure.h"
#include "tdbeng.h"

namespace {

using TCommand = int (*)(const tdbtool::TArgs&);

constexpr std::array<std::pair<std::string_view, TCommand>, 19> kCommands{{
    {"create", tdbtool::RunCreate},  {"import", tdbtool::RunImport},
    {"export", tdbtool::RunExport},  {"info", tdbtool::RunInfo},
    {"tables", tdbtool::RunTables},  {"list", tdbtool::RunList},
    {"find", tdbtool::RunFind},      {"filter", tdbtool::RunFilter},
    {"append", tdbtool::RunAppend},  {"edit", tdbtool::RunEdit},
    {"delete", tdbtool::RunDelete},  {"empty", tdbtool::RunEmpty},
    {"drop", tdbtool::RunDrop},      {"create-index", tdbtool::RunCreateIndex},
    {"drop-index", tdbtool::RunDropIndex}, {"check", tdbtool::RunCheck},
    {"repair", tdbtool::RunRepair},  {"dump", tdbtool::RunDump},
    {"help", tdbtool::RunHelp},
}};

// --help or -h among a command's options (before a "--" that ends them).
bool AsksForHelp(const tdbtool::TArgs& args) {
  // Flags after "--" belong to the command's operands, so "list -- -h" does not count as asking
  // for help.
  const auto end = std::find(args.begin(), args.end(), "--");
  return std::any_of(args.begin(), end, [](const std::string& word) { return word == "--help" || word == "-h"; });
}

// The top-level --help, -h and --version are checked before the command table, so they work
// without a command name.
int Run(int argc, char** argv) {
  if (argc < 2) throw tdbtool::UsageError("no command given (tdbtool --help lists them)");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h") {
    tdbtool::PrintOverview();
    return 0;
  }
  if (command == "--version") {
    std::cout << "tdbtool " << VILKORA_VERSION << " (engine " << TdbGetVersion() << ")\n";
    return 0;
  }
  // Names are matched exactly against argv[1] by a linear scan of the table; the remaining
  // arguments go to the command.
  for (const auto& [name, run] : kCommands) {
    if (name != command) continue;
    const tdbtool::TArgs args(argv + 2, argv + argc);
    // If PrintCommandHelp returns false, the command still runs, with the help flag among its
    // arguments.
    if (AsksForHelp(args) && tdbtool::PrintCommandHelp(name)) return 0;
    return run(args);
  }
  throw tdbtool::UsageError("unknown command " + std::string(command) + " (tdbtool --help lists them)");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int status = Run(argc, argv);
    std::cout.flush();
    // Checks the stream after flushing, so a failed write turns an otherwise successful run into
    // status 1.
    if (!std::cout) {
      std::fputs("tdbtool: cannot write to standard output\n", stderr);
      return 1;
    }
    return status;
  } catch (const tdbtool::EToolFailure& failure) {
    // Flushing first keeps earlier standard output ahead of the error message when both reach the
    // same terminal.
    std::cout.flush();
    std::cerr << "tdbtool: " << failure.what() << '\n';
    return static_cast<int>(failure.Exit());
  } catch (const std::exception& error) {
    // EValueError derives only from std::runtime_error, so parsing failures that reach here end
    // with status 1.
    std::cerr << "tdbtool: " << error.what() << '\n';
    return 1;
  }
}
