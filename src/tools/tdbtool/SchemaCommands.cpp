// create and tables: making a table with its indexes, and listing the database's tables.
// A create is all or nothing: when an index cannot be made, the new table's files are deleted
// again, so that the same create can be retried.
#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>

#include "ColumnValues.h"
#include "CommandLine.h"
#include "Commands.h"
#include "EngineSession.h"
#include "ToolFailure.h"
#include "Utf.h"

namespace tdbtool {

namespace {

// Must equal the flag of the same name in TableInfoCommands.cpp, which reads it back to print
// "null".
constexpr uint8_t kNullableOption = 0x20;

// A method's position in this list is the code passed to the engine. TableInfoCommands.cpp names
// codes from a list in the same order, so the two lists must change together.
constexpr std::array<std::string_view, 7> kEncryptionMethods{"Default",     "None",     "Protection", "Classic",
                                                             "FastEncrypt", "Blowfish", "Rijndael"};

// Writes no terminator, so the field must already be zeroed, as ParseColumn's value-initialized
// spec is. The size check leaves at least one zero unit after the text: when N is 31, a
// 31-character name is refused and 30 characters fit.
template <size_t N>
void CopyName(const std::u16string& text, TTdbChar (&field)[N], const std::string& what) {
  if (text.size() >= N) throw UsageError(what + " is longer than " + std::to_string(N - 1) + " characters");
  std::copy(text.begin(), text.end(), field);
}

// NAME:TYPE[:SIZE][:null]; SIZE is the length, scale or precision, for Enum the item names
// joined by "/".
TTdbFieldSpec ParseColumn(const std::string& text, int16_t no) {
  // Splits on every colon and keeps empty parts: "a::Int" gives a, an empty part and Int, and a
  // text with no colon gives one part.
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  const auto bad = [&](const std::string& why) { return UsageError("--column " + text + ": " + why); };
  TTdbFieldSpec spec{};
  spec.No = no;
  // A trailing "null" counts only after NAME and TYPE. "price:Float:2:null" becomes nullable with
  // the parts price, Float and 2, while "a:null" keeps "null" as its type and fails below.
  if (parts.size() >= 3 && parts.back() == "null") {
    spec.Options |= kNullableOption;
    parts.pop_back();
  }
  if (parts.size() < 2 || parts.size() > 3 || parts[0].empty()) throw bad("expected NAME:TYPE[:SIZE][:null]");
  CopyName(Utf16Argument(parts[0], "the column name"), spec.Name, "the column name");
  const std::optional<int16_t> type = TypeCode(parts[1]);
  // Refuses both a name TypeCode does not know and a code that TypeName has no name for.
  if (!type || TypeName(*type).empty()) throw bad("unknown type " + parts[1]);
  spec.FldType = *type;
  if (parts.size() == 3) {
    if (TypeName(*type) == "Enum") {
      std::string items = parts[2];
      // The command line joins items with "/" and the field holds them joined with ",", so
      // "Red/Green" is stored as "Red,Green".
      std::replace(items.begin(), items.end(), '/', ',');
      CopyName(Utf16Argument(items, "the enumeration items"), spec.SelectOrLink, "the enumeration items");
    } else {
      const std::string& size = parts[2];
      // Allowing at most nine digits keeps std::stoi within int range, so it cannot throw; the
      // digit test refuses signs and spaces.
      if (size.empty() || size.size() > 9 || !std::all_of(size.begin(), size.end(), ::isdigit)) throw bad("SIZE is not a number");
      spec.Param = std::stoi(size);
    }
  } else if (TypeName(*type) == "RecordId") {
    spec.Param = 1;
  }
  return spec;
}

// The match is case-sensitive and returns the list position, so "Blowfish" gives 5.
int16_t EncryptionMethod(const std::string& name) {
  for (size_t i = 0; i < kEncryptionMethods.size(); ++i)
    if (kEncryptionMethods[i] == name) return static_cast<int16_t>(i);
  throw UsageError("unknown encryption method " + name +
                   " (Default, None, Protection, Classic, FastEncrypt, Blowfish or Rijndael)");
}

}  // namespace

// Every option is parsed and checked before the directory or the session is touched, so a usage
// error leaves nothing on disk.
int RunCreate(const TArgs& args) {
  const TCommandLine line(args, {{"--level", true},
                                 {"--collation", true},
                                 {"--encryption", true},
                                 {"--column", true},
                                 {"--index", true}});
  line.ExpectPositionals(2, Usage("create"));
  const std::vector<std::string> columnTexts = line.Values("--column");
  if (columnTexts.empty()) throw UsageError(Usage("create"));
  std::vector<TTdbFieldSpec> columns;
  for (const std::string& text : columnTexts) columns.push_back(ParseColumn(text, static_cast<int16_t>(columns.size() + 1)));

  struct TIndex {
    std::u16string Name;
    std::u16string Spec;
    bool Unique;
  };
  std::vector<TIndex> indexes;
  // Taken by copy because the seven-character ":unique" suffix is cut off in place.
  // "byName:Name:unique" becomes "byName:Name", with the name "byName" and the spec "Name". Only
  // the first colon splits, so a spec may itself contain colons.
  for (std::string text : line.Values("--index")) {
    const bool unique = text.ends_with(":unique");
    if (unique) text.resize(text.size() - 7);
    const size_t colon = text.find(':');
    // Refuses an empty name, a missing colon and an empty specification.
    if (colon == 0 || colon == std::string::npos || colon + 1 == text.size())
      throw UsageError("--index " + text + ": expected NAME:SPEC[:unique]");
    indexes.push_back({Utf16Argument(text.substr(0, colon), "the index name"),
                       Utf16Argument(text.substr(colon + 1), "the index specification"), unique});
  }
  const auto level = static_cast<int16_t>(line.Number("--level", 0, 1, 6));
  const std::u16string collation = Utf16Argument(line.Value("--collation").value_or(""), "the collation");
  const int16_t method = EncryptionMethod(line.Value("--encryption").value_or("Default"));

  const std::string& dir = line.Positionals()[0];
  const std::string& table = line.Positionals()[1];
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);  // a failure shows when the database opens
  TEngineSession session(dir, line.Value("--password"));
  const std::u16string name = Utf16Argument(table, "the table name");
  // A failure here throws before the try, so no table exists yet that would need removing.
  session.Check(TdbSessCreateTable(session.Handle(), Arg(name), level, columns.data(),
                                   static_cast<int32_t>(columns.size()), Arg(collation), Arg(session.Password()), method),
                "Creating table " + table);
  try {
    if (!indexes.empty()) {
      TOpenTable opened(session, table);
      for (const TIndex& index : indexes)
        opened.Check(TdbRltnCreateIndex(opened.Relation(), Arg(index.Name), Arg(index.Spec), index.Unique ? 1 : 0, 0, nullptr),
                     "Creating index " + EncodeUtf8(index.Name));
      opened.Close();
    }
  } catch (const EToolFailure& failure) {
    // The table was opened into the catalogue; it must leave it before its files can go.
    TdbSessRemoveTable(session.Handle(), Arg(name));
    // If the delete fails, both messages are joined into a new error. Otherwise the original
    // failure is rethrown unchanged and keeps its exit status.
    if (TdbSessDeleteTable(session.Handle(), Arg(name), Arg(session.Password())) < 0)
      throw ToolError(std::string(failure.what()) + "; the new table " + table + " could not be deleted again");
    throw;
  }
  session.Close();
  return 0;
}

// Prints one tab-separated line per table: the table name, then its index names, for example
// "orders\tbyDate\tbyCustomer".
int RunTables(const TArgs& args) {
  const TCommandLine line(args, {});
  line.ExpectPositionals(1, Usage("tables"));
  const TEngineSession session(line.Positionals()[0], line.Value("--password"));
  int status = 0;
  for (const std::string& name : session.TableNames()) {
    std::string row = name;
    try {
      // Scoped to the try, so each table is closed again before the next name is opened.
      const TOpenTable table(session, name);
      for (const std::string& index : table.IndexNames()) row += '\t' + index;
    } catch (const EToolFailure& failure) {
      // A protected or damaged table is still listed; why its indexes are missing goes aside.
      std::cerr << "tdbtool: " << failure.what() << '\n';
      // Once set, the status stays exError, so one unreadable table makes the command fail even
      // though every name is still printed.
      status = static_cast<int>(TExit::exError);
    }
    std::cout << row << '\n';
  }
  return status;
}

}  // namespace tdbtool
