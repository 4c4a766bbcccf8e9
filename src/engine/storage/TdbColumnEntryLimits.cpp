#include "TdbColumnEntryLimits.h"

#include "TdbError.h"
#include "TdbText.h"

namespace tdb {

namespace {

constexpr int kUnsupported = 117;
constexpr size_t kOldNameLength = 40;
constexpr size_t kLevel2LinkNameLength = 35;  // level 2 keeps "name(table)" in 35 characters
constexpr uint16_t kLevel2TypeMask = 0x0F;    // level 2 shares the type's byte with the options
constexpr int kLevel2MaxSize = 256;           // size - 1 in one byte
constexpr int kOldNibble = 0x0F;              // scale, value count and precision as read back
constexpr size_t kEnumValueLength = 20;
constexpr size_t kOldCalculationLength = 255;

bool FitsAnsi(std::u16string_view text) {
  return Widen1252(Narrow1252(text)) == text;
}

// The precision levels 2 and 3 derive from a Time column's size.
int OldTimePrecision(int size) {
  return size - 1 < 3 ? 2 : 3;
}

// Why levels 5 and 6 cannot store `column`, or empty: scales and precisions are kept in a
// byte, enumeration names as one text separated by line feeds.
std::string NewMisfit(const TTdbColumnDef& column) {
  if (column.ColumnType() == ctFloat &&
      (static_cast<const TTdbNumberColumnDef&>(column).Scale() & ~0xFF) != 0)
    return "a Float scale above 255";
  if (column.ColumnType() == ctTime &&
      (static_cast<const TTdbTimeColumnDef&>(column).Precision() & ~0xFF) != 0)
    return "a Time precision above 255";
  if (column.ColumnType() != ctEnum) return {};
  const auto& names = static_cast<const TTdbEnumColumnDef&>(column).ValueNames();
  if (names.size() == 1 && names[0].empty()) return "a single empty value name";
  for (const std::u16string& name : names)
    if (name.find(u'\n') != std::u16string::npos) return "a value name with a line feed";
  return {};
}

// Why a level 2 to 4 entry cannot store `column`, or empty.
std::string OldMisfit(const TTdbColumnDef& column, int level) {
  const uint16_t type = column.ColumnType();
  const std::u16string& name = column.Name();
  if (level == 2 && (type & kLevel2TypeMask) != type)
    return std::string("type ") + ColumnTypeName(static_cast<int16_t>(type));
  if (!FitsAnsi(name)) return "a name outside the 8-bit code page";
  if (level < 4 && name.size() > kOldNameLength) return "a name longer than 40 characters";
  if (type == ctLink || type == ctRelation) {
    const std::u16string& table = static_cast<const TTdbAdlColumnDef&>(column).LinkedTable();
    if (!FitsAnsi(table)) return "a linked table name outside the 8-bit code page";
    // Levels 2 and 3 store "name(table)" and split it at the last "(".
    const size_t limit = level == 2 ? kLevel2LinkNameLength : kOldNameLength;
    if (level < 4 &&
        (name.size() + table.size() + 2 > limit || table.find(u'(') != std::u16string::npos))
      return "a name and linked table longer than " + std::to_string(limit) + " characters";
  }
  if (level == 2 && column.Size() > kLevel2MaxSize) return "a size above 256 bytes";
  switch (type) {
    case ctFloat:
      if (static_cast<const TTdbNumberColumnDef&>(column).Scale() & ~kOldNibble)
        return "a Float scale above 15";
      break;
    case ctEnum:
      for (const std::u16string& value : static_cast<const TTdbEnumColumnDef&>(column).ValueNames())
        if (value.size() > kEnumValueLength || !FitsAnsi(value))
          return "a value name beyond 20 8-bit characters";
      if (static_cast<const TTdbEnumColumnDef&>(column).ValueNames().size() > kOldNibble)
        return "more than 15 values";
      break;
    case ctTime: {
      const int precision = static_cast<const TTdbTimeColumnDef&>(column).Precision();
      if (level < 4 ? precision != OldTimePrecision(column.Size()) : (precision & ~kOldNibble) != 0)
        return "a Time precision of " + std::to_string(precision);
      break;
    }
    default:
      break;
  }
  const uint32_t options = column.Options();
  const bool optionsKept = level == 4
                               ? (options & colopt::kNewStyle) == 0
                               : OldToNewOptions(NewToOldOptions(options), type, level) == options;
  if (!optionsKept) return "options it cannot mark";
  if (level < 4 && !column.Calculation().empty()) {
    // Only computed values have a place, in 255 8-bit characters.
    if ((options & colopt::kComputed) == 0) return "a default value";
    if (column.Calculation().size() > kOldCalculationLength || !FitsAnsi(column.Calculation()))
      return "a calculation beyond 255 8-bit characters";
  }
  return {};
}

}  // namespace

void CheckColumnsStorable(const TTdbColumnDefs& columns, int level, const std::string& fileName) {
  for (int i = 0; i < columns.Count(); ++i) {
    const TTdbColumnDef& column = columns[i];
    const std::string misfit = level >= 5 ? NewMisfit(column) : OldMisfit(column, level);
    if (!misfit.empty())
      throw ETdbEngine(kUnsupported,
                       {fileName, "column \"" + Utf16ToUtf8(column.Name()) + "\" with " + misfit});
  }
}

}  // namespace tdb
