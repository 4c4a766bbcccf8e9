/*
 * Tests the call wrappers that turn a lambda's result or exception into a flat result code and a
 * session's last error, plus the result-message table and the text copying helpers. TdbSessionCall
 * runs against a TFakeSession whose LastError can be made to throw, so the cases cover engine
 * errors, foreign exceptions, the internal signal, plain negative results and a broken last error.
 * TdbCopyText is checked against a sentinel-filled buffer to see exactly which units are written.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "FakeSession.h"
#include "TdbApiCall.h"
#include "TdbApiRegistries.h"
#include "TdbApiText.h"
#include "TdbResultCodes.h"
#include "tdbeng.h"

namespace tdb {
namespace {

using test::TFakeSession;
using test::TSessionEvents;

// FEvents is declared before FSession because the fake session keeps a reference to it.
class CallTest : public ::testing::Test {
 protected:
  TSessionEvents FEvents;
  TFakeSession FSession{FEvents};
};

// The engine error's argument is substituted into its message, giving the text checked below.
TEST_F(CallTest, AnEngineErrorBecomesTheLastErrorAndMinus100) {
  EXPECT_EQ(TdbSessionCall(FSession, []() -> int32_t { throw ETdbEngine(35, {"Qel"}); }),
            kTdbEngineError);
  EXPECT_EQ(FSession.LastError().Code(), 35);
  EXPECT_EQ(FSession.LastError().Message(), "A table named \"Qel\" is already open");
}

TEST_F(CallTest, AnOperationMayAnswerItsOwnCodeForAnEngineError) {
  // The optional third argument chooses the returned code from the caught error; the last error is
  // stored either way.
  const auto openTableResult = [](const ETdbEngine& e) { return e.Code() == 94 ? -2 : -1; };
  EXPECT_EQ(TdbSessionCall(
                FSession, []() -> int32_t { throw ETdbEngine(94); }, openTableResult),
            -2);
  EXPECT_EQ(FSession.LastError().Code(), 94);
  EXPECT_EQ(TdbSessionCall(
                FSession, []() -> int32_t { throw ETdbEngine(37, {"x"}); }, openTableResult),
            -1);
}

// Exceptions that are not engine errors, even non-standard ones such as an int, map to code 123
// and kTdbUnexpectedException.
TEST_F(CallTest, AnyOtherExceptionBecomesError123AndMinus102) {
  EXPECT_EQ(TdbSessionCall(FSession, []() -> int32_t { throw std::runtime_error("boom"); }),
            kTdbUnexpectedException);
  EXPECT_EQ(FSession.LastError().Code(), 123);
  EXPECT_EQ(FSession.LastError().Message(), "Exception: boom");

  EXPECT_EQ(TdbSessionCall(FSession, []() -> int32_t { throw 42; }), kTdbUnexpectedException);
  EXPECT_EQ(FSession.LastError().Code(), 123);
  EXPECT_EQ(FSession.LastError().Message(), "Exception: unknown exception");
}

// The internal signal still returns kTdbEngineError but leaves the earlier last error, 19 here, in
// place.
TEST_F(CallTest, TheInternalSignalLeavesTheLastErrorAlone) {
  FSession.LastError().Set(19);
  EXPECT_EQ(TdbSessionCall(FSession, []() -> int32_t { throw ETdbEngine(kTdbInternalSignal); }),
            kTdbEngineError);
  EXPECT_EQ(FSession.LastError().Code(), 19);
}

// A non-negative result passes through unchanged and does not clear the stored failure.
TEST_F(CallTest, ASuccessKeepsTheLastFailure) {
  TdbSessionCall(FSession, []() -> int32_t { throw ETdbEngine(37, {"x"}); });
  EXPECT_EQ(TdbSessionCall(FSession, [] { return 7; }), 7);
  EXPECT_EQ(FSession.LastError().Code(), 37);
}

// Set(19) returns -19, and that failure keeps the stored reason; a bare -11 stores nothing and
// resets the last error to code 0 with an empty message.
TEST_F(CallTest, AFailureThatStoresNoLastErrorClearsTheOlderOne) {
  TdbSessionCall(FSession, []() -> int32_t { throw ETdbEngine(37, {"x"}); });
  EXPECT_EQ(TdbSessionCall(FSession, [this]() -> int32_t { return FSession.LastError().Set(19); }), -19);
  EXPECT_EQ(FSession.LastError().Code(), 19) << "a failure that stores its reason keeps it";
  EXPECT_EQ(TdbSessionCall(FSession, [] { return -11; }), -11);
  EXPECT_EQ(FSession.LastError().Code(), 0);
  EXPECT_EQ(FSession.LastError().Message(), "");
}

// Every call still returns its code when LastError throws; TdbGuardedCall, having no session, is
// checked too.
TEST_F(CallTest, NothingEscapesEvenWhenTheLastErrorCannotBeStored) {
  FSession.FLastErrorBroken = true;
  EXPECT_EQ(TdbSessionCall(FSession, []() -> int32_t { throw ETdbEngine(37, {"x"}); }),
            kTdbEngineError);
  EXPECT_EQ(TdbSessionCall(FSession, []() -> int32_t { throw std::bad_alloc(); }),
            kTdbUnexpectedException);
  EXPECT_EQ(TdbSessionCall(FSession, [] { return -11; }), -11);
  EXPECT_EQ(TdbGuardedCall([]() -> int32_t { throw std::logic_error("x"); }),
            kTdbUnexpectedException);
}

// Codes -1000 to 1000 are scanned; code 1's own text is "Unknown error", so 66 codes differ and
// the count plus one gives 67.
TEST(ResultMessageTest, SixtySevenCodesHaveTheirOwnMessage) {
  int known = 0;
  for (int code = -1000; code <= 1000; ++code) {
    if (TdbResultMessage(code) != "Unknown error") ++known;
  }
  EXPECT_EQ(known + 1, 67);  // code 1 is "Unknown error" itself
  EXPECT_EQ(TdbResultMessage(-59), "The SQL command has an error at row %d, column %d");
  EXPECT_EQ(TdbResultMessage(-102),
            "An error occured in the database engine. Please save your work and re-start the "
            "application");
}

TEST(ApiTextTest, CopiesAtMostMaxLenCharactersAndATerminator) {
  struct TCase {
    std::u16string Text;
    int32_t MaxLen;
    std::u16string Expected;  // what the buffer holds before the terminator
    bool Written;
  };
  // MaxLen counts UTF-16 units: 0 writes only the terminator, -1 writes nothing at all, and a
  // surrogate pair that does not fit whole is left out.
  for (const TCase& c : std::vector<TCase>{{u"Unknown error", 5, u"Unkno", true},
                                           {u"Unknown error", 13, u"Unknown error", true},
                                           {u"Unknown error", 200, u"Unknown error", true},
                                           {u"abc", 0, u"", true},
                                           {u"abc", -1, u"", false},
                                           // a character of two units is never cut in half
                                           {u"a\U0001F600b", 2, u"a", true},
                                           {u"a\U0001F600b", 3, u"a\U0001F600", true},
                                           {u"\U0001F600", 1, u"", true},
                                           {u"\U0001F600", 2, u"\U0001F600", true}}) {
    std::array<TTdbChar, 32> buffer;
    // The 0xABAB fill marks untouched units, so the checks see where the terminator went and that
    // nothing follows it.
    buffer.fill(0xABAB);
    const int32_t copied = TdbCopyText(c.Text, buffer.data(), c.MaxLen);
    EXPECT_EQ(copied, static_cast<int32_t>(c.Expected.size()));
    for (size_t i = 0; i < c.Expected.size(); ++i) EXPECT_EQ(buffer[i], c.Expected[i]);
    EXPECT_EQ(buffer[c.Expected.size()], c.Written ? 0 : 0xABAB);
    EXPECT_EQ(buffer[c.Expected.size() + 1], 0xABAB) << "written past the terminator";
  }
  // A null buffer copies nothing and returns 0.
  EXPECT_EQ(TdbCopyText(u"abc", nullptr, 10), 0);

  std::array<TTdbChar, 32> buffer{};
  // The narrow string is read as UTF-8, so "ü" becomes one unit at index 3 and the nine characters
  // end with the terminator at index 9.
  TdbCopyText(std::string_view("Ungültige"), buffer.data(), 31);
  EXPECT_EQ(buffer[2], u'g');
  EXPECT_EQ(buffer[3], u'ü');
  EXPECT_EQ(buffer[9], 0);

  const TTdbChar argument[] = {u'Q', u'e', u'l', 0};
  // The argument is read up to its terminator; a null pointer gives an empty string.
  EXPECT_EQ(TdbArgText(argument), u"Qel");
  EXPECT_EQ(TdbArgText(nullptr), u"");
}

}  // namespace
}  // namespace tdb
