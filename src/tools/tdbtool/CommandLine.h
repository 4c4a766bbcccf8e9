// The arguments of one command: positional words, and options of the form --name VALUE or
// --name. Each command declares its options; anything else starting with "--" is a usage
// error, and so is a missing value. "--" ends the options (a key may then begin with "-").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tdbtool {

struct TOptionSpec {
  std::string Name;  // with the leading "--"
  bool TakesValue;
};

class TCommandLine {
 public:
  // `args` are the words after the command name. Every command takes --password TEXT.
  TCommandLine(const std::vector<std::string>& args, std::vector<TOptionSpec> options);

  const std::vector<std::string>& Positionals() const { return FPositionals; }
  // Exactly `count` positional words, or a usage error whose message is `usage`.
  void ExpectPositionals(size_t count, const std::string& usage) const;
  void ExpectAtLeastPositionals(size_t count, const std::string& usage) const;

  bool Has(const std::string& name) const { return FValues.count(name) > 0; }
  // The value of an option given at most once.
  std::optional<std::string> Value(const std::string& name) const;
  std::vector<std::string> Values(const std::string& name) const;
  // A whole number option within [low, high], or `fallback` when absent.
  int32_t Number(const std::string& name, int32_t fallback, int32_t low, int32_t high) const;

 private:
  std::vector<std::string> FPositionals;
  std::multimap<std::string, std::string> FValues;
};

}  // namespace tdbtool
