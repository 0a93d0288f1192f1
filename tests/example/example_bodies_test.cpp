// Task bodies of the example design, run on a fake module.

#include "example_bodies.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <systemc>
#include <vector>

#include "fake_task.h"
#include "user_parameters.h"

using sc_core::SC_MS;
using sc_core::sc_time;
using sc_core::SC_US;
using sc_core::SC_ZERO_TIME;

namespace {

// Runs the example design's dispatch, retach, Main_Task and Follow_Task bodies against a FakeTask
// inside a SystemC simulation; count_of counts non-overlapping occurrences of a piece in log text.
// Each test fills the fake's inputs in its before_receive hook and snapshots outputs and addresses
// in its on_send hook. It then spawns the body as a SystemC process and runs the simulation for a
// bounded time. Assertions compare the snapshots with values traced from the inputs and check the
// fake's recorded call order, call times and log text. The hierarchical tests also take semaphores
// from hierarchical_sem_map and act as the sub-application that answers each IN with an OUT.
int count_of(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + piece.size())) n++;
  return n;
}

}  // namespace

// Four activations give i = 0 to 3, and bit 16 of each word is the low bit of i, so it is clear
// for activations 0 and 2 only.
TEST(DispatchBody, CopiesToFollowOutputOnlyWhenBit16IsClearAndAlwaysSendsFollowFirst) {
  FakeTask<1, 2> t("QLM__Thread_dispatch", {"EG1_to_MBH1"}, {"D_MT", "D_FT1"});
  t.activations_before_kill = 4;
  // Activation k carries i = k in the high half of word 0.
  t.before_receive = [&](int k) {
    // For example, k = 3 and w = 5 give 3·65536 + 105 = 196713, whose bit 16 is set.
    for (int w = 0; w < 16; w++) t.in[0][w] = (k << 16) | (100 + w);
    t.address_in[0] = 1000 + k;
    t.deliver(0);
  };
  struct Seen {
    std::array<int, 16> out0, out1;
    unsigned long long address0, address1;
  };
  std::vector<Seen> at_main_send;
  // Only the send of output 0 (D_MT) is captured. D_FT1 is sent first, so both outputs are final
  // for the activation at that point.
  t.on_send = [&](int o) {
    if (o != 0) return;
    Seen s;
    for (int w = 0; w < 16; w++) {
      s.out0[w] = t.out[0][w];
      s.out1[w] = t.out[1][w];
    }
    s.address0 = t.address_out[0];
    s.address1 = t.address_out[1];
    at_main_send.push_back(s);
  };
  sc_core::sc_spawn([&] { dispatch<1, 2>(t); });
  sc_core::sc_start(sc_time(1, SC_MS));

  ASSERT_EQ(at_main_send.size(), 4u);
  // The follow output holds the data of the last activation whose bit 16 was clear.
  const int follow_source[4] = {0, 0, 2, 2};
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE("activation " + std::to_string(k));
    for (int w = 0; w < 16; w++) {
      EXPECT_EQ(at_main_send[k].out0[w], (k << 16) | (100 + w));
      EXPECT_EQ(at_main_send[k].out1[w], (follow_source[k] << 16) | (100 + w));
    }
    EXPECT_EQ(at_main_send[k].address0, 1000u + k);
    EXPECT_EQ(at_main_send[k].address1, 1000u + follow_source[k]);
  }
  std::vector<std::string> sends = t.calls_named("send(");
  // Each of the four activations sends both outputs, giving 8 sends.
  ASSERT_EQ(sends.size(), 8u);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(sends[2 * k], "send(D_FT1)");
    EXPECT_EQ(sends[2 * k + 1], "send(D_MT)");
  }
  std::string log = t.log_text();
  // Every activation logs its i at 0 s, because the zero WCET never advances simulated time.
  for (int k = 0; k < 4; k++)
    EXPECT_NE(log.find("0 s: QLM__Thread_dispatch DATA : " + std::to_string(k) + "\n"), std::string::npos) << log;
  // A zero WCET advances no time.
  EXPECT_EQ(t.time_of("send(D_MT)", 3), SC_ZERO_TIME);
}

TEST(DispatchBody, ShortInputIsNotReadBeyondItsLength) {
  FakeTask<1, 2> t("QLM__Thread_dispatch", {"EG1_to_MBH1"}, {"D_MT", "D_FT1"});
  t.in_length[0] = 8;  // two words
  for (int w = 0; w < 16; w++) {
    t.in[0][w] = 7 + w;
    // Presetting -1 makes the expected zeros in words 2 to 15 show that the body wrote them rather
    // than copying the input's 7 + w.
    t.out[0][w] = -1;
    t.out[1][w] = -1;
  }
  t.deliver(0);
  sc_core::sc_spawn([&] { dispatch<1, 2>(t); });
  sc_core::sc_start(sc_time(1, SC_MS));
  for (int o = 0; o < 2; o++) {
    EXPECT_EQ(t.out[o][0], 7);
    EXPECT_EQ(t.out[o][1], 8);
    for (int w = 2; w < 16; w++) EXPECT_EQ(t.out[o][w], 0) << "output " << o << " word " << w;
  }
}

TEST(RetachBody, WaitsForBothInputsComputesByModeAndForwardsOnlyTheMainInput) {
  FakeTask<2, 1> t("QLM__IMG_write", {"MT_W", "FT1_W"}, {"LAST"});
  t.wcet = sc_time(15, SC_MS);
  t.bcet = sc_time(7.5, SC_MS);
  const std::vector<int> modes = {0, 1, 7, 2, 2, 2, 2, 2, 2, 2};
  t.activations_before_kill = static_cast<int>(modes.size());
  std::vector<sc_time> receive_started;
  t.before_receive = [&](int k) {
    // The guard records each activation only once and ignores indices past the mode list, so a
    // repeated or extra call delivers nothing.
    if (k >= static_cast<int>(modes.size()) || receive_started.size() > static_cast<std::size_t>(k)) return;
    receive_started.push_back(sc_core::sc_time_stamp());
    tasks_execution_time = modes[k];
    for (int w = 0; w < 16; w++) {
      t.in[0][w] = 0xA000 + w + k;
      t.in[1][w] = 0xB000 + w;
    }
    t.address_in[0] = 50 + k;
    t.address_in[1] = 99;
    t.deliver(0);
    // The second input comes 3 ms later.
    sc_core::sc_spawn([&t] {
      sc_core::wait(sc_time(3, SC_MS));
      t.deliver(1);
    });
  };
  std::vector<std::array<int, 16>> forwarded;
  std::vector<unsigned long long> forwarded_address;
  t.on_send = [&](int) {
    std::array<int, 16> words;
    for (int w = 0; w < 16; w++) words[w] = t.out[0][w];
    forwarded.push_back(words);
    forwarded_address.push_back(t.address_out[0]);
  };
  sc_core::sc_spawn([&] { retach<2, 1>(t); });
  sc_core::sc_start(sc_time(1, sc_core::SC_SEC));

  ASSERT_EQ(receive_started.size(), modes.size());
  ASSERT_EQ(forwarded.size(), modes.size());
  for (std::size_t k = 0; k < modes.size(); k++) {
    SCOPED_TRACE("activation " + std::to_string(k) + ", mode " + std::to_string(modes[k]));
    sc_time work_start = t.time_of("set_algorithm_running", static_cast<int>(k));
    sc_time work_end = t.time_of("start_new_transaction_sequence", static_cast<int>(k));
    // Work starts exactly when the late second input arrives.
    EXPECT_EQ(work_start, receive_started[k] + sc_time(3, SC_MS));
    sc_time e = work_end - work_start;
    if (modes[k] == 0) EXPECT_EQ(e, sc_time(15, SC_MS));
    if (modes[k] == 1 || modes[k] == 7) EXPECT_EQ(e, sc_time(7.5, SC_MS));
    if (modes[k] == 2) {
      EXPECT_GE(e, sc_time(7.5, SC_MS));
      EXPECT_LE(e, sc_time(15, SC_MS));
      // Mode 2 must land on a 75 µs grid above the BCET; for example, 15 ms − 7.5 ms spans 100
      // steps.
      EXPECT_EQ((e - sc_time(7.5, SC_MS)).value() % sc_time(75, SC_US).value(), 0u);
    }
    // Only input 0 (0xA000 + w + k) reaches the output, never input 1's 0xB000 words, and its
    // address 50 + k goes with it.
    for (int w = 0; w < 16; w++) EXPECT_EQ(forwarded[k][w], 0xA000 + w + static_cast<int>(k));
    EXPECT_EQ(forwarded_address[k], 50u + k);
  }
  EXPECT_EQ(t.calls_named("b_data_received")[0], "b_data_received(MT_W)");
  EXPECT_EQ(t.calls_named("b_data_received")[1], "b_data_received(FT1_W)");
  std::vector<std::string> releases = t.calls_named("release_input_socket");
  EXPECT_EQ(releases[0], "release_input_socket(MT_W)");
  EXPECT_EQ(releases[1], "release_input_socket(FT1_W)");
  std::string log = t.log_text();
  // The first activation receives at 0 s and waits 3 ms for the second input, so its mode-0 line
  // is logged at 3 ms.
  EXPECT_NE(log.find("3 ms: QLM__IMG_write Execution times : 15 ms : \n"), std::string::npos) << log;
  EXPECT_NE(log.find(": QLM__IMG_write Execution times : 7.5 ms : \n"), std::string::npos) << log;
  std::size_t main_release = log.find("QLM__IMG_write Release Main Task comm\n");
  std::size_t follow_release = log.find("QLM__IMG_write Release FollowTask comm\n");
  ASSERT_NE(main_release, std::string::npos);
  ASSERT_NE(follow_release, std::string::npos);
  // The main input's communication must be released before the follow input's.
  EXPECT_LT(main_release, follow_release);
  EXPECT_EQ(count_of(log, " Update user algorithm event received\n"), static_cast<int>(modes.size()));
}

// rounds is the number of IN/OUT hand-shakes the body makes per activation; loop_lines tells
// whether the body writes its per-loop log lines.
struct HierarchicalCase {
  const char* name;
  void (*body)(User_algorithm_interface<1, 1>&);
  const char* in_key;
  const char* out_key;
  int rounds;
  bool loop_lines;
};

// Lets gtest print a case by its task name instead of raw bytes.
void PrintTo(const HierarchicalCase& c, std::ostream* os) { *os << c.name; }

class HierarchicalBody : public testing::TestWithParam<HierarchicalCase> {};

TEST_P(HierarchicalBody, HandsShakeAFixedNumberOfTimesPerActivation) {
  const HierarchicalCase& c = GetParam();
  FakeTask<1, 1> t(c.name, {"in"}, {"out"});
  t.activations_before_kill = 2;
  t.before_receive = [&](int k) {
    for (int w = 0; w < 16; w++) t.in[0][w] = 300 * (k + 1) + w;
    t.deliver(0);
  };
  sc_core::sc_semaphore& in = *hierarchical_sem_map.at(c.in_key);
  sc_core::sc_semaphore& out = *hierarchical_sem_map.at(c.out_key);
  int released = 0;
  // The sub-application: every IN it takes is answered with one OUT 1 ms later.
  sc_core::sc_spawn([&] {
    for (;;) {
      in.wait();
      released++;
      sc_core::wait(sc_time(1, SC_MS));
      out.post();
    }
  });
  std::vector<int> sent_first_word;
  t.on_send = [&](int) { sent_first_word.push_back(t.out[0][0]); };
  sc_core::sc_spawn([&] { c.body(t); });
  sc_core::sc_start(sc_time(1, sc_core::SC_SEC));

  // Two activations of rounds hand-shakes each give 20 releases for Main and 14 for Follow. Each
  // hand-shake takes 1 ms, so the second activation ends at 20 ms or 14 ms.
  EXPECT_EQ(released, 2 * c.rounds);
  EXPECT_EQ(t.activations, 2);
  // Each activation sends the first input word it received: 300 for activation 0 and 600 for
  // activation 1.
  EXPECT_EQ(sent_first_word, (std::vector<int>{300, 600}));
  // Both activations end after their hand-shakes, each taking 1 ms.
  EXPECT_EQ(t.time_of("end_of_algorithm", 1), sc_time(2 * c.rounds, SC_MS));
  // The last transfer is awaited before a new sequence starts.
  for (std::size_t k = 0; k + 1 < t.calls.size(); k++)
    if (t.calls[k + 1].what == "start_new_transaction_sequence") EXPECT_EQ(t.calls[k].what, "b_all_data_sent");

  std::string log = t.log_text();
  // rfind with position 0 matches only at the start, so the log must begin with the srand line.
  EXPECT_EQ(log.rfind("0 sinit srand\n", 0), 0u) << log;
  EXPECT_EQ(count_of(log, ":  BEGIN Hierarchical task notified from " + std::string(c.name) + "\n"), 2 * c.rounds);
  EXPECT_EQ(count_of(log, ":  END Hierarchical task released from " + std::string(c.name) + "\n"), 2 * c.rounds);
  // Only Main writes the loop lines, once per activation.
  int loop_lines = c.loop_lines ? 2 : 0;
  EXPECT_EQ(count_of(log, std::string(c.name) + " Beginning of loop\n"), loop_lines);
  EXPECT_EQ(count_of(log, std::string(c.name) + " Execution requested\n"), loop_lines);
  EXPECT_EQ(count_of(log, std::string(c.name) + " Update user algorithm event received\n"), loop_lines);
}

TEST_P(HierarchicalBody, StaysInItsFirstHandShakeWhileNothingPostsOut) {
  const HierarchicalCase& c = GetParam();
  FakeTask<1, 1> t(c.name, {"in"}, {"out"});
  t.deliver(0);
  sc_core::sc_spawn([&] { c.body(t); });
  sc_core::sc_start(sc_time(1, sc_core::SC_SEC));
  // Nothing takes or answers the IN post, so the body blocks in its first hand-shake with the
  // semaphore left at 1.
  EXPECT_EQ(hierarchical_sem_map.at(c.in_key)->get_value(), 1);
  EXPECT_EQ(t.activations, 0);
  std::string log = t.log_text();
  EXPECT_EQ(count_of(log, " BEGIN Hierarchical task notified from "), 1);
  EXPECT_EQ(count_of(log, " END Hierarchical task released from "), 0);
}

INSTANTIATE_TEST_SUITE_P(ExampleDesign, HierarchicalBody,
                         testing::Values(HierarchicalCase{"QLM__Main_Task", Main_Task<1, 1>, "App0MAIN_TASKIN",
                                                          "App0MAIN_TASKOUT", 10, true},
                                         HierarchicalCase{"QLM__Follow_Task1", Follow_Task<1, 1>, "App0FOLLOW_TASKIN",
                                                          "App0FOLLOW_TASKOUT", 7, false}),
                         [](const testing::TestParamInfo<HierarchicalCase>& info) {
                           // The test name comes from rounds, where 10 marks the Main case.
                           return std::string(info.param.rounds == 10 ? "Main" : "Follow");
                         });
