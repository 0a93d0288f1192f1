// A design whose applications stall, run from its command line to its
// reports under a few policies. At the end of the run an activation still
// open whose deadline has passed is a missed deadline of its application; one
// due at the end or later is not counted. The test rebuilds the activations
// from the log (the requests the manager queues, the ends of computation, the
// end of the run), computes their deadlines from the tasks' own timing and
// recomputes the QoS each application reports. One simulation per process,
// as ctest gives every test.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "counted_testbenches.h"
#include "design_run.h"
#include "every_policy.h"
#include "timed_body.h"
#include "generic_algorithms.h"
#include "qos_reports.h"
#include "simulation_top.h"
#include "user_scheduling.h"
#include "utils.h"

using namespace sc_core;

namespace {

sc_time us(double value) { return sc_time(value, SC_US); }

const double RUN_US = 20000;
const double SOURCE_PERIOD_US = 1000;
// An execution time the run does not live to see the end of.
using e2e::HANGS;

struct TaskTiming {
  std::string name;
  double deadline_us;
  double period_us;  // 0: aperiodic, due its deadline after its request
  // Execution time of each activation; the last one repeats.
  std::vector<double> execution_us;
};

struct AppSpec {
  std::string name, prefix;
  std::vector<TaskTiming> tasks;  // source -> each in turn -> sink
  bool deadline_passed_open;      // false: every open activation is due at the end or later
};

const AppSpec APPS[] = {
    // Activation 1 of "first" ends late, then "second" hangs in its
    // activation 1, which the run leaves open past its deadline.
    {"HELD/App0_0", "HELD__", {{"first", 500, 0, {100, 700, 100}}, {"second", 300, 0, {50, HANGS}}}, true},
    // Delivers nothing: its only task hangs in its first activation.
    {"STARVED/App1_0", "STARVED__", {{"only", 1000, 0, {HANGS}}}, true},
    // Hangs too, but its first activation is due exactly at the end of the
    // run (a deadline equal to now is met) and the next ones later.
    {"EARLY/App2_0", "EARLY__", {{"waits", RUN_US, 2 * RUN_US, {HANGS}}}, false},
};

const TaskTiming& timing_of(const std::string& module_name) {
  for (const AppSpec& app : APPS)
    for (const TaskTiming& timing : app.tasks)
      if (module_name == app.prefix + timing.name) return timing;
  ADD_FAILURE() << "no timing for " << module_name;
  return APPS[0].tasks.front();
}

const std::vector<double>& execution_times(const std::string& module_name) {
  return timing_of(module_name).execution_us;
}

TaskSpec task(const TaskTiming& timing) {
  return e2e::timed_task<execution_times>(timing.name, us(100), us(timing.period_us), SC_ZERO_TIME,
                                          us(timing.deadline_us));
}

DesignDescription design(Scheduling_function policy) {
  DesignDescription d;
  for (const AppSpec& spec : APPS) {
    ApplicationSpec a;
    a.name = spec.name;
    a.prefix = spec.prefix;
    a.source_name = "source";
    a.source_body = counted_source<3>;
    a.source_period = us(SOURCE_PERIOD_US);
    a.sink_name = "sink";
    a.sink_body = counted_sink<3>;
    e2e::chain_tasks(a, spec.tasks, task);
    d.applications.push_back(a);
  }
  d.scheduling_function = policy;
  d.global_offset = SC_ZERO_TIME;
  d.global_hyperperiod = us(3000);  // no hyperperiod ends with the run
  return d;
}

// Each task on a core of its own.
std::string rz_file() {
  std::ostringstream f;
  f << "FPGA stall_device\nSlice: 1000\nend\n";
  int core = 0;
  for (const AppSpec& app : APPS)
    for (const TaskTiming& timing : app.tasks) {
      f << "Processor Core_" << core << "\nCpuId = " << core << "\nContextSwitchTime = 0\nTask " << app.prefix
        << timing.name << ".SW\nBinaryLoadingTime = 1000\nend\n";
      core++;
    }
  return f.str();
}

struct Activation {
  std::string task;
  long long requested = -1, ended = -1, due = 0;
};

// One application's activations as the log shows them, and its QoS recomputed.
struct Recomputed : RecomputedQoS {
  std::vector<Activation> ended, open;
};

std::map<std::string, Recomputed> recompute(const std::string& log) {
  const std::regex request(R"(^(.+): Reconfiguration_manager: pushing element \d+ \((\S+)\) into queue\. Deadline .+$)");
  const std::regex end(R"(^(.+): (\S+) sending a request to the manager using the uplink \(end computation\)$)");
  const std::regex check(R"(^(.+): Reconfiguration_manager: QoS check for application (\S+)$)");
  std::map<std::string, Recomputed> by_app;
  std::map<std::string, QoSRecount> recounts;
  std::map<std::string, std::string> app_of;
  for (const AppSpec& app : APPS) {
    recounts.emplace(app.name, QoSRecount(by_app[app.name]));
    for (const TaskTiming& timing : app.tasks) app_of[app.prefix + timing.name] = app.name;
  }
  std::map<std::string, std::vector<Activation>> of_task;  // requested, oldest first
  const long long run_end = run_end_in_log(log);
  std::istringstream lines(log);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, request)) {
      const std::string task = m[2];
      std::vector<Activation>& list = of_task[task];
      const TaskTiming& timing = timing_of(task);
      Activation a{task, picoseconds(m[1])};
      const long long k = static_cast<long long>(list.size());
      a.due = timing.period_us == 0 ? a.requested + picoseconds(std::to_string(timing.deadline_us) + " us")
                                    : picoseconds(std::to_string(timing.deadline_us + k * timing.period_us) + " us");
      list.push_back(a);
    } else if (std::regex_match(line, m, end)) {
      const std::string task = m[2];
      Recomputed& r = by_app[app_of.at(task)];
      std::vector<Activation>& list = of_task[task];
      auto first_open = std::find_if(list.begin(), list.end(), [](const Activation& a) { return a.ended < 0; });
      EXPECT_NE(first_open, list.end()) << "an end without a request: " << line;
      if (first_open == list.end()) continue;
      first_open->ended = picoseconds(m[1]);
      recounts.at(app_of.at(task)).end(task, first_open->ended, first_open->due);
      r.ended.push_back(*first_open);
    } else if (std::regex_match(line, m, check)) {
      // A check at the end of the run is the manager's accounting of what
      // was left open, which this recount does on its own below.
      if (picoseconds(m[1]) != run_end) recounts.at(m[2]).close_hyperperiod();
    }
  }
  for (const AppSpec& app : APPS) {
    for (const TaskTiming& timing : app.tasks)
      for (const Activation& a : of_task[app.prefix + timing.name]) {
        if (a.ended >= 0) continue;
        by_app[app.name].open.push_back(a);
        recounts.at(app.name).open_at_end(a.task, a.due, run_end);
      }
    recounts.at(app.name).finish();
  }
  return by_app;
}

// Three policies that differ in what they read of the deadlines.
const e2e::Policy POLICIES[] = {
    {"Static", waiting_queue_handler_Static},
    {"EA1_all", waiting_queue_handler_EA1_all},
    {"EA3dead", waiting_queue_handler_EA3dead},
};

class StalledApplications : public ::testing::TestWithParam<e2e::Policy> {};

}  // namespace

TEST_P(StalledApplications, DeadlinesPassedUnansweredAreMissed) {
  SKIP_UNLESS_FIRST_SIMULATION();
  const e2e::Policy policy = GetParam();
  // The manager logs its queued requests, its QoS checks and the missed deadlines only when verbose.
  Utils::VERBOSE_MODE = true;
  Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME = us(RUN_US);
  const DesignRun run = run_design_in_scratch("stalled", policy.name, design(policy.handler), rz_file());
  EXPECT_EQ(run.status, 1);

  const std::string log = run.log();
  const std::string csv = run.csv();
  const std::string result = run.result();
  ASSERT_NE(log.find("Simulation failed"), std::string::npos);
  ASSERT_EQ(log.find("preemption point reached"), std::string::npos) << "every queued request is a new activation";
  EXPECT_EQ(run_end_in_log(log), picoseconds(std::to_string(RUN_US) + " us")) << "the run stalls to its limit";
  EXPECT_EQ(result.rfind("Simulation: Failed\n", 0), 0u);
  const std::map<std::string, Recomputed> recomputed = recompute(log);

  for (const AppSpec& app : APPS) {
    SCOPED_TRACE(app.name);
    const Recomputed& r = recomputed.at(app.name);
    ASSERT_FALSE(r.open.empty()) << "the application no longer stalls";
    const long long run_end = run_end_in_log(log);
    int passed_open = 0, due_at_end = 0;
    for (const Activation& a : r.open) {
      passed_open += a.due < run_end;
      due_at_end += a.due == run_end;
    }
    EXPECT_EQ(passed_open > 0, app.deadline_passed_open) << "the design no longer shows the case";
    if (!app.deadline_passed_open) EXPECT_GT(due_at_end, 0) << "the design no longer shows the case";

    expect_reports_match(log, result, csv, app.name, r, app.prefix);
    const double achieved = number_after(result, "Achieved global QoS for application " + app.name + ": ");
    const double minimal = number_after(result, "Minimal QoS on an hyperperiod for application " + app.name + ": ");
    EXPECT_LE(minimal, achieved);
    if (app.deadline_passed_open) {
      EXPECT_LT(achieved, 100);
    } else {
      EXPECT_DOUBLE_EQ(achieved, 100);
      EXPECT_DOUBLE_EQ(minimal, 100);
    }
  }
  // An activation that ended late is counted once, at its end: the late
  // end itself is among the misses the recount compares with the log.
  int late_ends = 0;
  for (const Activation& a : recomputed.at("HELD/App0_0").ended) late_ends += a.ended > a.due;
  EXPECT_GT(late_ends, 0) << "the design no longer shows the case";
  run.remove();
}

INSTANTIATE_TEST_SUITE_P(EveryPolicy, StalledApplications, ::testing::ValuesIn(POLICIES),
                         [](const ::testing::TestParamInfo<e2e::Policy>& info) { return std::string(info.param.name); });
