/*
 * Splits command-line words into positional arguments and "--name" options checked against a list
 * of option specs. The constructor runs once over the words, storing each option's value (empty
 * for flags) under its name; "--password" is accepted by every command. Callers then check
 * positional counts with ExpectPositionals or ExpectAtLeastPositionals and read options with
 * Value, Values or Number, all of which raise UsageError on misuse.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>

#include "ToolFailure.h"

namespace tdbtool {

// The spec list arrives by value, so appending "--password" leaves the caller's list untouched.
TCommandLine::TCommandLine(const std::vector<std::string>& args, std::vector<TOptionSpec> options) {
  options.push_back({"--password", true});
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Only the first "--" ends option parsing; any later "--" is kept as a positional.
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
      continue;
    }
    // Words shorter than three characters or not starting with "--", such as "-" or "-x", are
    // positionals.
    if (optionsEnded || word.size() < 3 || word.compare(0, 2, "--") != 0) {
      FPositionals.push_back(word);
      continue;
    }
    const auto spec = std::find_if(options.begin(), options.end(), [&](const TOptionSpec& o) { return o.Name == word; });
    if (spec == options.end()) throw UsageError("unknown option " + word);
    if (!spec->TakesValue) {
      // Flags store an empty value; Value then returns an empty string rather than nothing, which
      // marks presence.
      FValues.emplace(word, std::string());
      continue;
    }
    if (i + 1 == args.size()) throw UsageError("option " + word + " needs a value");
    // The next word is taken as the value even if it begins with "--", so "--password --x" sets
    // the password to "--x".
    FValues.emplace(word, args[++i]);
  }
}

void TCommandLine::ExpectPositionals(size_t count, const std::string& usage) const {
  if (FPositionals.size() != count) throw UsageError(usage);
}

void TCommandLine::ExpectAtLeastPositionals(size_t count, const std::string& usage) const {
  if (FPositionals.size() < count) throw UsageError(usage);
}

std::optional<std::string> TCommandLine::Value(const std::string& name) const {
  // Repeating a single-valued option is an error here rather than silently picking one occurrence;
  // Values is for options meant to repeat.
  if (FValues.count(name) > 1) throw UsageError("option " + name + " is given more than once");
  const auto found = FValues.find(name);
  if (found == FValues.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> TCommandLine::Values(const std::string& name) const {
  std::vector<std::string> values;
  const auto [first, last] = FValues.equal_range(name);
  for (auto it = first; it != last; ++it) values.push_back(it->second);
  return values;
}

// An absent option gives `fallback` unchecked. Present text must be a whole decimal number within
// low..high: "12a" stops before 'a' and fails, and so does "+5", because from_chars rejects the
// sign.
int32_t TCommandLine::Number(const std::string& name, int32_t fallback, int32_t low, int32_t high) const {
  const std::optional<std::string> text = Value(name);
  if (!text) return fallback;
  int32_t number = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, number);
  if (error != std::errc() || stop != end || number < low || number > high)
    throw UsageError("option " + name + " needs a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high));
  return number;
}

}  // namespace tdbtool
