// The running time each zone books to the tasks it hosts, checked against the
// run's own state records: the task and zone texts of the manager's waveform.
// A task's share on a zone is the time its text said it was running or
// switching context there; an implementation's share is the time the zone's
// text said it ran. Three designs, each run under every policy, one process
// per run (the kernel elaborates once).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "counted_testbenches.h"
#include "design_run.h"
#include "e2e_design.h"
#include "generic_algorithms.h"
#include "reconfiguration_manager_base.h"
#include "small_description.h"
#include "vcd_reader.h"

using sc_core::sc_time;

namespace {

using e2e::Policy;

sc_time us(double value) { return sc_time(value, sc_core::SC_US); }

// ---------------------------------------------------------------------------
// A design with preemption points: three applications (source -> in -> mid ->
// out -> sink), two hardware zones that share the netlists of mid and out,
// two cores and a slow software loader.

const int PREEMPTION_TRANSACTIONS = 4;
const char* const APPLICATIONS[] = {"alpha", "beta", "gamma"};

std::string preemption_rz_file() {
  std::ostringstream f;
  f << "FPGA pre_device\nSlice: 13300\nend\n";
  for (const char* app : APPLICATIONS)
    for (const char* task : {"mid", "out"}) f << "Task " << app << "__" << task << ".HW\nSlice: 400\nend\n";
  for (const char* zone : {"RZ0", "RZ1"}) {
    f << "RZ " << zone << "\nSlice: 800\nend\n";
    for (const char* app : APPLICATIONS)
      for (const char* task : {"mid", "out"})
        f << "Task " << app << "__" << task
          << ".HW\nCompressedTime = 100000\nPreloadTime = 50000\nContextSwitchTime = 10000\n";
    f << "end\n";
  }
  // alpha__in keeps Core_0 to itself; everything else shares Core_1.
  f << "Processor Core_0\nCpuId = 0\nContextSwitchTime = 20000\nTask alpha__in.SW\nBinaryLoadingTime = 350000\nend\n";
  f << "Processor Core_1\nCpuId = 1\nContextSwitchTime = 20000\n";
  for (const char* app : APPLICATIONS)
    for (const char* task : {"in", "out"})
      if (std::string(app) != "alpha" || std::string(task) != "in")
        f << "Task " << app << "__" << task << ".SW\nBinaryLoadingTime = 350000\n";
  f << "end\n";
  return f.str();
}

// Three slices of the WCET with a preemption point between each two.
template <int Ni, int No>
void preemptible_body(User_algorithm_interface<Ni, No>& module) {
  using namespace generic_algorithms_detail;
  while (true) {
    begin_activation(module);
    for (int k = 0; k < 2; k++) {
      sc_core::wait(module.get_WCET() / 3);
      module.preemption_point();
      module.set_algorithm_running();
    }
    sc_core::wait(module.get_WCET() / 3);
    if (end_activation(module)) return;
  }
}

ImplementationSpec preemptible(const std::string& name, PEImplementation kind, double wcet_us,
                               const std::string& netlist) {
  ImplementationSpec s = e2e::implementation(name, kind, wcet_us, netlist);
  s.body = task_body<1, 1>(preemptible_body<1, 1>);
  s.algorithm_name = "preemptible_body";
  return s;
}

TaskSpec preemptible_task(const std::string& name, std::vector<ImplementationSpec> implementations) {
  TaskSpec t;
  t.name = name;
  t.deadline = us(4000);
  t.implementations = std::move(implementations);
  return t;
}

DesignDescription preemption_design(Scheduling_function policy) {
  DesignDescription design;
  design.scheduling_function = policy;
  design.scheduler_execution_time = sc_core::SC_ZERO_TIME;
  for (const char* name : APPLICATIONS) {
    ApplicationSpec app;
    app.name = std::string("PRE/") + name;
    app.prefix = std::string(name) + "__";
    app.source_name = "source";
    app.source_body = counted_source<PREEMPTION_TRANSACTIONS>;
    app.source_period = us(500);
    app.sink_name = "sink";
    app.sink_body = counted_sink<PREEMPTION_TRANSACTIONS>;
    app.tasks = {preemptible_task("in", {preemptible("SW", Software, 60, "")}),
                 preemptible_task("mid", {preemptible("HW", Hardware, 600, "n_mid")}),
                 preemptible_task("out", {preemptible("HW", Hardware, 90, "n_out"),
                                          preemptible("SW", Software, 270, "")})};
    app.connections = {connection("src", TESTBENCH, "in"), connection("im", "in", "mid"),
                       connection("mo", "mid", "out"), connection("snk", "out", TESTBENCH)};
    design.applications.push_back(app);
  }
  return design;
}

// ---------------------------------------------------------------------------
// Reading the reports

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t end = line.find("; ", start);
    fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 2;
  }
}

// The CSV's running shares (in % of the run): per task and zone, and per
// implementation full name and zone.
struct CsvShares {
  std::uint64_t end_ps = 0;
  std::map<std::string, std::map<std::string, double>> task_on_zone;
  std::map<std::string, std::map<std::string, double>> implementation_on_zone;
};

CsvShares read_csv_shares(const std::string& path, const std::vector<std::string>& tasks) {
  CsvShares shares;
  std::istringstream in(read_file(path));
  std::string line;
  const std::string achieved = "Achieved simulation time: ";
  while (std::getline(in, line)) {
    if (line.compare(0, achieved.size(), achieved) == 0) shares.end_ps = static_cast<std::uint64_t>(picoseconds(line.substr(achieved.size())));
    if (line.find("===== RZ(s) occupation") != 0 && line.find("===== Processor(s) occupation") != 0) continue;
    std::getline(in, line);
    std::vector<std::string> zones = split(line);
    std::string task;
    while (std::getline(in, line) && !line.empty()) {
      std::vector<std::string> fields = split(line);
      bool is_task = false;
      for (const std::string& t : tasks) is_task = is_task || t == fields[0];
      if (is_task) task = fields[0];
      else if (task.empty()) continue;  // a zone state line
      for (std::size_t z = 1; z < fields.size() && z < zones.size(); z++) {
        double share = std::atof(fields[z].c_str());
        if (is_task)
          shares.task_on_zone[task][zones[z]] = share;
        else
          shares.implementation_on_zone[task + "." + fields[0]][zones[z]] = share;
      }
    }
  }
  return shares;
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Running and context switches on a zone: the word, three zero bytes, the zone.
bool running_on(const std::string& task_text, const std::string& zone) {
  static const char* const words[] = {"Running ", "Ctxt SV ", "Ctxt LD ", "Context save", "Context restore"};
  for (const char* word : words)
    if (task_text == std::string(word) + std::string(3, '\0') + zone) return true;
  return false;
}

// The reported share, printed with six significant digits, against the
// share computed from the waveform.
void expect_share(double reported, std::uint64_t time_ps, std::uint64_t end_ps, const std::string& what) {
  const double expected = 100.0 * static_cast<double>(time_ps) / static_cast<double>(end_ps);
  EXPECT_NEAR(reported, expected, 1e-5 * std::max(1.0, expected))
      << what << ": reported " << reported << " %, state records give " << time_ps << " ps of " << end_ps << " ps";
}

struct RunRecord {
  int status = -1;
  std::string log;
  std::map<std::string, std::vector<VcdChange>> texts;
  CsvShares shares;
};

// Runs the design from its command line in a directory of its own and reads
// its log, CSV and waveform.
RunRecord run_design(const Policy& policy, const DesignDescription& design, const std::string& rz_text,
               const std::vector<std::string>& tasks, const std::vector<std::string>& zones) {
  RunRecord run;
  const DesignRun scratch = run_design_in_scratch("occupation", policy.name, design, rz_text);
  run.status = scratch.status;
  run.log = scratch.log();
  run.shares = read_csv_shares(scratch.stem + ".csv", tasks);
  std::vector<std::string> signals;
  for (const std::string& task : tasks) signals.push_back("Reconfiguration_manager." + task + "_status");
  for (const std::string& zone : zones) signals.push_back("Reconfiguration_manager." + zone);
  run.texts = read_vcd_texts(scratch.stem + ".vcd", signals);
  scratch.remove();
  return run;
}

// Every task's share on every zone, and every implementation's, against the
// state records.
void expect_shares_match_state_records(const RunRecord& run, const std::vector<std::string>& tasks,
                                       const std::vector<std::string>& zones) {
  const std::uint64_t end = run.shares.end_ps;
  ASSERT_GT(end, 0u) << "no run length in the CSV";
  for (const std::string& task : tasks) {
    auto changes = run.texts.find("Reconfiguration_manager." + task + "_status");
    ASSERT_NE(changes, run.texts.end()) << task << " has no state record";
    std::map<std::string, std::uint64_t> spent = time_per_text(changes->second, end);
    for (const std::string& zone : zones) {
      std::uint64_t running = 0;
      for (const auto& entry : spent)
        if (running_on(entry.first, zone)) running += entry.second;
      double reported = 0;
      auto row = run.shares.task_on_zone.find(task);
      if (row != run.shares.task_on_zone.end() && row->second.count(zone)) reported = row->second.at(zone);
      expect_share(reported, running, end, task + " on " + zone);
    }
  }
  for (const std::string& zone : zones) {
    auto changes = run.texts.find("Reconfiguration_manager." + zone);
    ASSERT_NE(changes, run.texts.end()) << zone << " has no state record";
    std::map<std::string, std::uint64_t> running;
    for (const auto& entry : time_per_text(changes->second, end))
      if (starts_with(entry.first, "Running ")) running[entry.first.substr(8)] += entry.second;
    for (const auto& implementation : run.shares.implementation_on_zone) {
      if (!implementation.second.count(zone)) continue;
      expect_share(implementation.second.at(zone), running[implementation.first], end,
                   implementation.first + " on " + zone);
      running.erase(implementation.first);
    }
    for (const auto& unreported : running)
      expect_share(0, unreported.second, end, unreported.first + " on " + zone + " (not in the CSV)");
  }
}

class SmallDesign : public ::testing::TestWithParam<Policy> {};
class TwoZoneDesign : public ::testing::TestWithParam<Policy> {};
class PreemptionDesign : public ::testing::TestWithParam<Policy> {};

}  // namespace

// One application, a hardware zone and a core; the blanking policies empty
// the core between transactions.
TEST_P(SmallDesign, RunningSharesAreTheTasksRunningTime) {
  SKIP_UNLESS_FIRST_SIMULATION();
  const std::vector<std::string> tasks = {"small__load", "small__split", "small__join", "small__left", "small__right"};
  const std::vector<std::string> zones = {"RZ_branch", "Core_0"};
  RunRecord run = run_design(GetParam(), small_design(GetParam().handler), read_file(SMALL_RZ), tasks, zones);
  EXPECT_EQ(run.status, 0);
  expect_shares_match_state_records(run, tasks, zones);
}

// Two hardware zones and a core: under the blanking policies the core is
// emptied and a task later loaded on it saves the context of the one before.
TEST_P(TwoZoneDesign, RunningSharesAreTheTasksRunningTime) {
  SKIP_UNLESS_FIRST_SIMULATION();
  const std::vector<std::string> tasks = {"E2E__A", "E2E__B"};
  const std::vector<std::string> zones = {"RZ0", "RZ1", "Core_0"};
  RunRecord run = run_design(GetParam(), e2e::design(GetParam().handler), e2e::RZ_FILE, tasks, zones);
  EXPECT_EQ(run.status, 0);
  expect_shares_match_state_records(run, tasks, zones);
}

// Every activation stops twice at a preemption point; tasks wait for zones
// and for the loader, and preempted tasks are saved, rerun in place or
// configured again. Each application gets all its transactions through.
TEST_P(PreemptionDesign, RunningSharesAreTheTasksRunningTimeAndEveryApplicationFinishes) {
  SKIP_UNLESS_FIRST_SIMULATION();
  Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME = sc_time(100, sc_core::SC_MS);
  std::vector<std::string> tasks;
  for (const char* app : APPLICATIONS)
    for (const char* task : {"in", "mid", "out"}) tasks.push_back(std::string(app) + "__" + task);
  const std::vector<std::string> zones = {"RZ0", "RZ1", "Core_0", "Core_1"};
  RunRecord run = run_design(GetParam(), preemption_design(GetParam().handler), preemption_rz_file(), tasks, zones);
  // Static and Smart_Static stop their scan of the waiting queue at a request
  // they cannot place, and on this design the requests behind it are the
  // ones that would free it: they never place a mid task whose zones both
  // hold another.
  const std::string policy = GetParam().name;
  const bool scan_blocks = policy == "Static" || policy == "Smart_Static";
  for (const char* app : APPLICATIONS)
    if (!scan_blocks)
      EXPECT_NE(run.log.find(std::string("All transactions received by ") + app + "__sink"), std::string::npos)
          << app << " did not finish";
  bool preempted = false;
  for (const auto& signal : run.texts)
    for (const VcdChange& change : signal.second) preempted = preempted || starts_with(change.text, "Preempted/");
  EXPECT_TRUE(preempted) << "no task reached a preemption point";
  expect_shares_match_state_records(run, tasks, zones);
}

INSTANTIATE_TEST_SUITE_P(EveryPolicy, SmallDesign, ::testing::ValuesIn(e2e::POLICIES),
                         [](const ::testing::TestParamInfo<Policy>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(EveryPolicy, TwoZoneDesign, ::testing::ValuesIn(e2e::POLICIES),
                         [](const ::testing::TestParamInfo<Policy>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(EveryPolicy, PreemptionDesign, ::testing::ValuesIn(e2e::POLICIES),
                         [](const ::testing::TestParamInfo<Policy>& info) { return std::string(info.param.name); });
