// The README's task body with preemption points, as a user copies it: two
// applications, each a source, that body and a sink, the two tasks sharing one
// core. The body must pass its three points in every activation; at a point
// its task's own request goes behind the other task's, which takes the core.
// The log must read as the README's legend says: a task's own id owns the
// request it queues at a preemption point, the source of application i owns
// -1-i.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <regex>
#include <sstream>
#include <string>

#include "counted_testbenches.h"
#include "design_run.h"
#include "simulation_top.h"
#include "user_scheduling.h"
#include "utils.h"

#include "readme_preemption_body.h"

using namespace sc_core;

namespace {

const int PACKETS = 2;
const int POINTS = 3;  // the README body's count

ApplicationSpec application(int i) {
  const std::string n = std::to_string(i);
  return counted_one_task_application<PACKETS>("RDM/App0_" + n, "RDM" + n + "__", "sliced",
                                               task_body<1, 1>(sliced_body<1, 1>), "sliced_body");
}

const char* const RZ_FILE =
    "FPGA readme_device\nSlice: 1000\nend\n"
    "Processor Core_0\nCpuId = 0\nContextSwitchTime = 1000\n"
    "Task RDM0__sliced.SW\nBinaryLoadingTime = 10000\nTask RDM1__sliced.SW\nBinaryLoadingTime = 10000\nend\n";

}  // namespace

TEST(ReadmePreemptionBody, PassesItsPointsInEveryActivationAndTheLogReadsAsTheLegendSays) {
  Utils::VERBOSE_MODE = true;
  DesignDescription d;
  d.scheduling_function = waiting_queue_handler_Static;
  d.applications = {application(0), application(1)};
  const DesignRun run = run_design_in_scratch("readme_body", "body", d, RZ_FILE);
  ASSERT_EQ(run.status, 0) << run.log();
  const std::string log = run.log();

  // Per task, in log order: P for a preemption point, E for an end of computation.
  const std::regex point(R"(^.*: Reconfiguration_manager preemption point reached for task (\d+) \((\S+)\)$)");
  const std::regex end(R"(^.*: (\S+) sending a request to the manager using the uplink \(end computation\)$)");
  const std::regex queue(R"(^.*: Waiting queue size: \d+(.*)$)");
  std::map<std::string, std::string> sequence;
  std::map<std::string, std::string> ids;
  std::map<std::string, std::set<std::string>> owners;  // per task, as the queue lines show them
  std::istringstream lines(log);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, point)) {
      sequence[m[2]] += "P";
      ids[m[2]] = m[1];
    } else if (std::regex_match(line, m, end)) {
      sequence[m[1]] += "E";
    } else if (std::regex_match(line, m, queue)) {
      const std::string entries = m[1];
      const std::regex entry(R"( - (\S+) \((-?\d+), )");
      for (std::sregex_iterator e(entries.begin(), entries.end(), entry), stop; e != stop; ++e)
        owners[(*e)[1]].insert((*e)[2]);
    }
  }
  const std::string one_activation = std::string(POINTS, 'P') + "E";
  for (const std::string task : {"RDM0__sliced", "RDM1__sliced"}) {
    SCOPED_TRACE(task);
    EXPECT_EQ(sequence[task], one_activation + one_activation);
  }
  // Task ids in creation order; a request queued at a preemption point is
  // owned by the task itself, a source's by the complement of its application.
  EXPECT_EQ(ids["RDM0__sliced"], "0");
  EXPECT_EQ(ids["RDM1__sliced"], "1");
  EXPECT_EQ(owners["RDM0__sliced"], (std::set<std::string>{"-1", "0"}));
  EXPECT_EQ(owners["RDM1__sliced"], (std::set<std::string>{"-2", "1"}));
  // At its first point the first task queues its own request behind the
  // second task's first request, and is saved out of the core for it.
  const std::size_t first_point = log.find("preemption point reached for task 0 (RDM0__sliced)");
  ASSERT_NE(first_point, std::string::npos);
  EXPECT_NE(log.find("Waiting queue size: 2 - RDM1__sliced (-2, 10 ms) - RDM0__sliced (0, 10 ms)\n", first_point),
            std::string::npos);
  for (const std::string task : {"RDM0__sliced", "RDM1__sliced"})
    EXPECT_NE(log.find("\t" + task + ": PREEMPTED_INACTIVE\n"), std::string::npos) << task;
  run.remove();
}
