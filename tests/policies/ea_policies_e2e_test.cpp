// A small design run from its command line to its reports with each
// scheduling policy installed in turn. The kernel elaborates once per
// process, so each policy needs a process of its own, as ctest gives every
// test; a second run in one process is skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "design_run.h"
#include "e2e_design.h"
#include "monitoring.h"

using namespace sc_core;

namespace {

using e2e::Policy;

// The policy under test, run by observing_policy, which also notes what it
// finds under the power monitor's thread name while the simulation runs.
Scheduling_function g_policy = nullptr;
std::string g_monitor_thread = "not looked for";

void observing_policy(Scheduler_interface& scheduler) {
  sc_object* thread = sc_find_object("monitoring_thread_0");
  sc_process_handle handle(thread);
  g_monitor_thread = !handle.valid() ? "absent" : handle.terminated() ? "terminated" : thread->kind();
  g_policy(scheduler);
}

class PolicyRun : public ::testing::TestWithParam<Policy> {};

}  // namespace

TEST_P(PolicyRun, EndsWithAVerdictAndItsReports) {
  SKIP_UNLESS_FIRST_SIMULATION();
  const Policy policy = GetParam();
  g_policy = policy.handler;
  const DesignRun run = run_design_in_scratch("e2e", policy.name, e2e::design(observing_policy), e2e::RZ_FILE);
  EXPECT_EQ(run.status, 0);
  // The top's one monitor took number 0 and named its thread after it.
  EXPECT_EQ(g_monitor_thread, "sc_thread_process");
  EXPECT_EQ(Monitoring::thread_number, 1);
  const std::string log = run.log();
  EXPECT_NE(log.find("Simulation successful"), std::string::npos);
  EXPECT_NE(log.find("CONGRATULATIONS: Simulation ended successfully"), std::string::npos);
  // Both tasks went through the policy's mapping.
  EXPECT_NE(log.find("  Task: E2E__A"), std::string::npos);
  EXPECT_NE(log.find("  Task: E2E__B"), std::string::npos);
  EXPECT_FALSE(run.csv().empty());
  EXPECT_FALSE(run.result().empty());
  // The blanking policies' texts share a line that ends with them: nothing
  // of another log line follows them there.
  std::istringstream lines(log);
  int blanking_lines = 0;
  const std::string blank = "WE CAN BLANK";
  for (std::string line; std::getline(lines, line);) {
    if (line.find(blank) != std::string::npos) {
      blanking_lines++;
      EXPECT_EQ(line.compare(0, 2, "> "), 0) << line;
      EXPECT_TRUE(line.size() >= blank.size() && line.compare(line.size() - blank.size(), blank.size(), blank) == 0)
          << line;
    }
  }
  const std::set<std::string> blanking = {"EA3c", "EA3dead", "EA3dead3", "EA3dead2"};
  EXPECT_EQ(blanking_lines > 0, blanking.count(policy.name) == 1) << blanking_lines;
  run.remove();
}

INSTANTIATE_TEST_SUITE_P(EveryPolicy, PolicyRun, ::testing::ValuesIn(e2e::POLICIES),
                         [](const ::testing::TestParamInfo<Policy>& info) { return std::string(info.param.name); });
