// The crash loop: a script of changes (appends, replaces and deletes with memo and blob values,
// an index build) runs against a fault that strikes at the n-th I/O, for n = 1, 2, ... until
// the script gets through untouched, in the default and the secure mode:
//   - the n-th write fails once, or the n-th sync;
//   - the disk is full after n - 1 tiles' worth of bytes;
//   - the process ends right after its n-th write (a forked child).
// After each run the table is opened again on a healed disk and repaired; then the check is
// clean and the table holds exactly the changes that were acknowledged:
//   - a fault the process lives through: every change answered with success and nothing else
//     (a refused change answers error 3 and changes nothing; the close writes what waited);
//   - a process that ended, secure mode: the acknowledged changes, plus perhaps the one it was
//     making; default mode (nothing is promised before the close, and a flush cut short may
//     have written some of its tiles): only records the script made, each with its own values
//     and no key twice, and every record that no step changed since the last flush the script
//     saw through.
// VILKORA_CRASH_LOOP_ROUNDS (default 1) repeats the script on new keys, for a long run by hand.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "TableFixture.h"

namespace tdb {
namespace {

using test::TTableFixture;

constexpr int kWriteError = 3;
constexpr int kKilled = 99;  // exit status of a child ended by the fault file system

struct TRow {
  std::u16string Kod;
  std::string Memo;
  std::string Blob;
  bool operator==(const TRow&) const = default;
};

struct TModel {
  std::vector<TRow> Rows;  // in record order
  bool Indexed = false;    // the unique index "UK" on KOD exists
  bool operator==(const TModel&) const = default;

  int32_t RecNoOf(const std::u16string& kod) const {
    for (size_t i = 0; i < Rows.size(); ++i)
      if (Rows[i].Kod == kod) return static_cast<int32_t>(i + 1);
    return 0;
  }
};

void PrintTo(const TModel& model, std::ostream* out) {
  *out << (model.Indexed ? "indexed:" : "plain:");
  for (const TRow& row : model.Rows) *out << ' ' << Utf16ToUtf8(row.Kod) << '/' << row.Memo.size() << '/' << row.Blob.size();
}

// One change of the script: it answers the engine's result (a step whose record is missing,
// because the change that made it was refused, changes nothing and answers 0); Apply makes the
// same change on the model.
struct TStep {
  std::function<int32_t(TTdbBaseTable&, const TModel&)> Run;
  std::function<void(TModel&)> Apply;
  bool Flushes = false;  // the table is in the files when the step returns
};

// A record with the values given; a value that cannot be stored answers its error.
int32_t Fill(TTdbBaseTable& table, std::vector<uint8_t>& record, const TRow& row) {
  table.SetAsStringW(record.data(), 1, row.Kod);
  if (const int16_t result = table.WriteMemoString(record.data(), 2, row.Memo); result < 0) return result;
  return table.WriteBlobData(record.data(), 3, row.Blob);
}

TRow RowOf(const std::u16string& kod, int version) {
  return {kod, std::string(250 * version, static_cast<char>('a' + version)),
          std::string("\x07\x00", 2) + std::string(1500 * version, static_cast<char>('0' + version))};
}

TStep Append(const TRow& row) {
  return {[row](TTdbBaseTable& table, const TModel&) -> int32_t {
            std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
            if (const int32_t filled = Fill(table, record, row); filled < 0) return filled;
            return table.AppendRecord(record.data());
          },
          [row](TModel& model) { model.Rows.push_back(row); }};
}

TStep Replace(const std::u16string& kod, const TRow& row) {
  return {[kod, row](TTdbBaseTable& table, const TModel& model) -> int32_t {
            const int32_t recNo = model.RecNoOf(kod);
            if (recNo == 0) return 0;
            std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
            if (const int16_t read = table.ReadRecord(recNo, record.data()); read < 0) return read;
            const std::vector<uint8_t> before = record;
            if (const int32_t filled = Fill(table, record, row); filled < 0) return filled;
            return table.ReplaceRecord(record.data(), before.data(), recNo);
          },
          [kod, row](TModel& model) {
            if (const int32_t recNo = model.RecNoOf(kod)) model.Rows[static_cast<size_t>(recNo - 1)] = row;
          }};
}

// The last record moves into the freed slot.
TStep Delete(const std::u16string& kod) {
  return {[kod](TTdbBaseTable& table, const TModel& model) -> int32_t {
            const int32_t recNo = model.RecNoOf(kod);
            return recNo == 0 ? 0 : table.DeleteRecord(recNo);
          },
          [kod](TModel& model) {
            const int32_t recNo = model.RecNoOf(kod);
            if (recNo == 0) return;
            model.Rows[static_cast<size_t>(recNo - 1)] = model.Rows.back();
            model.Rows.pop_back();
          }};
}

TStep BuildIndex() {
  return {[](TTdbBaseTable& table, const TModel&) -> int32_t { return table.CreateUserIndex(u"UK", u"KOD", true); },
          [](TModel& model) { model.Indexed = true; },
          true};
}

std::vector<TStep> Script(int rounds) {
  std::vector<TStep> steps;
  for (int round = 0; round < rounds; ++round) {
    const std::u16string k = u"K" + IntToText(round) + u"_";
    steps.push_back(Append(RowOf(k + u"1", 1)));
    steps.push_back(Append(RowOf(k + u"2", 2)));
    steps.push_back(Append(RowOf(k + u"3", 1)));
    steps.push_back(Replace(k + u"2", RowOf(k + u"2", 3)));
    if (round == 0) steps.push_back(BuildIndex());
    steps.push_back(Delete(k + u"1"));
    steps.push_back(Append(RowOf(k + u"4", 2)));
    steps.push_back(Replace(k + u"3", RowOf(k + u"5", 1)));
    steps.push_back(Delete(k + u"4"));
  }
  return steps;
}

int Rounds() {
  const char* rounds = std::getenv("VILKORA_CRASH_LOOP_ROUNDS");
  return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 1;
}

TModel StateOf(TTdbBaseTable& table) {
  TModel state;
  state.Indexed = table.FindIndexByName(u"UK") >= 0;
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
  for (int32_t recNo = 1; recNo <= table.GetRecordCount(); ++recNo) {
    TRow row;
    EXPECT_EQ(table.ReadRecord(recNo, record.data()), 0);
    table.GetAsStringW(record.data(), 1, row.Kod);
    EXPECT_EQ(table.ReadMemoString(record.data(), 2, row.Memo), 0);
    EXPECT_EQ(table.ReadBlobData(record.data(), 3, row.Blob), 0);
    state.Rows.push_back(std::move(row));
  }
  return state;
}

enum class TFault { fkWrite, fkSync, fkDiskFull, fkEndProcess };

struct TCase {
  TFault Fault;
  bool Secure;
  const char* Name;
};

class CrashLoopTest : public ::testing::TestWithParam<TCase> {
 protected:
  uint16_t Rights() const { return GetParam().Secure ? TTableFixture::kSecureRights : TTableFixture::kExclusiveRights; }

  void Arm(test::TFaultFileSystem& faults, int n) const {
    switch (GetParam().Fault) {
      case TFault::fkWrite: faults.FailWrite(n); break;
      case TFault::fkSync: faults.FailSync(n); break;
      case TFault::fkDiskFull: faults.SetDiskBudget(int64_t{n - 1} * 8192); break;
      case TFault::fkEndProcess: faults.EndProcessAfterWrite(n, kKilled); break;
    }
  }

  // Runs the script on the table; `acknowledged` gets one flag per step that answered.
  static void RunScript(TTableFixture& fixture, TTdbBaseTable& table, const std::vector<TStep>& steps,
                        const std::function<void(bool acknowledged)>& answered) {
    TModel model;
    for (const TStep& step : steps) {
      const int32_t result = step.Run(table, model);
      if (result >= 0) {
        step.Apply(model);
      } else {
        EXPECT_EQ(result, -kWriteError) << fixture.LastMessage;
        EXPECT_NE(fixture.LastMessage.find("Error while writing to file"), std::string::npos) << fixture.LastMessage;
      }
      answered(result >= 0);
    }
  }

  // The model after the answered steps (flags), and after the one that followed them.
  static std::pair<TModel, TModel> Expected(const std::vector<TStep>& steps, const std::vector<bool>& flags) {
    TModel model;
    for (size_t i = 0; i < flags.size(); ++i)
      if (flags[i]) steps[i].Apply(model);
    TModel next = model;
    if (flags.size() < steps.size()) steps[flags.size()].Apply(next);
    return {model, next};
  }

  // One run with the fault at n; false once the script went through untouched.
  bool RunOnce(int n, const std::vector<TStep>& steps) {
    TTableFixture fixture;
    fixture.CreateNotes()->Close();
    std::vector<bool> flags;
    bool struck = false;
    int closed = 0;
    if (GetParam().Fault == TFault::fkEndProcess) {
      const std::string flagFile = fixture.Path("answers");
      const pid_t pid = fork();
      if (pid == 0) {
        const int answers = ::open(flagFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        auto table = fixture.NewTable();
        if (table->Open(fixture.Path("Notes.tdbt"), Rights(), u"", false) < 0 || table->Setup(false) < 0) _exit(1);
        Arm(fixture.Faults(), n);
        RunScript(fixture, *table, steps, [answers](bool acknowledged) {
          const char answer = acknowledged ? 'a' : 'r';
          if (::write(answers, &answer, 1) != 1) _exit(2);
        });
        _exit(table->Close() == 0 && !::testing::Test::HasFailure() ? 0 : 3);
      }
      int status = -1;
      EXPECT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status));
      struck = WEXITSTATUS(status) == kKilled;
      EXPECT_TRUE(struck || WEXITSTATUS(status) == 0) << "run " << n << ": the child failed, status " << status;
      for (char answer : fixture.ReadAll("answers")) flags.push_back(answer == 'a');
    } else {
      auto table = fixture.OpenTable("Notes.tdbt", Rights());
      Arm(fixture.Faults(), n);
      RunScript(fixture, *table, steps, [&flags](bool acknowledged) { flags.push_back(acknowledged); });
      struck = fixture.Faults().Struck();
      // What waited in the cache is written once the disk is whole again.
      fixture.Faults().Heal();
      closed = table->Close();
      EXPECT_EQ(closed, 0) << "run " << n << ": " << fixture.LastMessage;
    }
    fixture.Faults().Heal();
    auto reopened = fixture.OpenTable("Notes.tdbt", TTableFixture::kExclusiveRights);
    reopened->Repair();
    EXPECT_EQ(TTableFixture::Findings(*reopened), std::vector<std::string>{}) << "run " << n;
    const TModel state = StateOf(*reopened);
    const auto [answered, withNext] = Expected(steps, flags);
    if (!struck || GetParam().Fault != TFault::fkEndProcess) {
      EXPECT_EQ(state, answered) << "run " << n;
    } else if (GetParam().Secure) {
      EXPECT_TRUE(state == answered || state == withNext) << "run " << n << ": " << ::testing::PrintToString(state);
    } else {
      ExpectNothingInventedOrLost(steps, flags, state, n);
    }
    return struck;
  }

  // Default mode, a process that ended (usually inside a flush).
  static void ExpectNothingInventedOrLost(const std::vector<TStep>& steps, const std::vector<bool>& flags,
                                          const TModel& state, int n) {
    // The model after each prefix of the answered steps and the one being made.
    std::vector<TModel> prefixes(1);
    size_t flushed = 0;
    for (size_t i = 0; i < steps.size() && i <= flags.size(); ++i) {
      TModel next = prefixes.back();
      if (i == flags.size() || flags[i]) steps[i].Apply(next);
      prefixes.push_back(std::move(next));
      if (i < flags.size() && flags[i] && steps[i].Flushes) flushed = i + 1;
    }
    const auto holds = [](const TModel& model, const TRow& row) {
      return std::find(model.Rows.begin(), model.Rows.end(), row) != model.Rows.end();
    };
    const std::string shown = "run " + std::to_string(n) + ": " + ::testing::PrintToString(state);
    for (size_t i = 0; i < state.Rows.size(); ++i) {
      const TRow& row = state.Rows[i];
      EXPECT_TRUE(std::any_of(prefixes.begin(), prefixes.end(), [&](const TModel& model) { return holds(model, row); }))
          << "a record the script never made; " << shown;
      for (size_t j = 0; j < i; ++j) EXPECT_NE(state.Rows[j].Kod, row.Kod) << shown;
    }
    for (const TRow& row : prefixes[flushed].Rows) {
      const bool untouched = std::all_of(prefixes.begin() + static_cast<std::ptrdiff_t>(flushed), prefixes.end(),
                                         [&](const TModel& model) { return holds(model, row); });
      if (untouched) {
        EXPECT_TRUE(holds(state, row)) << "lost " << Utf16ToUtf8(row.Kod) << "; " << shown;
      }
    }
  }
};

TEST_P(CrashLoopTest, EveryAcknowledgedChangeSurvivesAndNoOther) {
  const std::vector<TStep> steps = Script(Rounds());
  int n = 1;
  while (RunOnce(n, steps) && !HasFailure()) ++n;
  EXPECT_GT(n, 1) << "the fault never struck";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CrashLoopTest,
    ::testing::Values(TCase{TFault::fkWrite, false, "FailedWrite"}, TCase{TFault::fkWrite, true, "FailedWriteSecure"},
                      TCase{TFault::fkSync, true, "FailedSyncSecure"},
                      TCase{TFault::fkDiskFull, false, "FullDisk"}, TCase{TFault::fkDiskFull, true, "FullDiskSecure"},
                      TCase{TFault::fkEndProcess, false, "EndedProcess"},
                      TCase{TFault::fkEndProcess, true, "EndedProcessSecure"}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tdb
