// Smart_Static installed in the real manager, with fake task modules and a
// fake source testbench on the manager link.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_module.h"
#include "user_scheduling.h"

using namespace sc_core;
using fake::Bench;
using fake::ready_word;

namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// A (fed by the testbench) runs on RZ0 or Core_0, B (fed by A) on RZ0 or RZ1.
// A is placed and configured, ends, asks for B, which goes to the zone that
// holds its netlist rather than evicting A; A's next request reruns it in place.
TEST(SmartStaticWithManager, PlacesConfiguresAndReruns) {
  const std::string log_path = ::testing::TempDir() + "smart_static_manager.log";
  Bench bench;
  bench.log.close();
  bench.log.open(log_path);

  fake::FakeModule& a = bench.add_module("A");
  a.add_implementation("hw", Hardware, "nA");
  a.add_implementation("sw", Software, "");
  a.preceding = {-1};
  a.following = {1};
  fake::FakeModule& b = bench.add_module("B");
  b.add_implementation("hw", Hardware, "nB");
  b.preceding = {0};
  b.following = {-1};
  RZ* rz0 = bench.add_zone("RZ0", Hardware,
                           {TaskImplementation("app__A.hw", 1000, 0, 0), TaskImplementation("app__B.hw", 1000, 0, 0)});
  RZ* rz1 = bench.add_zone("RZ1", Hardware, {TaskImplementation("app__B.hw", 1000, 0, 0)});
  bench.add_zone("Core_0", Software, {TaskImplementation("app__A.sw", 1000, 0, 0)});
  fake::policy_script = waiting_queue_handler_Smart_Static;
  bench.build();
  Reconfiguration_manager& manager = *bench.manager;

  std::vector<int> testbench_words_after_first, a_words_after_b;
  Task_state a_after_configuration = INACTIVE, a_after_end = INACTIVE, a_after_rerun = INACTIVE;
  Task_state b_after_configuration = INACTIVE;

  fake::run(
      [&] {
        bench.testbench->request_first_task(0);
        wait(10, SC_US);
        testbench_words_after_first = bench.testbench->words();
        a_after_configuration = manager.Scheduler_get_task_state(0);

        a.uplink(3, RUNNING);
        wait(5, SC_US);
        a.uplink(1, 0);
        a_after_end = manager.Scheduler_get_task_state(0);
        a.uplink(2, 1);
        wait(10, SC_US);
        a_words_after_b = a.words();
        b_after_configuration = manager.Scheduler_get_task_state(1);

        bench.testbench->request_first_task(0);
        wait(10, SC_US);
        a_after_rerun = manager.Scheduler_get_task_state(0);
      },
      sc_time(100, SC_US));

  // A: configured once on RZ0 with its hardware implementation, then rerun.
  EXPECT_EQ(testbench_words_after_first, std::vector<int>{ready_word(0)});
  EXPECT_EQ(a_after_configuration, IDLE);
  EXPECT_EQ(a_after_end, MAPPED);
  EXPECT_EQ(a_after_rerun, IDLE);
  EXPECT_EQ(a.implementations_set, std::vector<std::string>{"hw"});
  EXPECT_EQ(a.starts.size(), 2u);
  EXPECT_EQ(bench.testbench->words(), (std::vector<int>{ready_word(0), ready_word(0)}));
  EXPECT_EQ(manager.Scheduler_get_current_module_ID(rz0), 0);

  // B: on RZ1, and A (its requester) is told.
  EXPECT_EQ(b_after_configuration, IDLE);
  EXPECT_EQ(b.implementations_set, std::vector<std::string>{"hw"});
  EXPECT_EQ(manager.Scheduler_get_current_module_ID(rz1), 1);
  EXPECT_EQ(a_words_after_b, std::vector<int>{ready_word(1)});
  EXPECT_EQ(manager.Scheduler_get_waiting_queue_size(), 0);

  // Two placements explored; the rerun needed no mapping.
  bench.log.flush();
  const std::vector<std::string> log = lines_of(log_path);
  std::vector<std::string> explored;
  for (std::size_t i = 0; i + 1 < log.size(); i++) {
    if (log[i] == "Exploring... ") explored.push_back(log[i + 1]);
  }
  EXPECT_EQ(explored, (std::vector<std::string>{"  Task: app__A", "  Task: app__B"}));
  std::remove(log_path.c_str());
}
