#include "Commands.h"

namespace tdbtool {

const char* const kHelpText =
    R"(usage: tdbtool COMMAND DIR [TABLE] [ARGUMENTS] [--password TEXT]

The engine's tables at a shell prompt. DIR is the database directory, TABLE a table name.
Text is UTF-8 in and out. Every command takes --password TEXT for a protected table.

  create DIR TABLE [--level N] [--collation NAME] [--encryption METHOD]
         --column NAME:TYPE[:SIZE][:null] ... [--index NAME:SPEC[:unique]] ...
      Makes a table. TYPE is an engine type name: String, WideString, Int16, LongInt, Int64,
      Byte, Boolean, Float, Date, Time, DateTime, Memo, WideMemo, Blob, RecordId, Guid, Enum.
      SIZE is the length, scale or precision; for Enum the item names joined by "/".
      METHOD: None, Protection, Classic, FastEncrypt, Blowfish, Rijndael (with --password).
      SPEC is an index specification as the engine reads it ("KOD", "-NAME, CITY").
  import DIR TABLE FILE.csv
      Appends the records of an RFC 4180 CSV file whose header row names columns; an empty
      field is NULL. Prints the number of records added. The import is NOT all-or-nothing:
      it stops at the first bad line with a message naming its line and column, and the
      records of the lines before it stay in the table.
  export DIR TABLE [--index NAME] [--filter CONDITION]
      The table as CSV (header row, CR LF line ends) in the cursor's order.
  info DIR TABLE
      Level, encryption, collation, capacity, record size and count, columns and indexes.
  tables DIR
      The table names, one a line.
  list DIR TABLE [--index NAME] [--from N] [--count N]
      Rows as tab-separated lines after a header line; NULL is an empty field. --from is
      the sequence number of the first row shown.
  find DIR TABLE --index NAME KEY... [--exact]
      The row a nearest search lands on (the first whose key is not smaller; the last row
      when there is none); with --exact the row with that key, or exit status 3. KEY values
      fill the index's levels in order; a text longer than its column is cut.
  filter DIR TABLE CONDITION [--index NAME] [--incremental] [--count]
      The rows that pass the condition, as list prints them; --count prints the engine's
      row count only (-1 when it cannot count an incremental filter cheaply).
  append DIR TABLE COLUMN=VALUE ...
      Appends one record and prints its record number.
  edit DIR TABLE --recno N COLUMN=VALUE ...
  delete DIR TABLE --recno N
      Changes or deletes record number N.
  check DIR TABLE
      Lists what is wrong with the table; exit status 1 when anything is.
  repair DIR TABLE
      Mends the table (indexes rebuilt, counters and chains mended); prints the number of
      findings mended.
  dump DIR TABLE --header
      The table's header and schema as stored, for inspection.

Values take the engine's text forms: True/False, numbers with "." as decimal point,
dd.mm.yyyy dates, hh:nn:ss.zzz times, date_time stamps, {8-4-4-4-12} GUIDs, enumeration
item names; Blob values as hexadecimal digits of the stored value, a 2-byte blob type
(little-endian: 0000 unknown, 0100 BMP, ... 0700 PNG) first.

Exit status: 0 done, 1 error (message on standard error), 2 usage error, 3 not found.
  tdbtool --version    tdbtool --help
)";

}  // namespace tdbtool
