// A design whose tasks are requested again before their late activations
// have ended, run from its command line to its reports under a few policies.
// Every activation is checked against the deadline of the request that
// released it: the test rebuilds the activations from the log (the requests
// the manager queues with their deadlines, the ends of computation) and
// recomputes the QoS the run reports. One simulation per process, as ctest
// gives every test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "counted_testbenches.h"
#include "design_run.h"
#include "qos_reports.h"
#include "generic_algorithms.h"
#include "simulation_top.h"
#include "user_scheduling.h"
#include "utils.h"

using namespace sc_core;

namespace {

sc_time us(double value) { return sc_time(value, SC_US); }

const int TRANSACTIONS = 6;
const double PERIOD_US = 1000;
// The slow branch's execution time per activation: those over its deadline
// end after the next packet has requested it again.
const double SLOW_US[TRANSACTIONS] = {700, 1500, 600, 1400, 500, 800};

// Computes for the task's WCET, or for the slow branch's time of this activation.
template <int Ni, int No>
void timed(User_algorithm_interface<Ni, No>& m) {
  using namespace generic_algorithms_detail;
  static std::map<std::string, int> activations;
  while (true) {
    begin_activation(m);
    const std::string name = m.get_name();
    int& k = activations[name];
    const bool slow = name.find("slow") != std::string::npos;
    sc_core::wait(slow && k < TRANSACTIONS ? us(SLOW_US[k]) : m.get_WCET());
    k++;
    if (end_activation(m)) return;
  }
}

ImplementationSpec implementation(PEImplementation kind, TaskBody body, double wcet_us) {
  ImplementationSpec s;
  s.name = kind == Hardware ? "HW" : "SW";
  s.kind = kind;
  s.body = body;
  s.algorithm_name = "timed";
  s.wcet = us(wcet_us);
  s.bcet = us(wcet_us);
  if (kind == Hardware) {
    s.netlist = "slow";
    s.p_idle = 10.0;
    s.p_run = 20.0;
  }
  return s;
}

TaskSpec task(const std::string& name, TaskBody body, PEImplementation kind, double wcet_us, double deadline_us) {
  TaskSpec t;
  t.name = name;
  t.inputs = body.inputs;
  t.outputs = body.outputs;
  t.deadline = us(deadline_us);
  t.implementations = {implementation(kind, body, wcet_us)};
  return t;
}

// source -> split -> slow (hardware) and quick -> join -> sink. The join's
// two requests for one activation come up to 1.4 ms apart; its tight
// deadline makes them count as one activation or show that they do not.
DesignDescription late_design(Scheduling_function policy) {
  ApplicationSpec a;
  a.name = "LATE/App0_0";
  a.prefix = "LATE__";
  a.source_name = "source";
  a.source_body = counted_source<TRANSACTIONS>;
  a.source_period = us(PERIOD_US);
  a.sink_name = "sink";
  a.sink_body = counted_sink<TRANSACTIONS>;
  a.tasks = {task("split", task_body<1, 2>(timed<1, 2>), Software, 50, 10000),
             task("slow", task_body<1, 1>(timed<1, 1>), Hardware, 1000, 1200),
             task("quick", task_body<1, 1>(timed<1, 1>), Software, 100, 10000),
             task("join", task_body<2, 1>(timed<2, 1>), Software, 100, 300)};
  a.connections = {connection("in", TESTBENCH, "split"),    connection("to_slow", "split", "slow"),
                   connection("to_quick", "split", "quick"), connection("from_slow", "slow", "join"),
                   connection("from_quick", "quick", "join"), connection("out", "join", TESTBENCH)};
  DesignDescription d;
  d.scheduling_function = policy;
  d.applications = {a};
  d.global_offset = SC_ZERO_TIME;
  d.global_hyperperiod = us(2 * PERIOD_US);
  return d;
}

const char* const RZ_FILE =
    "FPGA late_device\nSlice: 4000\nend\n"
    "RZ RZ_slow\nSlice: 1000\nend\n"
    "Task LATE__slow.HW\nCompressedTime = 100000\nPreloadTime = 10000\nContextSwitchTime = 1000\nend\n"
    "Processor Core_0\nCpuId = 0\nContextSwitchTime = 1000\nTask LATE__split.SW\nBinaryLoadingTime = 20000\nend\n"
    "Processor Core_1\nCpuId = 1\nContextSwitchTime = 1000\nTask LATE__quick.SW\nBinaryLoadingTime = 20000\nend\n"
    "Processor Core_2\nCpuId = 2\nContextSwitchTime = 1000\nTask LATE__join.SW\nBinaryLoadingTime = 20000\nend\n";

struct Policy {
  const char* name;
  Scheduling_function handler;
};

// Each task has one place to run, so the policies map alike; these three
// differ in what they read of the deadlines and whether they blank zones.
const Policy POLICIES[] = {
    {"Static", waiting_queue_handler_Static},
    {"EA1_all", waiting_queue_handler_EA1_all},
    {"EA3dead", waiting_queue_handler_EA3dead},
};

void PrintTo(const Policy& policy, std::ostream* out) { *out << policy.name; }

struct Activation {
  std::string task;
  long long requested = 0, deadline = 0, ended = -1;
  bool requested_again_before_end = false;  // the task's next request was queued first
  long long next_deadline = -1;
};

// What the log says happened, activation by activation, and the QoS figures
// recomputed from it: a task's queued requests release its activations in
// order, each with the deadline printed at its request, and each end of
// computation closes the oldest open one.
struct Recomputed : RecomputedQoS {
  std::vector<Activation> activations;                // in order of their ends
};

Recomputed recompute(const std::string& log) {
  const std::regex request(R"(^(.+): Reconfiguration_manager: pushing element \d+ \((\S+)\) into queue\. Deadline (.+)$)");
  const std::regex end(R"(^(.+): (\S+) sending a request to the manager using the uplink \(end computation\)$)");
  const std::regex check(R"(^.+: Reconfiguration_manager: QoS check for application .+$)");
  const std::regex sink_end(R"(^All transactions received by .+$)");
  Recomputed r;
  std::map<std::string, std::vector<Activation>> open;
  QoSRecount recount(r);
  std::istringstream lines(log);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, request)) {
      std::vector<Activation>& queue = open[m[2]];
      Activation next{m[2], picoseconds(m[1]), picoseconds(m[3])};
      for (Activation& earlier : queue) {
        if (earlier.requested_again_before_end) continue;
        earlier.requested_again_before_end = true;
        earlier.next_deadline = next.deadline;
      }
      queue.push_back(next);
    } else if (std::regex_match(line, m, end)) {
      std::vector<Activation>& queue = open[m[2]];
      EXPECT_FALSE(queue.empty()) << "an end without a request: " << line;
      if (queue.empty()) continue;
      Activation a = queue.front();
      queue.erase(queue.begin());
      a.ended = picoseconds(m[1]);
      recount.end(a.task, a.ended, a.deadline);
      r.activations.push_back(a);
    } else if (std::regex_match(line, check)) {
      recount.close_hyperperiod();
    } else if (std::regex_match(line, sink_end)) {
      recount.application_ended();
    }
  }
  const long long run_end = run_end_in_log(log);
  for (const char* task : {"split", "slow", "quick", "join"})
    for (const Activation& a : open[std::string("LATE__") + task]) recount.open_at_end(a.task, a.deadline, run_end);
  recount.finish();
  return r;
}


class LateActivations : public ::testing::TestWithParam<Policy> {};

}  // namespace

TEST_P(LateActivations, EachIsCheckedAgainstItsOwnRequest) {
  SKIP_UNLESS_FIRST_SIMULATION();
  const Policy policy = GetParam();
  // The manager logs its queued requests and the missed deadlines only when verbose.
  Utils::VERBOSE_MODE = true;
  const DesignRun run = run_design_in_scratch("late", policy.name, late_design(policy.handler), RZ_FILE);
  EXPECT_EQ(run.status, 0);

  const std::string log = run.log();
  const std::string csv = run.csv();
  const std::string result = run.result();
  ASSERT_NE(log.find("Simulation successful"), std::string::npos);
  ASSERT_EQ(log.find("preemption point reached"), std::string::npos) << "every queued request is a new activation";
  const Recomputed r = recompute(log);
  EXPECT_EQ(r.activations.size(), 4u * TRANSACTIONS);

  // The case in point: an activation that ends after its own deadline but
  // before that of the task's next request, queued while it was running.
  int late_and_overtaken = 0;
  for (const Activation& a : r.activations)
    if (a.requested_again_before_end && a.ended > a.deadline && a.ended <= a.next_deadline) late_and_overtaken++;
  EXPECT_GT(late_and_overtaken, 0) << "the design no longer shows the case";

  expect_reports_match(log, result, csv, "LATE/App0_0", r);
  run.remove();
}

INSTANTIATE_TEST_SUITE_P(EveryPolicy, LateActivations, ::testing::ValuesIn(POLICIES),
                         [](const ::testing::TestParamInfo<Policy>& info) { return std::string(info.param.name); });
