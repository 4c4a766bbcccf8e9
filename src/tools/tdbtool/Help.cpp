// What tdbtool --help, tdbtool COMMAND --help and tdbtool help conditions print. Each command's
// usage line lives here once; the commands quote it in their usage errors.
#include <algorithm>
#include <array>
#include <iostream>

#include "CommandLine.h"
#include "Commands.h"
#include "ToolFailure.h"

namespace tdbtool {

namespace {

// One command's help. FindHelp matches Name exactly against the command word; Usage follows
// "usage: tdbtool NAME " both in usage errors and in help; Text is printed as it stands, already
// indented and ending in a line break, so entries print back to back.
struct TCommandHelp {
  std::string_view Name;
  std::string_view Usage;  // the arguments after the command's name
  std::string_view Text;
};

// The entries in the order the overview lists them. The size 19 must follow the number of entries:
// more initialisers than that do not compile, fewer leave value-initialised entries with empty
// views that PrintOverview would print as a bare line. A command with no entry still gets a usage
// line from Usage, only without its arguments.
constexpr std::array<TCommandHelp, 19> kCommandHelp{{
    {"create",
     "DIR TABLE [--level N] [--collation NAME] [--encryption METHOD] --column NAME:TYPE[:SIZE][:null] ... "
     "[--index NAME:SPEC[:unique]] ...",
     R"(    Makes a table. TYPE is an engine type name: String, WideString, Int16, LongInt, Int64,
    Byte, Boolean, Float, Date, Time, DateTime, Memo, WideMemo, Blob, RecordId, Guid, Enum.
    SIZE is the length, scale or precision; for Enum the item names joined by "/".
    METHOD: None, Protection, Classic, FastEncrypt, Blowfish, Rijndael (with --password).
    SPEC is an index specification as the engine reads it ("KOD", "-NAME, CITY").
    When an index cannot be made, the table is deleted again: a failed create leaves nothing.
)"},
    {"import", "DIR TABLE FILE [--separator C] [--encoding NAME] [--no-header]",
     R"(    Appends the records of a CSV file (RFC 4180; FILE "-" is standard input) and prints
    the number of records added. The header row names the columns; with --no-header every
    line is a record whose fields are the table's columns in the table's order. An empty
    field is NULL. --separator takes the field separator (default ","; ";" for Hungarian
    spreadsheet exports, "tab" for a tab). --encoding names the file's character encoding:
    UTF-8 (the default; a byte order mark is skipped), windows-1250, ISO-8859-2 or another
    ICU converter name. Blank lines at the end are ignored.
    The import is all or nothing: it runs as one transaction, and at the first bad line it
    stops with a message naming the line and field and the table stays as it was.
    On a terminal, standard error shows how many records are in so far.
)"},
    {"export", "DIR TABLE [FILE] [--index NAME] [--filter CONDITION] [--separator C] [--encoding NAME] [--no-header]",
     R"(    The table as CSV in the cursor's order: a header row (none with --no-header), CR LF
    line ends, fields holding the separator, a quote or a line break in double quotes with
    quotes doubled (RFC 4180). FILE defaults to "-", standard output. --separator and
    --encoding as for import.
)"},
    {"info", "DIR TABLE",
     R"(    Level, encryption, collation, capacity, record size and count, columns and indexes.
)"},
    {"tables", "DIR",
     R"(    The table names, one a line, each followed by its index names (tab-separated). A table
    that cannot be opened is listed by name alone, the reason on standard error, exit status 1.
)"},
    {"list", "DIR TABLE [--index NAME] [--from N] [--count N] [--recno]",
     R"(    Rows as tab-separated lines after a header line; NULL is an empty field. --from is
    the sequence number of the first row shown; --recno adds a first column RECNO with each
    row's record number, the number edit and delete take.
)"},
    {"find", "DIR TABLE --index NAME KEY... [--exact] [--recno]",
     R"(    The row a nearest search lands on (the first whose key is not smaller; the last row
    when there is none); with --exact the row with that key, or exit status 3. KEY values
    fill the index's levels in order; a text longer than its column is cut.
)"},
    {"filter", "DIR TABLE CONDITION [--index NAME] [--incremental] [--count] [--recno]",
     R"(    The rows that pass the condition, as list prints them; --count prints the engine's
    row count only (-1 when it cannot count an incremental filter cheaply). A value ending
    in "*" compared with "=" matches every value it begins (tdbtool help conditions).
)"},
    {"append", "DIR TABLE COLUMN=VALUE ...",
     R"(    Appends one record and prints its record number.
)"},
    {"edit", "DIR TABLE --recno N COLUMN=VALUE ...",
     R"(    Changes record number N (list --recno shows them) and prints the header line, the
    record before and the record after the change, each with its RECNO first.
)"},
    {"delete", "DIR TABLE --recno N",
     R"(    Deletes record number N and prints the header line and the deleted record.
)"},
    {"empty", "DIR TABLE",
     R"(    Deletes every record of the table and prints how many there were.
)"},
    {"drop", "DIR TABLE",
     R"(    Deletes the table with all its files.
)"},
    {"create-index", "DIR TABLE NAME SPEC [--unique]",
     R"(    Makes an index (SPEC as for create) and fills it from the table's records.
)"},
    {"drop-index", "DIR TABLE NAME",
     R"(    Deletes an index.
)"},
    {"check", "DIR TABLE",
     R"(    Lists what is wrong with the table; exit status 1 when anything is.
)"},
    {"repair", "DIR TABLE",
     R"(    Mends the table (indexes rebuilt, counters and chains mended); prints the number of
    findings mended. An index that repair cannot mend can be dropped and made anew with
    drop-index and create-index.
)"},
    {"dump", "DIR TABLE --header",
     R"(    The table's header and schema as stored, for inspection.
)"},
    {"help", "[COMMAND | conditions]",
     R"(    This overview, one command's help (the same as tdbtool COMMAND --help), or the
    condition language of filter and export --filter.
)"},
}};

// Printed only at the top of the overview; its last blank line separates it from the command list.
// A single command's help does not show it and adds the --password part to the usage line itself.
constexpr char kIntroduction[] =
    R"(usage: tdbtool COMMAND DIR [TABLE] [ARGUMENTS] [--password TEXT]

The engine's tables at a shell prompt. DIR is the database directory, TABLE a table name.
Text is UTF-8 in and out. Every command takes --password TEXT for a protected table, and
--help (or -h) for its own usage.

)";

constexpr char kClosing[] =
    R"(
Values take the engine's text forms: True/False, numbers with "." as decimal point,
dd.mm.yyyy dates, hh:nn:ss.zzz times, date_time stamps, {8-4-4-4-12} GUIDs, enumeration
item names; Blob values as hexadecimal digits of the stored value, a 2-byte blob type
(little-endian: 0000 unknown, 0100 BMP, ... 0700 PNG) first.

In the tab-separated output of list, find, filter, edit and delete a value's backslash,
tab, line feed and carriage return are written as \\, \t, \n and \r, so that every row is
one line of the same number of fields.

Exit status: 0 done, 1 error (message on standard error), 2 usage error, 3 not found.
  tdbtool --version    tdbtool --help    tdbtool help conditions
)";

// Printed only for help conditions. It has no entry in kCommandHelp, so Usage and PrintCommandHelp
// do not know "conditions", and RunHelp has to test for it before looking up a command.
constexpr char kConditionsHelp[] =
    R"(Conditions (filter CONDITION, export --filter CONDITION)

A condition compares columns with values, as in SQL:
    KOD > '123' AND MEGNEV = 'abc'
    NOT (MEGYS = 'kg' OR MEGYS = 'db')

Names     Column names in any letter case. A name that is a keyword of the language (KEY,
          LEVEL, VALUES, ...), holds a blank or starts with a digit is written "NAME" or
          [NAME]; $NAME works too.
Values    Text in apostrophes: 'Zsák'; an apostrophe inside is doubled: 'O''Brien'.
          Numbers with "." as decimal point: 12, -3.5, 1E3. Dates 24.12.2014, times
          12:30 or 12:30:15.250, time stamps 24.12.2014_12:30. TRUE, FALSE, NULL.
          DATE '...', TIME '...' and TIMESTAMP '...' make a value from a text.
Compare   =  <>  !=  <  <=  >  >=
          X BETWEEN A AND B       both ends included
          X IN (A, B, C)          one of the values
          X IS NULL, X IS NOT NULL
          X LIKE 'pattern'        % stands for any text, _ for one character;
                                  X LIKE '5!%' ESCAPE '!' takes a literal %
          Text compares in the column's collation.
Partial   X = 'csavar*'  a text ending in * matches every value beginning with the text
          before it (partial comparison; tdbtool filter and export always turn it on).
          LIKE '%csavar%' finds the text anywhere.
Combine   AND, OR, NOT, and parentheses; AND binds before OR. A comparison with NULL
          is unknown, and a row passes only when the whole condition is true: use
          IS NULL to find empty values.
Compute   + - * / DIV MOD (or %), and || (joins texts). Write 5 - 3 with blanks: 5-3
          would be a name. Comments: -- to the end of the line, /* ... */.
Functions ABS CEILING CHAR_LENGTH CHR EXCHANGE EXP FILLSTR FLOOR FRAC INT LEN LENGTH LOG
          LOWER LTRIM NTIMES RANDOM REALVAL ROUND RTRIM SQRT STR UPPER, without arguments
          CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP NOW TODAY, and ArcTan Ascii
          CombineDateTime Cos DateStr DateTimeStr Day DayOfWeek HexStr Hour LeftStr MakeDate
          MakeDateTime MakeTime Millisecond Minute Month NewGuid Pos RightStr Scan Second Sin
          TimeStr Week WeekDayNo Year; names in any letter case:
              UPPER(MEGNEV) LIKE '%CSAVAR%'    Year(DATUM) = 2024
Not here  Sub-queries, EXISTS, CONTAINS, CASE and the forms CAST, EXTRACT, SUBSTRING,
          TRIM and DIGITSTR are refused as syntax errors; AVG COUNT FIRST LAST MAX MIN SUM
          have no meaning for one row.
)";

// A linear search over the 19 entries with an exact, case-sensitive comparison: "Drop" finds
// nothing and gives a null pointer, which every caller tests.
const TCommandHelp* FindHelp(std::string_view command) {
  const auto found = std::find_if(kCommandHelp.begin(), kCommandHelp.end(),
                                  [&](const TCommandHelp& help) { return help.Name == command; });
  return found == kCommandHelp.end() ? nullptr : &*found;
}

}  // namespace

// The usage line quoted by usage errors. For drop it is "usage: tdbtool drop DIR TABLE"; an
// unknown name such as frob gives "usage: tdbtool frob" with no arguments and no space after it.
std::string Usage(std::string_view command) {
  const TCommandHelp* help = FindHelp(command);
  return "usage: tdbtool " + std::string(command) + (help ? " " + std::string(help->Usage) : std::string());
}

// Each entry becomes two spaces, the name, a space and the usage on one line, then the entry's
// indented text, all between the introduction and the closing.
void PrintOverview() {
  std::cout << kIntroduction;
  for (const TCommandHelp& help : kCommandHelp) std::cout << "  " << help.Name << ' ' << help.Usage << '\n' << help.Text;
  std::cout << kClosing;
}

// For drop this prints "usage: tdbtool drop DIR TABLE [--password TEXT]", a blank line and the
// text. An unknown name prints nothing and answers false, leaving the caller to decide how to
// report it.
bool PrintCommandHelp(std::string_view command) {
  const TCommandHelp* help = FindHelp(command);
  if (help == nullptr) return false;
  std::cout << Usage(command) << " [--password TEXT]\n\n" << help->Text;
  return true;
}

int RunHelp(const TArgs& args) {
  // Help declares no options of its own, so any other word starting with "--" in its arguments is
  // a usage error raised by TCommandLine.
  const TCommandLine line(args, {});
  // One topic at most: help drop list is refused with help's own usage line.
  if (line.Positionals().size() > 1) throw UsageError(Usage("help"));
  if (line.Positionals().empty()) {
    PrintOverview();
    return 0;
  }
  const std::string& topic = line.Positionals()[0];
  // Tested before the command lookup, since conditions is a topic and not a command.
  if (topic == "conditions") {
    std::cout << kConditionsHelp;
    return 0;
  }
  // An unknown topic is reported as a usage error naming both kinds of topic, rather than by the
  // false PrintCommandHelp answers.
  if (!PrintCommandHelp(topic)) throw UsageError("no help on " + topic + " (commands, or conditions)");
  return 0;
}

}  // namespace tdbtool
