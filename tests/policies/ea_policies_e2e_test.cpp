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

#include "example_testbenches.h"
#include "generic_algorithms.h"
#include "monitoring.h"
#include "simulation_top.h"
#include "user_scheduling.h"

using namespace sc_core;

namespace {

struct Policy {
  const char* name;
  Scheduling_function handler;
};

const Policy POLICIES[] = {
    {"Static", waiting_queue_handler_Static},     {"Smart_Static", waiting_queue_handler_Smart_Static},
    {"EA1_all", waiting_queue_handler_EA1_all},   {"EA1_free", waiting_queue_handler_EA1_free},
    {"EA2_c", waiting_queue_handler_EA2_c},       {"EA2_cn", waiting_queue_handler_EA2_cn},
    {"EA2_cr", waiting_queue_handler_EA2_cr},     {"EA2_crn", waiting_queue_handler_EA2_crn},
    {"EA3", waiting_queue_handler_EA3},           {"TA1", waiting_queue_handler_TA1},
    {"EA3c", waiting_queue_handler_EA3c},         {"EA3dead", waiting_queue_handler_EA3dead},
    {"EA3dead3", waiting_queue_handler_EA3dead3}, {"EA3dead2", waiting_queue_handler_EA3dead2},
};

void PrintTo(const Policy& policy, std::ostream* out) { *out << policy.name; }

// Two hardware zones and a core; A and B each have a hardware and a software implementation.
const char* const RZ_FILE =
    "FPGA e2e_device\nSlice: 13300\nend\n"
    "Task E2E__A.HW\nSlice: 500\nend\n"
    "Task E2E__B.HW\nSlice: 500\nend\n"
    "RZ RZ0\nSlice: 800\nend\n"
    "Task E2E__A.HW\nCompressedTime = 200000\nPreloadTime = 100000\nContextSwitchTime = 20000\n"
    "Task E2E__B.HW\nCompressedTime = 200000\nPreloadTime = 100000\nContextSwitchTime = 20000\n"
    "end\n"
    "RZ RZ1\nSlice: 800\nend\n"
    "Task E2E__B.HW\nCompressedTime = 200000\nPreloadTime = 100000\nContextSwitchTime = 20000\n"
    "end\n"
    "Processor Core_0\nCpuId = 0\nContextSwitchTime = 10000\n"
    "Task E2E__A.SW\nBinaryLoadingTime = 200000\n"
    "Task E2E__B.SW\nBinaryLoadingTime = 200000\n"
    "end\n";

ImplementationSpec implementation(const std::string& name, PEImplementation kind, double wcet_us,
                                  const std::string& netlist) {
  ImplementationSpec s;
  s.name = name;
  s.kind = kind;
  s.body = task_body<1, 1>(random_bcet_wcet_sw<1, 1>);
  s.algorithm_name = "random_bcet_wcet_sw";
  s.wcet = sc_time(wcet_us, SC_US);
  s.bcet = sc_time(wcet_us / 2, SC_US);
  if (kind == Hardware) {
    s.netlist = netlist;
    s.p_idle = 10.0;
    s.p_run = 50.0;
  }
  return s;
}

TaskSpec task(const std::string& name, const std::string& netlist) {
  TaskSpec t;
  t.name = name;
  t.priority = 1;
  t.deadline = sc_time(10, SC_MS);
  t.implementations = {implementation("HW", Hardware, 100, netlist), implementation("SW", Software, 400, "")};
  return t;
}

ConnectionSpec connection(const std::string& name, const std::string& from, const std::string& to) {
  ConnectionSpec c;
  c.name = name;
  c.from = from;
  c.to = to;
  return c;
}

// Source -> A -> B -> sink; the source sends four packets 50 ms apart.
DesignDescription small_design(Scheduling_function policy) {
  ApplicationSpec app;
  app.name = "E2E/App0_0";
  app.prefix = "E2E__";
  app.source_name = "E2E_source";
  app.source_body = TBout2;
  app.source_period = sc_time(50, SC_MS);
  app.sink_name = "E2E_sink";
  app.sink_body = TB_Intermediate_OUT;
  app.tasks = {task("A", "nA"), task("B", "nB")};
  app.connections = {connection("in", TESTBENCH, "A"), connection("ab", "A", "B"), connection("out", "B", TESTBENCH)};
  DesignDescription design;
  design.scheduling_function = policy;
  design.applications = {app};
  design.scheduler_execution_time = SC_ZERO_TIME;
  return design;
}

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
  return run_simulation_top(3, argv, small_design(observing_policy));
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
  std::ofstream(rz_path) << RZ_FILE;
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

INSTANTIATE_TEST_SUITE_P(EveryPolicy, PolicyRun, ::testing::ValuesIn(POLICIES),
                         [](const ::testing::TestParamInfo<Policy>& info) { return std::string(info.param.name); });
