// Requests queued at once, their owners recorded only as tasks are configured
// (ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST false): the source asks for the
// first task again while that task, done, is being saved out of the only core
// for the second one. The request must outlive the save, and the application
// must get every packet through, under every policy, with the scheduler
// taking no time and taking 20 us. One simulation per process.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "counted_testbenches.h"
#include "design_run.h"
#include "every_policy.h"
#include "generic_algorithms.h"
#include "reconfiguration_manager_base.h"
#include "simulation_top.h"
#include "user_scheduling.h"
#include "utils.h"
#include "vcd_reader.h"

using namespace sc_core;
using e2e::Policy;

namespace {

sc_time us(double value) { return sc_time(value, SC_US); }

const int PACKETS = 4;

// A and B share one core; every load restores a context and every eviction
// saves one (50 us), so A is saved for 50 us after each of its ends.
const char* const RZ_FILE =
    "FPGA saved_device\nSlice: 4000\nend\n"
    "Processor Core_0\nCpuId = 0\nContextSwitchTime = 50000\n"
    "Task SAVED__A.SW\nBinaryLoadingTime = 100000\nTask SAVED__B.SW\nBinaryLoadingTime = 100000\nend\n";

TaskSpec task(const std::string& name) {
  ImplementationSpec s;
  s.name = "SW";
  s.kind = Software;
  s.body = task_body<1, 1>(random_bcet_wcet_sw<1, 1>);
  s.algorithm_name = "random_bcet_wcet_sw";
  s.wcet = us(100);
  s.bcet = us(100);
  TaskSpec t;
  t.name = name;
  t.deadline = us(10000);
  t.implementations = {s};
  return t;
}

// The source's next packet is due while A, just ended, is being saved.
DesignDescription saved_design(Scheduling_function policy, sc_time scheduler_time) {
  ApplicationSpec a;
  a.name = "SAVED/App0_0";
  a.prefix = "SAVED__";
  a.source_name = "source";
  a.source_body = counted_source<PACKETS>;
  a.source_period = us(270) + 2.0 * scheduler_time;
  a.sink_name = "sink";
  a.sink_body = counted_sink<PACKETS>;
  a.tasks = {task("A"), task("B")};
  a.connections = {connection("in", TESTBENCH, "A"), connection("ab", "A", "B"), connection("out", "B", TESTBENCH)};
  DesignDescription d;
  d.scheduling_function = policy;
  d.applications = {a};
  d.scheduler_execution_time = scheduler_time;
  return d;
}

class RequestsQueuedAtOnce : public ::testing::TestWithParam<std::tuple<Policy, int>> {};

}  // namespace

TEST_P(RequestsQueuedAtOnce, RequestForATaskBeingSavedIsServedAndTheApplicationFinishes) {
  SKIP_UNLESS_FIRST_SIMULATION();
  const Policy policy = std::get<0>(GetParam());
  const sc_time scheduler_time = us(std::get<1>(GetParam()));
  Reconfiguration_manager_base::ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST = false;
  Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME = sc_time(20, SC_MS);
  // The manager logs the requests it queues only when verbose.
  Utils::VERBOSE_MODE = true;
  const DesignRun run = run_design_in_scratch("saved", std::string(policy.name) + "_" +
                                              std::to_string(std::get<1>(GetParam())),
                                              saved_design(policy.handler, scheduler_time), RZ_FILE);
  const std::string log = run.log();

  // The case in point: a request for A queued while A's context was being saved.
  const auto texts = read_vcd_texts(run.stem + ".vcd", {"Reconfiguration_manager.SAVED__A_status"});
  ASSERT_EQ(texts.count("Reconfiguration_manager.SAVED__A_status"), 1u);
  const std::vector<VcdChange>& a_status = texts.at("Reconfiguration_manager.SAVED__A_status");
  const std::regex push(R"(^(.+): Reconfiguration_manager: pushing element 0 \(SAVED__A\) into queue\..*$)");
  int while_saved = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, push)) continue;
    const long long at = picoseconds(m[1]);
    std::string text;
    for (const VcdChange& change : a_status)
      if (static_cast<long long>(change.time_ps) <= at) text = change.text;
    if (text.rfind("Ctxt SV ", 0) == 0) while_saved++;
  }
  EXPECT_GT(while_saved, 0) << "the design no longer requests A while it is saved";

  EXPECT_NE(log.find("All transactions received by SAVED__sink"), std::string::npos) << "the application did not finish";
  EXPECT_NE(log.find("Simulation successful"), std::string::npos);
  EXPECT_EQ(run.status, 0);
  run.remove();
}

INSTANTIATE_TEST_SUITE_P(EveryPolicy, RequestsQueuedAtOnce,
                         ::testing::Combine(::testing::ValuesIn(e2e::POLICIES), ::testing::Values(0, 20)),
                         [](const ::testing::TestParamInfo<std::tuple<Policy, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_scheduler_" +
                                  std::to_string(std::get<1>(info.param)) + "us";
                         });
