// Power monitor: the current model per zone and task state, the energy per
// hyperperiod and the signals it declares in the waveform file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "manager_test_fakes.h"
#include "power_monitoring.h"

using namespace manager_test;
using sc_core::sc_time;
using sc_core::SC_NS;
using sc_core::SC_US;

namespace {

void at(sc_time t) { sc_core::wait(t - sc_core::sc_time_stamp()); }

// Started the way the simulation top starts its monitor.
void start_monitor(Power_Monitoring_trace_packet& monitor, Reconfiguration_manager_base& manager) {
  // Takes the next free monitor index for this monitor's thread and advances the shared counter,
  // so the manager below is told a count that includes this monitor.
  const int n = Monitoring::thread_number;
  Monitoring::thread_number = n + 1;
  sc_core::sc_spawn(sc_bind(&Power_Monitoring_trace_packet::trace_update_thread_cpu, &monitor, n),
                    "monitoring_thread_");
  monitor.activate_trace();
  // setMonitoringEvent gets the counter after the increment, that is the number of monitors
  // started, not this monitor's index n.
  manager.setMonitoringEvent(Monitoring::thread_number);
}

// 87.2 is the static current the rows expect from a blank 1000-slice zone. A blank 500-slice zone
// counts half of it, 43.6.
const double SLICES_1000 = 1000 * 0.00218 * 40;  // 87.2
// These are the currents expected for the one core: 89.8 static, 0.0837 × 667 = 55.8279 idle and
// 0.179 × 667 = 119.393 while a task runs on it.
const double CORE_STATIC = 89.8;
const double CORE_IDLE = 0.0837 * 667;
const double CORE_RUN = 0.179 * 667;

// Same order as the monitor fields copied after each row. The monitor's Instant_current is checked
// against the sum of all seven.
struct Currents {
  double reconf, rz_static, rz_idle, rz_run, cores_static, cores_idle, cores_run;
};

// One hardware zone of 1000 slices, blank for the whole run, and a static task to
// fill the manager's sockets; no application, so only the monitor reads the
// hyperperiod and offset set here.
struct EnergyRun {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  std::unique_ptr<OpenManager> manager;
  std::unique_ptr<FakeTask> task;
  std::unique_ptr<LinkPeer> testbench;
  std::unique_ptr<Power_Monitoring_trace_packet> monitor;
  // Stays null when no waveform file is asked for. The manager receives the pointer as it is, and
  // check closes the file only when there is one.
  sc_core::sc_trace_file* trace = nullptr;

  // A sample instant and the two energies expected 1 ns after it.
  struct Checkpoint {
    sc_time when;
    double previous_hyper_energy, hyper_instant_energy;
  };

  EnergyRun(sc_time offset, sc_time hyperperiod, const std::string& vcd = "") {
    // The trace file has to exist before the manager is built, since the manager takes the pointer
    // in its constructor.
    if (!vcd.empty()) trace = sc_core::sc_create_vcd_trace_file(vcd.c_str());
    manager = std::make_unique<OpenManager>("Reconfiguration_manager",
                                            std::vector<RZ*>{hardware_zone("RZ0", {}, {{"Slice", 1000}})},
                                            std::vector<Task>{}, nullptr, &device, log.stream, trace, table);
    task = std::make_unique<FakeTask>("S");
    testbench = std::make_unique<LinkPeer>("Testbench");
    task->static_task = true;
    task->bind_to(*manager);
    testbench->bind_as_testbench(*manager);
    testing::internal::CaptureStdout();
    manager->applicationDefined();
    testing::internal::GetCapturedStdout();
    // Offset and hyperperiod are set after applicationDefined and before the monitor thread
    // starts, so every sample uses these values.
    Application::setOffset(offset);
    Application::setHyperperiod(hyperperiod);
    monitor = std::make_unique<Power_Monitoring_trace_packet>("Power_Monitoring", manager.get());
    start_monitor(*monitor, *manager);
  }

  // Reads the two energies 1 ns after each checkpoint, runs the kernel 2 ns past the last one so
  // that last read happens, then closes the trace so the file is complete before a test reads it.
  void check(const std::vector<Checkpoint>& checkpoints) {
    std::vector<std::pair<double, double>> seen;
    sc_core::sc_spawn([&] {
      for (const Checkpoint& checkpoint : checkpoints) {
        at(checkpoint.when + sc_time(1, SC_NS));  // just after that instant's sample
        seen.emplace_back(monitor->Previous_Hyper_Energy, monitor->Hyper_Instant_Energy);
      }
    });
    sc_core::sc_start(checkpoints.back().when + sc_time(2, SC_NS));
    if (trace != nullptr) sc_core::sc_close_vcd_trace_file(trace);
    ASSERT_EQ(seen.size(), checkpoints.size());
    for (std::size_t i = 0; i < seen.size(); i++) {
      SCOPED_TRACE(checkpoints[i].when.to_string());
      EXPECT_NEAR(seen[i].first, checkpoints[i].previous_hyper_energy, 1e-12);
      EXPECT_NEAR(seen[i].second, checkpoints[i].hyper_instant_energy, 1e-12);
    }
  }
};

// With the zone blank, every 5 us step adds 87.2 × 5e-6 = 4.36e-4. The 1.308e-3 in the checkpoints
// is three such steps.
const double STEP = SLICES_1000 * 5e-6;  // energy of one 5 us step of the blank zone: 4.36e-4

}  // namespace

TEST(PowerMonitor, CurrentsPerZoneAndTaskState) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  RZ* zone = hardware_zone("RZ0", {implementation("A.hw")}, {{"Slice", 1000}});
  RZ* empty_zone = hardware_zone("RZE", {}, {{"Slice", 500}});
  RZ* processor = core("Core0", {implementation("B.sw")});
  OpenManager manager("Reconfiguration_manager", {zone, empty_zone, processor}, {}, nullptr, &device, log.stream,
                      nullptr, table);
  FakeTask a("A"), b("B");
  LinkPeer testbench("Testbench");
  a.period = b.period = sc_time(1, sc_core::SC_MS);
  a.fitting_zones = {"RZ0", "RZE"};
  b.fitting_zones = {"Core0"};
  // The rows expect the last two numbers as this hardware task's idle (3) and run (7) current on
  // zone RZ0. The software task's 5 and 11 appear in no expectation, because the core rows use the
  // fixed core currents.
  a.implementations = {ModuleImplementation("hw", Hardware, nullptr, sc_time(1, SC_US), sc_time(1, SC_US), 100, 3, 7)};
  b.implementations = {ModuleImplementation("sw", Software, nullptr, sc_time(1, SC_US), sc_time(1, SC_US), 100, 5, 11)};
  a.bind_to(manager);
  b.bind_to(manager);
  testbench.bind_as_testbench(manager);
  manager.addApplication("App0", "App0__", {&a, &b}, 0.0, -1);
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  testing::internal::GetCapturedStdout();
  Power_Monitoring_trace_packet monitor("Power_Monitoring", &manager);
  start_monitor(monitor, manager);

  // Both zones blank: 87.2 + 43.6 = 130.8. The rows where zone 0 saves or restores context expect
  // only the 500-slice zone's 43.6, so zone 0 adds no static current in those states.
  const double blank_zones = SLICES_1000 + SLICES_1000 / 2;
  struct Row {
    std::string label;
    int zone;  // the zone that gets `task`, -1 for none; the other zones are blank
    int task;
    Task_state state;
    Currents expected;
  };
  // In these rows, CONFIG on either kind of zone gives a reconfiguration current of 56 and no idle
  // or run current. WAITING and MAPPED keep the idle current but add no run current.
  const Row rows[] = {
      {"everything blank", -1, 0, INACTIVE, {0, blank_zones, 0, 0, CORE_STATIC, CORE_IDLE, 0}},
      {"zone task running", 0, 0, RUNNING, {0, blank_zones, 3, 7, CORE_STATIC, CORE_IDLE, 0}},
      {"zone task loading", 0, 0, CONFIG, {56, blank_zones, 0, 0, CORE_STATIC, CORE_IDLE, 0}},
      {"zone task saving context", 0, 0, CONTEXT_SAVE, {0, SLICES_1000 / 2, 0, 0, CORE_STATIC, CORE_IDLE, 0}},
      {"zone task restoring context", 0, 0, CONTEXT_RESTORE, {0, SLICES_1000 / 2, 0, 0, CORE_STATIC, CORE_IDLE, 0}},
      {"zone task waiting", 0, 0, WAITING, {0, blank_zones, 3, 0, CORE_STATIC, CORE_IDLE, 0}},
      {"zone task mapped", 0, 0, MAPPED, {0, blank_zones, 3, 0, CORE_STATIC, CORE_IDLE, 0}},
      {"core task running", 2, 1, RUNNING, {0, blank_zones, 0, 0, CORE_STATIC, CORE_IDLE, CORE_RUN}},
      {"core task loading", 2, 1, CONFIG, {56, blank_zones, 0, 0, CORE_STATIC, CORE_IDLE, 0}},
      {"core task idle", 2, 1, IDLE, {0, blank_zones, 0, 0, CORE_STATIC, CORE_IDLE, 0}},
      // A zone without implementations has no idle or run power to add.
      {"task running on a zone without implementations", 1, 0, RUNNING,
       {0, blank_zones, 0, 0, CORE_STATIC, CORE_IDLE, 0}},
  };
  std::vector<Currents> seen;
  std::vector<double> totals, operating_points;
  sc_core::sc_spawn([&] {
    std::vector<RZ*> zones = manager.rz_vector;
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
      const Row& row = rows[i];
      // Row i is set up at 5i + 2.5 us and read 1 ns after 5(i + 1) us, so exactly one sample sees
      // each row's state.
      at(sc_time(5.0 * i + 2.5, SC_US));  // between two samples
      // Every zone is cleared first, so the previous row's task is not counted again.
      for (RZ* z : zones) manager.Scheduler_set_current_task(z, Reconfiguration_manager_base::RZ_TASK_BLANK);
      if (row.zone >= 0) {
        manager.Scheduler_set_current_task(zones[row.zone], row.task);
        manager.set_task_state(row.task, row.zone, row.state);
      }
      at(sc_time(5.0 * (i + 1), SC_US) + sc_time(1, SC_NS));
      seen.push_back({monitor.Reconf_current, monitor.RZ_static_current, monitor.RZ_idle_current,
                      monitor.RZ_run_current, monitor.Cores_static_current, monitor.Cores_idle_current,
                      monitor.Cores_run_current});
      totals.push_back(monitor.Instant_current);
      operating_points.push_back(monitor.CPU_operating_point);
    }
  });
  // The eleven rows end at 55 us, and 100 us leaves room for the last read.
  sc_core::sc_start(100, SC_US);

  ASSERT_EQ(seen.size(), sizeof rows / sizeof rows[0]);
  for (std::size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(rows[i].label);
    const Currents& e = rows[i].expected;
    const Currents& s = seen[i];
    EXPECT_NEAR(s.reconf, e.reconf, 1e-9);
    EXPECT_NEAR(s.rz_static, e.rz_static, 1e-9);
    EXPECT_NEAR(s.rz_idle, e.rz_idle, 1e-9);
    EXPECT_NEAR(s.rz_run, e.rz_run, 1e-9);
    EXPECT_NEAR(s.cores_static, e.cores_static, 1e-9);
    EXPECT_NEAR(s.cores_idle, e.cores_idle, 1e-9);
    EXPECT_NEAR(s.cores_run, e.cores_run, 1e-9);
    EXPECT_NEAR(totals[i],
                e.reconf + e.rz_static + e.rz_idle + e.rz_run + e.cores_static + e.cores_idle + e.cores_run, 1e-9);
    // The operating point is 2.0 in every state.
    EXPECT_EQ(operating_points[i], 2.0);
  }
}

// Hyperperiod 20 us from 0: each hyperperiod keeps the energy of its steps but the
// one that ends on the boundary.
TEST(PowerMonitor, EnergyPerHyperperiod) {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/power_monitor_testXXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string vcd = dir + "/trace";
  // The path has no extension. SystemC adds .vcd to the name it is given, which is why the file is
  // read back as vcd + ".vcd".
  EnergyRun run(sc_core::SC_ZERO_TIME, sc_time(20, SC_US), vcd);
  // The samples at 5, 10 and 15 us give three steps. The sample at 20 us closes the first
  // hyperperiod with those three and starts the next at 0. At 25 us there is one step, and 40 us
  // closes again with the steps at 25, 30 and 35.
  run.check({
      {sc_core::SC_ZERO_TIME, 0, 0},
      {sc_time(15, SC_US), 0, 3 * STEP},
      {sc_time(20, SC_US), 1.308e-3, 0},
      {sc_time(25, SC_US), 1.308e-3, 4.36e-4},
      {sc_time(40, SC_US), 3 * STEP, 0},
  });

  // The signals, read back from the waveform file in the order they were declared.
  const std::string text = read_file(vcd + ".vcd");
  std::remove((vcd + ".vcd").c_str());
  std::remove(dir.c_str());
  // Only the monitor's own scope is read, up to the first $upscope after it.
  const std::size_t scope = text.find("$scope module Power_Monitoring $end");
  ASSERT_NE(scope, std::string::npos) << text;
  const std::size_t end = text.find("$upscope", scope);
  std::stringstream body(text.substr(scope, end - scope));
  std::vector<std::pair<std::string, std::string>> declared;  // (identifier, name)
  std::string line;
  while (std::getline(body, line)) {
    std::stringstream words(line);
    std::string var, type, width, id, name;
    // A declaration reads "$var real <width> <id> <name> $end". Lines with fewer words or another
    // first word are skipped.
    if (!(words >> var >> type >> width >> id >> name) || var != "$var") continue;
    EXPECT_EQ(type, "real") << name;
    declared.emplace_back(id, name);
  }
  // Identifiers are handed out in declaration order.
  std::sort(declared.begin(), declared.end(), [](const auto& x, const auto& y) {
    return x.first.size() != y.first.size() ? x.first.size() < y.first.size() : x.first < y.first;
  });
  std::vector<std::string> names;
  for (const auto& entry : declared) names.push_back(entry.second);
  EXPECT_EQ(names, (std::vector<std::string>{"Previous_Hyper_Energy", "Hyper_Instant_Energy", "Instant_current",
                                             "Reconf_current", "RZ_static_current", "RZ_idle_current",
                                             "RZ_run_current", "Cores_static_current", "Cores_idle_current",
                                             "Cores_run_current", "CPU_operating_point"}));
}

// A hyperperiod of 0 has no boundary: nothing is ever closed and the energy grows
// from the start.
TEST(PowerMonitor, ZeroHyperperiodNeverCloses) {
  // The samples at 5, 10, 15 and 20 us give four steps by 20 us and eight by 40 us, while
  // Previous_Hyper_Energy stays 0.
  EnergyRun run(sc_core::SC_ZERO_TIME, sc_core::SC_ZERO_TIME);
  run.check({
      {sc_core::SC_ZERO_TIME, 0, 0},
      {sc_time(20, SC_US), 0, 4 * STEP},
      {sc_time(40, SC_US), 0, 8 * STEP},
  });
}

// Offset 10 us, hyperperiod 20 us: before the offset the relative time is the
// absolute one; the sample at the offset closes [0, 10 us].
TEST(PowerMonitor, EnergyBeforeAndAfterTheOffset) {
  // Before 10 us one step is booked, at 5 us, and the 10 us sample closes with two. The
  // hyperperiod that starts at 10 us reads 0 at 15 us and one step at 20 us, and it closes at 30
  // us with two steps. The next one reaches two steps by 40 us.
  EnergyRun run(sc_time(10, SC_US), sc_time(20, SC_US));
  run.check({
      {sc_time(5, SC_US), 0, STEP},
      {sc_time(10, SC_US), 2 * STEP, 0},
      {sc_time(15, SC_US), 2 * STEP, 0},
      {sc_time(20, SC_US), 2 * STEP, STEP},
      {sc_time(30, SC_US), 2 * STEP, 0},
      {sc_time(35, SC_US), 2 * STEP, STEP},
      {sc_time(40, SC_US), 2 * STEP, 2 * STEP},
  });
}
