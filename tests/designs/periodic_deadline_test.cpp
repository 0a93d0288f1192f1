// Periodic tasks whose offset plus deadline exceeds their period, behind a
// predecessor of the same period: the predecessor requests activation k + 1
// while activation k still runs. Activation k of a task is due at offset +
// deadline + k periods. The test recomputes every figure the run reports
// from the log's ends of computation, activation by activation, and from the
// tasks' own timing. One simulation per process, as ctest gives every test.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "counted_testbenches.h"
#include "design_run.h"
#include "qos_reports.h"
#include "generic_algorithms.h"
#include "timed_body.h"
#include "simulation_top.h"
#include "user_scheduling.h"
#include "utils.h"

using namespace sc_core;

namespace {

sc_time us(double value) { return sc_time(value, SC_US); }

const double PERIOD_US = 100;

struct TaskTiming {
  std::string name;
  double offset_us, deadline_us;
  // Execution time of each activation; the last one repeats.
  std::vector<double> execution_us;
};

// The sink answers a packet 500 us after it arrives and takes no other one
// meanwhile, so a quick stage with a late deadline holds the packets of the
// task in point. The queue is served in order: once that stage's next request
// waits for it, every request waits. Four transactions pass before.
std::vector<TaskTiming> pipeline(std::vector<double> body_us) {
  return {{"pre", 0, 50, {2}}, {"body", 30, 80, std::move(body_us)}, {"drain", 0, 5000, {1}}};
}

const int TRANSACTIONS = 4;

struct Scenario {
  const char* name;
  std::vector<TaskTiming> tasks;  // source -> each in turn -> sink
  bool every_deadline_met;
};

const Scenario SCENARIOS[] = {
    // The task in point with a 75 us body: activation 1 is requested at
    // 102 us while 0 runs, and ends at 180 us, due 210 us.
    {"EdgeCase", pipeline({75}), true},
    // Under load: activation 1 ends late (217 us, due 210 us); 2, requested
    // while 1 runs, ends at 267 us, due 310 us; 3 ends at 408 us, due 410 us.
    {"UnderLoad", pipeline({75, 112, 50, 106}), false},
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The scenario this process runs: the bodies and testbenches read it.
const Scenario* running = nullptr;

const TaskTiming& timing_of(const std::string& module_name) {
  for (const TaskTiming& timing : running->tasks)
    if (module_name == "PER__" + timing.name) return timing;
  ADD_FAILURE() << "no timing for " << module_name;
  return running->tasks.front();
}

const std::vector<double>& execution_times(const std::string& module_name) {
  return timing_of(module_name).execution_us;
}

TaskSpec task(const TaskTiming& timing) {
  const double wcet = *std::max_element(timing.execution_us.begin(), timing.execution_us.end());
  return e2e::timed_task<execution_times>(timing.name, us(wcet), us(PERIOD_US), us(timing.offset_us),
                                          us(timing.deadline_us));
}

DesignDescription design(const Scenario& scenario, Scheduling_function policy = waiting_queue_handler_Static) {
  ApplicationSpec a;
  a.name = "PER/App0_0";
  a.prefix = "PER__";
  a.source_name = "source";
  a.source_body = counted_source<TRANSACTIONS>;
  a.source_period = us(PERIOD_US);
  a.sink_name = "sink";
  a.sink_body = counted_sink<TRANSACTIONS>;
  e2e::chain_tasks(a, scenario.tasks, task);
  DesignDescription d;
  d.scheduling_function = policy;
  d.applications = {a};
  d.scheduler_execution_time = SC_ZERO_TIME;
  d.global_offset = SC_ZERO_TIME;
  d.global_hyperperiod = us(2 * PERIOD_US);
  return d;
}

// Each task on a core of its own, loaded quickly, so that only the bodies' times matter.
std::string rz_file(const Scenario& scenario) {
  std::ostringstream f;
  f << "FPGA periodic_device\nSlice: 1000\nend\n";
  for (std::size_t k = 0; k < scenario.tasks.size(); k++)
    f << "Processor Core_" << k << "\nCpuId = " << k << "\nContextSwitchTime = 0\nTask PER__" << scenario.tasks[k].name
      << ".SW\nBinaryLoadingTime = 1000\nend\n";
  return f.str();
}

long long due_ps(const TaskTiming& timing, int k) {
  return picoseconds(std::to_string(timing.offset_us + timing.deadline_us + k * PERIOD_US) + " us");
}

struct Activation {
  std::string task;
  int index = 0;
  long long requested = -1, ended = -1, due = 0;
  long long queued_deadline = -1;  // as printed when its request was queued
};

// The log read activation by activation: the k-th request queued for a task
// and its k-th end of computation are its activation k.
struct Recomputed : RecomputedQoS {
  std::vector<Activation> activations;                    // in order of their ends
};

Recomputed recompute(const std::string& log, const Scenario& scenario) {
  const std::regex request(R"(^(.+): Reconfiguration_manager: pushing element \d+ \((\S+)\) into queue\. Deadline (.+)$)");
  const std::regex end(R"(^(.+): (\S+) sending a request to the manager using the uplink \(end computation\)$)");
  const std::regex check(R"(^.+: Reconfiguration_manager: QoS check for application .+$)");
  const std::regex sink_end(R"(^All transactions received by .+$)");
  Recomputed r;
  std::map<std::string, std::vector<Activation>> of_task;
  std::map<std::string, int> ends;
  QoSRecount recount(r);
  auto activation = [&](const std::string& task, int k) -> Activation& {
    std::vector<Activation>& list = of_task[task];
    while (static_cast<int>(list.size()) <= k) {
      Activation a;
      a.task = task;
      a.index = static_cast<int>(list.size());
      a.due = due_ps(timing_of(task), a.index);
      list.push_back(a);
    }
    return list[k];
  };
  std::istringstream lines(log);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, request)) {
      const std::string task = m[2];
      int k = 0;
      while (k < static_cast<int>(of_task[task].size()) && of_task[task][k].requested >= 0) k++;
      Activation& a = activation(task, k);
      a.requested = picoseconds(m[1]);
      a.queued_deadline = picoseconds(m[3]);
    } else if (std::regex_match(line, m, end)) {
      const std::string task = m[2];
      Activation& a = activation(task, ends[task]++);
      a.ended = picoseconds(m[1]);
      recount.end(a.task, a.ended, a.due);
      r.activations.push_back(a);
    } else if (std::regex_match(line, check)) {
      recount.close_hyperperiod();
    } else if (std::regex_match(line, sink_end)) {
      recount.application_ended();
    }
  }
  const long long run_end = run_end_in_log(log);
  for (const TaskTiming& timing : scenario.tasks)
    for (const Activation& a : of_task["PER__" + timing.name])
      if (a.requested >= 0 && a.ended < 0) recount.open_at_end(a.task, a.due, run_end);
  recount.finish();
  EXPECT_EQ(r.activations.size(), scenario.tasks.size() * TRANSACTIONS);
  return r;
}


// Each queue display of the log against the requests queued so far: a
// task's entries are its latest requests, in order (one owner per task, whose
// requests are served in order), and each shows the deadline printed when it
// was queued. Also returns, per exploration of the deadline-weighing mapping,
// the deadline it weighs and the one its request shows in the display before.
struct Weighed {
  std::string task;
  long long weighed = -1, line = -1, shown = -1;
};

std::vector<Weighed> check_displays(const std::string& log, int& displays) {
  const std::regex request(R"(^.+: Reconfiguration_manager: pushing element \d+ \((\S+)\) into queue\. Deadline (.+)$)");
  const std::regex display(R"(^.+: Waiting queue size: \d+(.*)$)");
  const std::regex entry(R"( - (\S+) \(-?\d+, ([^)]+)\))");
  const std::regex task(R"(^  Task: (\S+) Deadline : .+$)");
  const std::regex app_start(R"(^  App start: .+ Deadline : (.+)$)");
  const std::regex deadline_line(R"(^  deadline: (.+) WCET : .+$)");
  std::map<std::string, std::vector<long long>> pushed;
  std::map<std::string, std::vector<long long>> shown;  // in the latest display
  std::vector<Weighed> weighed;
  displays = 0;
  std::istringstream lines(log);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, request)) {
      pushed[m[1]].push_back(picoseconds(m[2]));
    } else if (std::regex_match(line, m, display)) {
      displays++;
      shown.clear();
      const std::string entries = m[1];
      for (std::sregex_iterator e(entries.begin(), entries.end(), entry), end; e != end; ++e)
        shown[(*e)[1]].push_back(picoseconds((*e)[2]));
      for (const auto& task_entries : shown) {
        const std::vector<long long>& all = pushed[task_entries.first];
        const std::size_t n = task_entries.second.size();
        if (n > all.size()) {
          ADD_FAILURE() << "more entries than requests: " << line;
          continue;
        }
        EXPECT_EQ(task_entries.second, std::vector<long long>(all.end() - n, all.end())) << line;
      }
    } else if (std::regex_match(line, m, task)) {
      Weighed w;
      w.task = m[1];
      w.shown = shown[w.task].empty() ? -1 : shown[w.task].front();
      weighed.push_back(w);
    } else if (std::regex_match(line, m, app_start) && !weighed.empty()) {
      weighed.back().weighed = picoseconds(m[1]);
    } else if (std::regex_match(line, m, deadline_line) && !weighed.empty()) {
      weighed.back().line = picoseconds(m[1]);
    }
  }
  return weighed;
}

class PeriodicDeadlines : public ::testing::TestWithParam<Scenario> {};

}  // namespace

TEST_P(PeriodicDeadlines, EachActivationIsCheckedAgainstItsOwnDeadline) {
  SKIP_UNLESS_FIRST_SIMULATION();
  const Scenario& scenario = GetParam();
  running = &scenario;
  // The manager logs its queued requests and the missed deadlines only when verbose.
  Utils::VERBOSE_MODE = true;
  const DesignRun run = run_design_in_scratch("periodic", scenario.name, design(scenario), rz_file(scenario));
  EXPECT_EQ(run.status, 0);

  const std::string log = run.log();
  const std::string csv = run.csv();
  const std::string result = run.result();
  ASSERT_NE(log.find("Simulation successful"), std::string::npos);
  const Recomputed r = recompute(log, scenario);

  // The case in point: an activation requested while the one before it ran,
  // ending after that one's deadline but within its own.
  std::map<std::string, std::vector<Activation>> ended;
  for (const Activation& a : r.activations) ended[a.task].push_back(a);
  int overtaken_and_met = 0;
  for (const auto& task : ended)
    for (std::size_t k = 1; k < task.second.size(); k++) {
      const Activation& before = task.second[k - 1];
      const Activation& a = task.second[k];
      if (a.requested < before.ended && a.ended > before.due && a.ended <= a.due) overtaken_and_met++;
    }
  EXPECT_GT(overtaken_and_met, 0) << "the design no longer shows the case";

  // A queued request shows the deadline of the activation it releases, when
  // queued and in every display of the queue after.
  for (const Activation& a : r.activations)
    EXPECT_EQ(a.queued_deadline, a.due) << a.task << " activation " << a.index;
  int displays = 0;
  check_displays(log, displays);
  EXPECT_GT(displays, 0);

  expect_reports_match(log, result, csv, "PER/App0_0", r);

  if (scenario.every_deadline_met) {
    EXPECT_TRUE(r.misses.empty());
    EXPECT_DOUBLE_EQ(r.achieved, 100);
    EXPECT_DOUBLE_EQ(r.minimal, 100);
  } else {
    EXPECT_FALSE(r.misses.empty()) << "the load no longer makes activations late";
  }
  run.remove();
}

// The 2 us predecessor requests the task in point (period 100 us, offset
// 30 us, deadline 80 us) again at 102 us, while activation 0 (due 110 us)
// runs: that request is queued with 210 us, and the queue shows it so. The
// deadline-weighing mapping weighs, for each request it maps, the deadline
// the queue shows for it.
TEST(PeriodicQueue, QueueAndPolicyShowTheActivationsDeadline) {
  SKIP_UNLESS_FIRST_SIMULATION();
  const Scenario& scenario = SCENARIOS[0];
  running = &scenario;
  Utils::VERBOSE_MODE = true;
  const DesignRun run =
      run_design_in_scratch("periodic", "EA3dead", design(scenario, waiting_queue_handler_EA3dead), rz_file(scenario));
  EXPECT_EQ(run.status, 0);
  const std::string log = run.log();
  ASSERT_NE(log.find("Simulation successful"), std::string::npos);
  EXPECT_NE(log.find("Waiting queue size: 1 - PER__body (0, 210 us)"), std::string::npos);

  int displays = 0;
  const std::vector<Weighed> weighed = check_displays(log, displays);
  EXPECT_GT(displays, 0);
  std::vector<long long> body_deadlines;
  for (const Weighed& w : weighed) {
    SCOPED_TRACE(w.task);
    EXPECT_EQ(w.weighed, w.shown);
    EXPECT_EQ(w.line, w.shown);
    if (w.task == "PER__body") body_deadlines.push_back(w.weighed);
  }
  // Activation 0 is mapped, and a later one once the policy has blanked the cores.
  ASSERT_FALSE(body_deadlines.empty());
  EXPECT_EQ(body_deadlines.front(), due_ps(timing_of("PER__body"), 0));
  int later = 0;
  for (long long deadline : body_deadlines)
    for (int k = 1; k < TRANSACTIONS; k++) later += deadline == due_ps(timing_of("PER__body"), k);
  EXPECT_GT(later, 0) << "the design no longer maps a later activation";
  run.remove();
}

INSTANTIATE_TEST_SUITE_P(Designs, PeriodicDeadlines, ::testing::ValuesIn(SCENARIOS),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });
