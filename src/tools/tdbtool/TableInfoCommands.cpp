// info and dump: what a table is made of, readable (info) and as stored (dump --header).
#include <cstdio>
#include <iostream>

#include "ColumnValues.h"
#include "CommandLine.h"
#include "Commands.h"
#include "EngineSession.h"
#include "ToolFailure.h"
#include "Utf.h"
#include "tdbeng.h"

namespace tdbtool {

namespace {

// These values must agree with the ones create writes; kNullableOption must equal the constant in
// SchemaCommands.cpp.
constexpr uint8_t kComputedOption = 0x01;
constexpr uint8_t kAppendOnlyOption = 0x04;
constexpr uint8_t kNullableOption = 0x20;

// Names a method code by its position, in the same order as create's kEncryptionMethods. A code
// outside the list is shown as a number: 9 gives "unknown (9)".
std::string EncryptionName(uint8_t method) {
  static const char* const kNames[] = {"Default",     "None",     "Protection", "Classic",
                                       "FastEncrypt", "Blowfish", "Rijndael"};
  return method < std::size(kNames) ? kNames[method] : "unknown (" + std::to_string(method) + ")";
}

// The column's length, scale or precision, or its enumeration items joined by "/".
std::string SizeText(const TColumn& column) {
  const std::string type = TypeName(column.Type);
  // Enum items are joined with "/", the form create's --column takes, so a shown column can be
  // given back to create.
  if (type == "Enum") {
    std::string items;
    for (const std::string& item : column.EnumItems) items += (items.empty() ? "" : "/") + item;
    return items;
  }
  // Other types, RecordId included, show an empty size.
  if (type == "String" || type == "WideString" || type == "Float" || type == "Time") return std::to_string(column.Param);
  return {};
}

std::string OptionsText(const TColumn& column) {
  std::string options;
  const auto add = [&](const std::string& option) { options += (options.empty() ? "" : " ") + option; };
  if (column.Options & kNullableOption) add("null");
  if (!column.Formula.empty()) {
    // A formula without the computed flag is a default. With the flag, the append-only flag
    // chooses "computed on append" over "computed". A nullable computed column with the formula
    // A+B gives "null computed A+B".
    const bool computed = column.Options & kComputedOption;
    add(std::string(!computed ? "default " : (column.Options & kAppendOnlyOption) ? "computed on append " : "computed ") +
        column.Formula);
  }
  const std::string type = TypeName(column.Type);
  // Selection is shown as a collation only for String and WideString columns; dump prints it raw
  // for every column.
  if ((type == "String" || type == "WideString") && !column.Selection.empty()) add("collation " + column.Selection);
  return options;
}

// Any kind other than 1 or 2 prints as an empty field; dump shows the raw number instead.
std::string KindText(int32_t kind) { return kind == 2 ? "primary" : kind == 1 ? "unique" : ""; }

TTdbTableInfo TableInfo(const TOpenTable& table) {
  // Value-initialized, so any field the engine leaves unset reads as zero.
  TTdbTableInfo info{};
  table.Check(TdbRltnGetTableInfo(table.Relation(), &info), "Reading the table's description");
  return info;
}

}  // namespace

// Prints tab-separated key and value lines, then a "column" line per column and an "index" line
// per index. An empty size, options or kind still keeps its tab, so every column line has five
// fields.
int RunInfo(const TArgs& args) {
  const TCommandLine line(args, {});
  line.ExpectPositionals(2, Usage("info"));
  const TEngineSession session(line.Positionals()[0], line.Value("--password"));
  const TOpenTable table(session, line.Positionals()[1]);
  const TTdbTableInfo info = TableInfo(table);
  std::cout << "level\t" << info.Level << "\nencryption\t" << EncryptionName(info.EncryptionMethod) << "\ncollation\t"
            << EncodeUtf8(info.Language) << "\ncapacity\t" << info.Capacity << "\nrecord size\t"
            << table.Check(TdbTableGetRecordSize(table.Cursor()), "Reading the record size") << "\nrecord count\t"
            << table.Check(TdbRltnRecordCount(table.Relation()), "Counting records") << '\n';
  for (const TColumn& column : ReadColumns(table))
    std::cout << "column\t" << column.Name << '\t' << TypeName(column.Type) << '\t' << SizeText(column) << '\t'
              << OptionsText(column) << '\n';
  for (const std::string& index : table.IndexNames()) {
    // Passing false asks for the specification without the lengths that dump requests.
    const auto [spec, kind] = table.IndexDescription(index, false);
    std::cout << "index\t" << index << '\t' << spec << '\t' << KindText(kind) << '\n';
  }
  return 0;
}

// The interface hands out no bytes of the table file; dump shows every stored value it does
// hand out, unformatted: the header's level, collation, cipher and capacity, and each column
// and index as the schema keeps it.
int RunDump(const TArgs& args) {
  const TCommandLine line(args, {{"--header", false}});
  line.ExpectPositionals(2, Usage("dump"));
  // --header is required because the header is the only thing dump can show.
  if (!line.Has("--header")) throw UsageError(Usage("dump"));
  const TEngineSession session(line.Positionals()[0], line.Value("--password"));
  const TOpenTable table(session, line.Positionals()[1]);
  const TTdbTableInfo info = TableInfo(table);
  // The method is cast to int so that the byte prints as a number rather than as a character.
  std::cout << "# The engine's interface offers no raw header bytes; these are the stored values it reports.\n"
            << "file\t" << EncodeUtf8(info.FileName) << "\nlevel\t" << info.Level << "\ncollation\t"
            << EncodeUtf8(info.Language) << "\nencryption method\t" << static_cast<int>(info.EncryptionMethod)
            << "\ncapacity\t" << info.Capacity << "\nrecord size\t"
            << table.Check(TdbTableGetRecordSize(table.Cursor()), "Reading the record size") << "\nrecord count\t"
            << table.Check(TdbRltnRecordCount(table.Relation()), "Counting records") << '\n'
            << "# column\tno\tname\ttype code\tparameter\toptions\tposition\tsize\tselection\tformula\n";
  for (const TColumn& column : ReadColumns(table)) {
    // "0x", two hex digits and the terminator fit in eight bytes for any byte value; 32 prints as
    // "0x20".
    char options[8];
    std::snprintf(options, sizeof options, "0x%02X", column.Options);
    std::cout << "column\t" << column.No << '\t' << column.Name << '\t' << column.Type << '\t' << column.Param << '\t'
              << options << '\t' << column.Position << '\t' << column.Size << '\t' << column.Selection << '\t'
              << column.Formula << '\n';
  }
  std::cout << "# index\tname\tspecification with lengths\tkind (2 primary, 1 unique, 0 other)\n";
  for (const std::string& index : table.IndexNames()) {
    const auto [spec, kind] = table.IndexDescription(index, true);
    std::cout << "index\t" << index << '\t' << spec << '\t' << kind << '\n';
  }
  return 0;
}

}  // namespace tdbtool
