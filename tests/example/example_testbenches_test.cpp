// Testbench bodies of the example design, run on fake testbenches. The run
// length is the example's 4.1 s, so the sinks give up at 4099999 us.

#include "example_testbenches.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <systemc>

#include "fake_testbench.h"
#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"
#include "user_parameters.h"

using sc_core::SC_MS;
using sc_core::SC_SEC;
using sc_core::sc_time;
using sc_core::SC_US;

namespace {

int count_of(const std::string& text, const std::string& piece) {
  int n = 0;
  // Counts non-overlapping matches: the next search starts past the whole match, so "aaaa" holds
  // "aa" twice.
  for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + piece.size())) n++;
  return n;
}

// The simulation log the bodies write to.
class SimulationLog {
 public:
  // path must stay declared before stream, because members are initialized in declaration order
  // and stream opens path.
  SimulationLog() : path("/tmp/tarvel_tb_log_" + std::to_string(::getpid()) + ".log"), stream(path) {
    Simulation_controller::setOutputStreamPtr(&stream);
  }
  ~SimulationLog() {
    // The controller is detached before the stream member is destroyed, so it holds no pointer to
    // a closed stream.
    Simulation_controller::setOutputStreamPtr(nullptr);
    std::remove(path.c_str());
  }
  std::string text() {
    // Flushing first makes everything the bodies wrote visible to the read-back below.
    stream.flush();
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  std::string path;
  std::ofstream stream;
};

// Set only in a death test's child: a process that ends from inside a
// simulation thread leaves that thread's stack and the test's frames unwound.
bool leak_check_off = false;

// The sinks print this line to stdout when the run ends while they still wait; the block checked
// in the sink tests starts with it.
const std::string WARNING_FIRST_LINE =
    "CRITICAL WARNING: End of simulation reached but testbench thread is still waiting for transactions...\n";

}  // namespace

// Leak sanitizer hook, asked once at exit.
extern "C" int __lsan_is_turned_off() { return leak_check_off ? 1 : 0; }

// With a 2 s period and a 7 s run, sends fall at 0, 2, 4 and 6 s; word j of transaction i is (i <<
// 16) | j, so transaction 2, word 5 is 131072 + 5 = 131077.
TEST(TBout2Body, SendsFourTransactionsOnePeriodApartWithTheirModesAndWords) {
  SimulationLog log;
  FakeSource tb("QLM__StreamIN", "QLM/App0_0");
  tb.period = sc_time(2, SC_SEC);
  // Spawned before sc_start, so the body runs as a simulation thread; tb outlives the run, which
  // makes capture by reference sound.
  sc_core::sc_spawn([&] { TBout2(tb); });
  sc_core::sc_start(sc_time(7, SC_SEC));

  ASSERT_EQ(tb.sends.size(), 4u);
  const int modes[4] = {1, 0, 1, 2};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE("transaction " + std::to_string(i));
    EXPECT_EQ(tb.sends[i].time, sc_time(2.0 * i, SC_SEC));
    EXPECT_EQ(tb.sends[i].start_time, tb.sends[i].time);
    EXPECT_EQ(tb.sends[i].execution_mode, modes[i]);
    EXPECT_EQ(tb.sends[i].transaction_id, i);
    for (int j = 0; j < 16; j++) EXPECT_EQ(tb.sends[i].words[j], (i << 16) | j);
  }
  EXPECT_EQ(tb.sends[2].words[5], 131077);
  EXPECT_EQ(tb.transaction_id, 4);
  std::string text = log.text();
  EXPECT_NE(text.find("0 s : BEGIN APP NAME TBOUT2 : QLM/App0_0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("2001 ms: QLM__StreamIN: TBOUT2 Transaction 1 has been sent\n"), std::string::npos) << text;
  EXPECT_NE(text.find("6001 ms: QLM__StreamIN: All transactions have been sent\n"), std::string::npos) << text;
}

TEST(TBout2Body, WritesNoMoreWordsThanThePacketHolds) {
  SimulationLog log;
  FakeSource tb("QLM__StreamIN", "QLM/App0_0");
  tb.period = sc_time(2, SC_SEC);
  // With a packet of 8 words only words 0 to 7 are written; the later words keep the guard value
  // the fake source starts with.
  tb.packet_size = 8;
  sc_core::sc_spawn([&] { TBout2(tb); });
  sc_core::sc_start(sc_time(1, SC_SEC));
  ASSERT_EQ(tb.sends.size(), 1u);
  for (int j = 0; j < 8; j++) EXPECT_EQ(tb.sends[0].words[j], j);
  for (int j = 8; j < 20; j++) EXPECT_EQ(tb.sends[0].words[j], FakeSource::GUARD) << "word " << j;
}

TEST(TBout2Body, ResponsesAfterTheNextSendTimeEndTheProcessWithStatus3) {
  // Each response arrives 2.5 s after its send, later than the next send due 2 s after it, so the
  // delay to the next send is negative and the process ends with status 3; leak checking is
  // switched off only in this child.
  EXPECT_EXIT(
      {
        // The process ends inside a simulation thread, whose stack is never unwound.
        leak_check_off = true;
        FakeSource tb("QLM__StreamIN", "QLM/App0_0");
        tb.period = sc_time(2, SC_SEC);
        tb.response_delay = [](int) { return sc_time(2.5, SC_SEC); };
        sc_core::sc_spawn([&] { TBout2(tb); });
        sc_core::sc_start(sc_time(7, SC_SEC));
      },
      testing::ExitedWithCode(3),
      "ERROR in TB: Negative delay to next packet send! Consider revising periods and other timing information");
}

// One sink under test: its body, testbench and application names, the number of transactions it
// waits for, and the key of the semaphore it posts.
struct SinkCase {
  const char* label;
  void (*body)(Testbench_in_interface<1>&);
  const char* name;
  const char* application;
  int expected;
  const char* out_key;  // semaphore posted per receipt, or null
};

// Lets gtest print a case by its label.
void PrintTo(const SinkCase& c, std::ostream* os) { *os << c.label; }

class SinkBody : public testing::TestWithParam<SinkCase> {
 protected:
  // Delivers n transactions 1 ms apart and runs past the sink's limit.
  void run(int n) {
    // Each call builds a new sink; the feeder delivers n transactions at 1, 2, ... n ms.
    const SinkCase& c = GetParam();
    sink = std::make_unique<FakeSink>(c.name, c.application);
    sc_core::sc_spawn([this, n] {
      for (int k = 0; k < n; k++) {
        sc_core::wait(sc_time(1, SC_MS));
        sink->deliver();
      }
    });
    // c is copied into the lambda and ended_at is set only if the body returns before the run
    // stops.
    sc_core::sc_spawn([this, c] {
      c.body(*sink);
      ended_at = sc_core::sc_time_stamp();
    });
    // Stdout is captured around the run because the sink writes its warning there, not to the
    // simulation log.
    testing::internal::CaptureStdout();
    // 5 s runs past the sink's 4099999 us limit, so a sink still waiting reaches it.
    sc_core::sc_start(sc_time(5, SC_SEC));
    out = testing::internal::GetCapturedStdout();
  }
  int posts() const {
    const SinkCase& c = GetParam();
    // -1 stands for a sink without a semaphore; at() throws if the key is not in the map.
    return c.out_key ? hierarchical_sem_map.at(c.out_key)->get_value() : -1;
  }

  // Constructed with the fixture, so the log redirection is in place before run spawns anything.
  SimulationLog log;
  std::unique_ptr<FakeSink> sink;
  sc_time ended_at;
  std::string out;
};

TEST_P(SinkBody, AllExpectedTransactionsGiveTheBannerAndOneNotification) {
  const SinkCase& c = GetParam();
  // The last delivery comes at expected ms, so the sink must end there, e.g. at 40 ms for MainOut.
  run(c.expected);
  EXPECT_EQ(sink->notifications, std::vector<bool>{true});
  EXPECT_EQ(ended_at, sc_time(c.expected, SC_MS));
  std::string rule(50, '=');
  EXPECT_NE(log.text().find("\n" + rule + "\n  CONGRATULATIONS: Simulation ended successfully  \n" + rule + "\n\n"),
            std::string::npos);
  EXPECT_EQ(out.find("CRITICAL WARNING"), std::string::npos);
  if (c.out_key) EXPECT_EQ(posts(), c.expected);
}

TEST_P(SinkBody, StillWaitingAtTheLimitWarnsAndDoesNotNotify) {
  const SinkCase& c = GetParam();
  // One delivery short, so the sink waits until its limit and returns there without notifying.
  run(c.expected - 1);
  EXPECT_TRUE(sink->notifications.empty());
  EXPECT_EQ(ended_at, sc_time(4099999, SC_US));
  std::string block = WARNING_FIRST_LINE + "Testbench name: " + c.name +
                      "Consider revising:\n - Testbench to wait for less transactions\n"
                      " - Module algorithms to send data more often\n";
  EXPECT_EQ(out, block);
  EXPECT_EQ(log.text().find("CONGRATULATIONS"), std::string::npos);
  // A pipeline sink posts once per receipt and once more at the limit.
  if (c.out_key) EXPECT_EQ(posts(), c.expected);
}

// Three sinks of the example design; the Intermediate sink has no semaphore, and the last lambda
// names each instance after its label.
INSTANTIATE_TEST_SUITE_P(ExampleDesign, SinkBody,
                         testing::Values(SinkCase{"Intermediate", TB_Intermediate_OUT, "QLM__IntermediateOUT",
                                                  "QLM/App0_0", 4, nullptr},
                                         SinkCase{"MainOut", TB_Main_Task_OUT, "QLM_mainS__Main_Task_OUT",
                                                  "QLM_mainS/App0_20", 40, "App0MAIN_TASKOUT"},
                                         SinkCase{"FollowOut", TB_Follow_Task_OUT, "QLM_followS__Follow_Task_OUT",
                                                  "QLM_followS/App0_10", 28, "App0FOLLOW_TASKOUT"}),
                         [](const testing::TestParamInfo<SinkCase>& info) { return std::string(info.param.label); });

// One pipeline source: in_key names the semaphore it waits on before each send, group is the
// number of transactions per group, and first_wait_line is the only log line written before the
// first release.
struct PipelineSourceCase {
  const char* label;
  void (*body)(Testbench_out_interface<1>&);
  const char* name;
  const char* application;
  const char* in_key;
  int group;
  const char* first_wait_line;
};

void PrintTo(const PipelineSourceCase& c, std::ostream* os) { *os << c.label; }

class PipelineSourceBody : public testing::TestWithParam<PipelineSourceCase> {};

TEST_P(PipelineSourceBody, SendsFourGroupsEachTransactionAfterOneRelease) {
  const PipelineSourceCase& c = GetParam();
  SimulationLog log;
  FakeSource tb(c.name, c.application);
  sc_core::sc_semaphore& in = *hierarchical_sem_map.at(c.in_key);
  std::vector<std::size_t> sends_before_release;
  // The hierarchical task: one release every 10 ms, 4 x group of them, then one too many.
  sc_core::sc_spawn([&] {
    // 4 * group + 1 releases, one every 10 ms; for MainIn that is 41 releases with sends at 10, 20
    // ... 400 ms.
    for (int k = 0; k <= 4 * c.group; k++) {
      sc_core::wait(sc_time(10, SC_MS));
      sends_before_release.push_back(tb.sends.size());
      in.post();
    }
  });
  sc_core::sc_spawn([&] { c.body(tb); });
  sc_core::sc_start(sc_time(2, SC_SEC));

  ASSERT_EQ(tb.sends.size(), static_cast<std::size_t>(4 * c.group));
  for (int k = 0; k < 4 * c.group; k++) {
    SCOPED_TRACE("send " + std::to_string(k));
    // Send k happens only after release k: exactly k sends are recorded when it is posted.
    EXPECT_EQ(sends_before_release[k], static_cast<std::size_t>(k));
    EXPECT_EQ(tb.sends[k].time, sc_time(10.0 * (k + 1), SC_MS));
    // Word numbering restarts with each group: for group 10, send 13 carries transaction 3, so
    // word 0 is 3 << 16 = 196608.
    EXPECT_EQ(tb.sends[k].words[0], (k % c.group) << 16);
    EXPECT_EQ(tb.sends[k].words[15], ((k % c.group) << 16) | 15);
  }
  EXPECT_EQ(in.get_value(), 1);  // the last release finds nobody waiting
  EXPECT_EQ(tb.transaction_id, 4 * c.group);
  EXPECT_EQ(count_of(log.text(), " : END_END NAME "), 1);
}

TEST_P(PipelineSourceBody, WithoutReleaseStaysBlockedBeforeItsFirstSend) {
  const PipelineSourceCase& c = GetParam();
  SimulationLog log;
  FakeSource tb(c.name, c.application);
  sc_core::sc_spawn([&] { c.body(tb); });
  sc_core::sc_start(sc_time(1, SC_SEC));
  EXPECT_TRUE(tb.sends.empty());
  // Word 1 of transaction 0 is (0 << 16) | 1 = 1, while word 16, past the 16 written, still holds
  // the guard.
  EXPECT_EQ(tb.words[1], 1);  // words of transaction 0 already written
  EXPECT_EQ(tb.words[16], FakeSource::GUARD);
  // The log must hold exactly the first wait line, nothing more.
  EXPECT_EQ(log.text(), std::string(c.first_wait_line) + "\n");
}

// Main groups hold 10 transactions and follow groups 7; the log formats of their first wait lines
// differ.
INSTANTIATE_TEST_SUITE_P(
    ExampleDesign, PipelineSourceBody,
    testing::Values(PipelineSourceCase{"MainIn", TB_Main_Task_IN, "QLM_mainS__Main_Task_IN", "QLM_mainS/App0_20",
                                       "App0MAIN_TASKIN", 10, "0 s : WAIT APP NAME MAIN TASK : QLM_mainS/App0_20"},
                    PipelineSourceCase{"FollowIn", TB_Follow_Task_IN, "QLM_followS__Follow_Task_IN",
                                       "QLM_followS/App0_10", "App0FOLLOW_TASKIN", 7,
                                       "(0)WAIT APP NAME FOLLOW : QLM_followS/App0_10"}),
    [](const testing::TestParamInfo<PipelineSourceCase>& info) { return std::string(info.param.label); });

TEST(SinkTimeLimit, IsOneMicrosecondBeforeTheRunLengthAndNeverBeforeZero) {
  const sc_time saved = Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME;
  // The limit is the run length minus 1 us, clamped at zero: 4.1 s gives 4099999 us, and 1 us, 0.5
  // us and 0 all give zero.
  const std::vector<std::pair<sc_time, sc_time>> cases = {
      {sc_time(4.1, SC_SEC), sc_time(4099999, SC_US)}, {sc_time(6.1, SC_SEC), sc_time(6099999, SC_US)},
      {sc_time(1, SC_US), sc_core::SC_ZERO_TIME},      {sc_time(0.5, SC_US), sc_core::SC_ZERO_TIME},
      {sc_core::SC_ZERO_TIME, sc_core::SC_ZERO_TIME},
  };
  for (const auto& c : cases) {
    // MAXIMUM_SIMULATION_TIME is shared static state; EXPECT does not leave the loop early, so the
    // saved value is always restored below.
    Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME = c.first;
    EXPECT_EQ(sink_time_limit(), c.second) << c.first;
  }
  Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME = saved;
}
