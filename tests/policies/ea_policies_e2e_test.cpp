// A small design run from its command line to its reports with each
// scheduling policy installed in turn. The kernel elaborates once per
// process, so each policy needs a process of its own, as ctest gives every
// test; a second run in one process is skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "e2e_design.h"
#include "monitoring.h"

using namespace sc_core;

namespace {

using e2e::Policy;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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

// The program's command line: tarvel <RZ file> <policy name>.
int run_design(const Policy& policy, const std::string& rz_path) {
  std::string program = "tarvel", rz = rz_path, name = policy.name;
  char* argv[] = {&program[0], &rz[0], &name[0], nullptr};
  g_policy = policy.handler;
  return run_simulation_top(3, argv, e2e::design(observing_policy));
}

class PolicyRun : public ::testing::TestWithParam<Policy> {};

}  // namespace

TEST_P(PolicyRun, EndsWithAVerdictAndItsReports) {
  static bool kernel_used = false;
  if (kernel_used) GTEST_SKIP() << "one simulation per process: run each policy on its own (ctest does)";
  kernel_used = true;
  const Policy policy = GetParam();
  // The top writes under ../../solutions and result.txt in the working directory.
  const std::string root = ::testing::TempDir() + "tarvel_e2e_" + policy.name + "_" + std::to_string(::getpid());
  const std::string work = root + "/run/dir";
  ASSERT_EQ(std::system(("mkdir -p " + work + " " + root + "/solutions").c_str()), 0);
  const std::string rz_path = root + "/design-rz.txt";
  std::ofstream(rz_path) << e2e::RZ_FILE;
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(work.c_str()), 0);

  const int status = run_design(policy, rz_path);
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(status, 0);
  // The top's one monitor took number 0 and named its thread after it.
  EXPECT_EQ(g_monitor_thread, "sc_thread_process");
  EXPECT_EQ(Monitoring::thread_number, 1);
  const std::string log = read_file(root + "/solutions/solution_" + policy.name + ".log");
  EXPECT_NE(log.find("Simulation successful"), std::string::npos);
  EXPECT_NE(log.find("CONGRATULATIONS: Simulation ended successfully"), std::string::npos);
  // Both tasks went through the policy's mapping.
  EXPECT_NE(log.find("  Task: E2E__A"), std::string::npos);
  EXPECT_NE(log.find("  Task: E2E__B"), std::string::npos);
  EXPECT_FALSE(read_file(root + "/solutions/solution_" + std::string(policy.name) + ".csv").empty());
  EXPECT_FALSE(read_file(work + "/result.txt").empty());
  std::system(("rm -rf " + root).c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryPolicy, PolicyRun, ::testing::ValuesIn(e2e::POLICIES),
                         [](const ::testing::TestParamInfo<Policy>& info) { return std::string(info.param.name); });
