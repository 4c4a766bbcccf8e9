// Takes arbitrary text as a condition and as an expression, prepares it against a small table
// and evaluates it on a few records (all NULL, ordinary values, extreme values). The first byte
// chooses the prepare options. Nothing may crash, hang or leak; every failure is an engine error.
#include <cstdint>
#include <string>
#include <vector>

#include "ConditionFixture.h"
#include "TdbError.h"
#include "TdbText.h"

namespace {

using namespace tdb;

struct TTarget {
  TTarget() {
    Records.push_back(Fixture.NewRecord());
    Records.push_back(Fixture.Record({u"KOD=12ab", u"MEGNEV=Csavar", u"N=7", u"M=-3", u"F=2.5", u"D=24.12.2014",
                                      u"T=12:30", u"TS=24.12.2014_12:30", u"B=True", u"W=kőris"}));
    Records.push_back(Fixture.Record({u"KOD=", u"MEGNEV=%_*", u"N=2147483647", u"M=-2147483648", u"F=1E300",
                                      u"D=31.12.9999", u"T=23:59:59.999", u"TS=1.1.1_00:00", u"B=False"}));
  }
  test::TConditionFixture Fixture;
  std::vector<std::vector<uint8_t>> Records;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TTarget target;
  if (size == 0) return 0;
  const auto options = static_cast<TTdbPrepareOptions>(data[0] & (tpoLocalFormats | tpoUseJokers));
  target.Fixture.Context.Formats.DecimalSeparator = (data[0] & 0x80) != 0 ? u',' : u'.';
  const std::u16string text = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  TTdbSqlCondition condition(text);
  try {
    condition.Prepare(target.Fixture.Context, options);
  } catch (const ETdbEngine&) {
  }
  if (condition.IsPrepared()) {
    for (const auto& record : target.Records) {
      try {
        condition.Evaluate(record.data());
      } catch (const ETdbEngine&) {
      }
    }
  }
  TTdbSqlCalculation calculation(text);
  try {
    calculation.Prepare(target.Fixture.Context, options);
    for (const auto& record : target.Records) {
      TTdbDataValue value;
      try {
        calculation.Compute(record.data(), value);
      } catch (const ETdbEngine&) {
      }
    }
  } catch (const ETdbEngine&) {
  }
  return 0;
}
