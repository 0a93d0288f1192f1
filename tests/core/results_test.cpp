// End of run: the verdict, the simulated-time report, "result.txt" and the CSV
// result file.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "manager_test_fakes.h"
#include "output_file.h"
#include "result_files.h"

using namespace manager_test;
using sc_core::sc_time;
using sc_core::SC_MS;
using sc_core::SC_SEC;
using sc_core::SC_US;

namespace {

// The manager with the accounting the reports read open to the tests.
class ReportingManager : public Reconfiguration_manager {
 public:
  using Reconfiguration_manager::Reconfiguration_manager;
  using Reconfiguration_manager_base::hw_reconfiguration_units;
  using Reconfiguration_manager_base::scheduler_energy;
  using Reconfiguration_manager_base::scheduler_time;
  using Reconfiguration_manager_base::sw_reconfiguration_units;
};

// The application list is a static member of the manager base, shared by every manager. Tests
// overwrite its contents directly.
std::vector<Application>& applications() { return Reconfiguration_manager_base::applicationVector; }

void at(sc_time t) { sc_core::wait(t - sc_core::sc_time_stamp()); }

// Splits on newlines. A trailing newline yields no empty last entry, and a final unterminated line
// is kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

// A scratch working directory, entered for the test's lifetime.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/results_testXXXXXX";
    // mkdtemp rewrites the XXXXXX part in place, and the returned path is copied into the string
    // before the array goes out of scope.
    path = mkdtemp(pattern);
    // If the old directory cannot be read, previous stays empty and the destructor does not try to
    // return to it.
    if (getcwd(previous, sizeof previous) == nullptr) previous[0] = '\0';
    if (chdir(path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path;
  }
  ~TempDir() {
    if (previous[0] != '\0' && chdir(previous) != 0) ADD_FAILURE() << "cannot leave " << path;
    // The directory is removed through the shell with rm -rf, after the process has left it.
    const std::string command = "rm -rf " + path;
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path;
  }
  std::string path;

 private:
  char previous[4096];
};

// An application whose last hyperperiod missed its required QoS.
Application qos_failed(const std::string& name) {
  Application application(name, name + "__", 50.0, 0, 0, -1);
  // One missed deadline before the hyperperiod check makes the application fail its QoS. The check
  // then asks the kernel to stop, so every verdict case below is judged as a stopped run.
  application.incrementMissedDeadlines("T");
  application.checkQoSOnHyperperiod();  // also asks the (not started) kernel to stop
  return application;
}

// An application whose sink has not reported (yet).
Application running(const std::string& name) { return Application(name, name + "__", 0.0, 0, 0, -1); }

Application ended(const std::string& name, bool status) {
  Application application = running(name);
  application.setStatus(status);
  application.setEnded();
  return application;
}

}  // namespace

TEST(Results, VerdictTable) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  ReportingManager manager("Reconfiguration_manager", {hardware_zone("RZ0", {})}, {}, nullptr, &device, log.stream,
                           nullptr, table);

  // The cases that reach the limit use 0 s, hence the 0 s in this line.
  const std::string limit_line = "CRITICAL WARNING: Simulation time reached its limit: 0 s\n";
  const std::string hint_lines =
      "Maximum simulation time not enough for proper application execution\n"
      "Consider modifying testbench or maximum simulation time in Ostrel preferences\n";
  const std::string energy_line = "Implementation does not satisfy energy consumption requirements\n";
  // NaN compares false against any number, and its case expects it to fail the energy check just
  // as 5000 does.
  const double nan = std::nan("");

  struct Case {
    std::string label;
    bool limit_reached;  // the run is at its time limit (0 s, now)
    std::vector<Application> applications;
    double energy;
    bool verdict;
    std::string output;
  };
  // qos_failed has asked for a stop: every case is of a stopped run.
  const Case cases[] = {
      {"early stop, QoS met", false, {ended("A", true), ended("B", true)}, 0.0, true, ""},
      {"early stop, a sink reported a failure",
       false,
       {ended("A", false), ended("B", true)},
       0.0,
       false,
       "CRITICAL WARNING: Application A ended with an error status\n"},
      {"early stop, an application unfinished",
       false,
       {ended("A", true), running("B")},
       0.0,
       false,
       "CRITICAL WARNING: Application B had not ended when the run was stopped\n"},
      {"QoS failed before the limit", false, {ended("A", true), qos_failed("B")}, 0.0, false, ""},
      {"limit, a sink never reported",
       true,
       {ended("A", true), running("B")},
       0.0,
       false,
       limit_line +
           "CRITICAL WARNING: Application B has an error status. Possible reasons:\n"
           " - Application stalled at some point due to scheduling infeasability\n"
           " - Tesbench is waiting for too much transactions\n"},
      {"limit, every application ended", true, {ended("A", true), ended("B", true)}, 0.0, true, limit_line + hint_lines},
      {"limit, no application", true, {}, 0.0, true, limit_line + hint_lines},
      {"limit, QoS failed", true, {qos_failed("A")}, 0.0, false, limit_line + hint_lines},
      {"energy equal to the limit", false, {ended("A", true)}, 5000.0, false, energy_line},
      {"energy not a number", false, {ended("A", true)}, nan, false, energy_line},
      {"energy just below the limit", false, {ended("A", true)}, 4999.5, true, ""},
  };
  // In these cases an early stop passes only when every application ended with a good status and
  // the energy is below the limit. At the limit, applications that ended still pass but add the
  // hint lines, and a QoS failure fails without a line of its own.
  ASSERT_TRUE(Simulation_controller::wasRunStopped());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Outside a started run the time is 0, so a 0 s limit counts as reached and a 1 s limit does
    // not.
    Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME = c.limit_reached ? sc_core::SC_ZERO_TIME : sc_time(1, SC_SEC);
    // Copies the case's applications into the shared list that the verdict reads.
    applications() = c.applications;
    // The cases show 4999.5 passing and 5000 failing.
    manager.scheduler_energy = c.energy;
    testing::internal::CaptureStdout();
    // The verdict prints its warnings to standard output, and the whole output is compared.
    const bool verdict = manager.isSimulationOK();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(verdict, c.verdict);
  }
}

namespace {

// A manager with one application, App0, of one static task, ready to run.
struct OneStaticTaskApplication {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  ReportingManager manager{"Reconfiguration_manager", {hardware_zone("RZ0", {})}, {}, nullptr, &device, log.stream,
                           nullptr, table};
  FakeTask a{"A"};
  LinkPeer testbench{"Testbench"};

  // applicationDefined runs in the constructor, so each test starts at time 0 with App0 already
  // defined.
  OneStaticTaskApplication() {
    a.static_task = true;
    a.period = sc_time(10, SC_MS);
    a.bind_to(manager);
    testbench.bind_as_testbench(manager);
    manager.addApplication("App0", "App0__", {&a}, 0.0, -1);
    testing::internal::CaptureStdout();
    manager.applicationDefined();
    testing::internal::GetCapturedStdout();
  }
};

}  // namespace

// A run ended by an error never passes, although its QoS and energy are fine.
TEST(Results, RunEndedByAnErrorFails) {
  OneStaticTaskApplication run;
  ReportingManager& manager = run.manager;

  sc_core::sc_spawn([&] {
    at(sc_time(1, SC_MS));
    // The application has ended well (as if its sink had reported without
    // ending the run), then the error stops the run.
    applications()[0].setStatus(true);
    applications()[0].setEnded();
    // Stops the run at 1 ms. The stderr capture shows it prints the given message and two lines of
    // its own.
    Simulation_controller::endSimulation("ERROR: the test stops the run");
  });
  testing::internal::CaptureStderr();
  // 4.1 s is only an upper bound; the stop at 1 ms ends sc_start.
  sc_core::sc_start(4.1, SC_SEC);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: the test stops the run\n"
            "ERROR: Tarvel has requested the runtime to terminate in an unusual way!\n"
            "Check log file to see what happened!\n");
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(1, SC_MS));

  testing::internal::CaptureStdout();
  // The error stop fails the run even though App0 ended well, and it adds no warning to standard
  // output.
  EXPECT_FALSE(manager.isSimulationOK());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Entered only now, so result.txt is written in the scratch directory.
  TempDir dir;
  EXPECT_TRUE(manager.generateSimulationResultFile());
  EXPECT_EQ(lines_of(read_file("result.txt")).at(0), "Simulation: Failed");
}

// A stalled run that nothing stopped ran out of time, even when its limit
// lies between two events and the kernel stopped at the last one before it.
TEST(Results, RunThatNothingStoppedIsAtItsLimit) {
  OneStaticTaskApplication run;
  ReportingManager& manager = run.manager;
  // 40002 us falls 2 us after the last event, at 40 ms.
  Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME = sc_time(40002, SC_US);
  sc_core::sc_spawn([] {
    while (sc_core::sc_time_stamp() < sc_time(40, SC_MS)) sc_core::wait(5, SC_US);
  });
  // SC_EXIT_ON_STARVATION makes sc_start return at the last event, 40 ms, instead of advancing to
  // the limit.
  sc_core::sc_start(Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME, sc_core::SC_EXIT_ON_STARVATION);
  ASSERT_EQ(sc_core::sc_time_stamp(), sc_time(40, SC_MS));

  testing::internal::CaptureStdout();
  // The report still counts the run as at its limit and names the limit itself, 40002 us, not the
  // time reached.
  EXPECT_FALSE(manager.isSimulationOK());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "CRITICAL WARNING: Simulation time reached its limit: 40002 us\n"
            "CRITICAL WARNING: Application App0 has an error status. Possible reasons:\n"
            " - Application stalled at some point due to scheduling infeasability\n"
            " - Tesbench is waiting for too much transactions\n");
}

TEST(Results, SimulatedTimeReport) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  ReportingManager manager("Reconfiguration_manager", {hardware_zone("RZ0", {})}, {}, nullptr, &device, log.stream,
                           nullptr, table);

  // A single one-task application with a 2 ms period: 2 ms are required.
  FakeTask task("T");
  // The minimum simulation time comes from this period: one task at 2 ms gives 2 ms.
  task.period = sc_time(2, SC_MS);
  std::vector<Manager_interface*> modules = {&task};
  Application periodic("P", "P__", 0.0, 0, 0, -1);
  periodic.computeMinimumSimulationTime(modules);
  std::vector<Application> one = {periodic};
  Application::computeMinimumSimulationTime(one);
  ASSERT_EQ(Application::getMinimumSimulationTime(), sc_time(2, SC_MS));

  struct Case {
    std::string name;
    sc_time achieved;
    bool status;
  };
  const Case cases[] = {
      {"Exact", sc_time(2, SC_MS), true},
      {"LongerButFailed", sc_time(3, SC_MS), false},
      {"Short", sc_time(1500, SC_US), true},
      {"ShortAndFailed", sc_time(1, SC_MS), false},
  };
  // Cleared so that only these four applications are judged.
  applications().clear();
  for (const Case& c : cases) {
    applications().push_back(ended(c.name, c.status));
    applications().back().setAchievedSimulationTime(c.achieved);
  }

  testing::internal::CaptureStdout();
  // Both applications at or above 2 ms are reported as long enough whatever their status. Short,
  // below 2 ms with a good status, gets the warning and the two times. ShortAndFailed, below 2 ms
  // with a failed status, prints nothing.
  manager.verifySimulationTimes();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Application Exact has been simulated long enough to ensure QoS\n"
            "Application LongerButFailed has been simulated long enough to ensure QoS\n"
            "CRITICAL WARNING: Application Short must be simulated longer to ensure QoS\n"
            "Time simulated: 1500 us\n"
            "Required simulation time: 2 ms\n");
}

// One hardware and one software unit, two applications, one zone hosting two
// implementations, driven through known state changes until both applications end
// at 1 ms: the log summary and "result.txt".
TEST(Results, ResultSummaryFile) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  RZ* zone = hardware_zone("RZ0", {implementation("A.hw"), implementation("B.hw")});
  ReportingManager manager("Reconfiguration_manager", {zone}, {}, nullptr, &device, log.stream, nullptr, table);
  FakeTask a("A"), b("B");
  LinkPeer testbench("Testbench");
  for (FakeTask* task : {&a, &b}) {
    task->fitting_zones = {"RZ0"};
    task->period = sc_time(10, SC_MS);
    task->bind_to(manager);
  }
  testbench.bind_as_testbench(manager);
  manager.addApplication("App0", "App0__", {&a}, 0.0, -1);
  manager.addApplication("App1", "App1__", {&b}, 0.0, -1);
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  testing::internal::GetCapturedStdout();
  manager.setMonitoringEvent(1);  // a monitor is registered, as in every real run

  // Timeline up to 1 ms: the hardware unit is busy 100–200 us and the software unit 700–800 us, 10
  // % each. The zone is Blank 0–100, Reconfiguring 100–200, Running A.hw 200–500, Mapped 500–600,
  // Running B.hw 600–700 and Active 700–1000.
  sc_core::sc_spawn([&] {
    at(sc_time(100, SC_US));
    manager.hw_reconfiguration_units[0].setBusy(true);
    zone->setCurrentImplementationID(0);
    manager.set_rz_state(0, Reconfiguring);
    at(sc_time(200, SC_US));
    manager.hw_reconfiguration_units[0].setBusy(false);
    manager.set_rz_state(0, Running);
    at(sc_time(500, SC_US));
    manager.set_rz_state(0, Mapped);  // A.hw ran 300 us
    zone->setCurrentImplementationID(1);
    at(sc_time(600, SC_US));
    manager.set_rz_state(0, Running);
    at(sc_time(700, SC_US));
    manager.set_rz_state(0, Active);  // B.hw ran 100 us
    manager.sw_reconfiguration_units[0].setBusy(true);
    at(sc_time(800, SC_US));
    manager.sw_reconfiguration_units[0].setBusy(false);
    at(sc_time(1, SC_MS));
    // Both applications end with a good status at 1 ms, which stops the run there.
    Reconfiguration_manager_base::endApplication("App0", true);
    Reconfiguration_manager_base::endApplication("App1", true);
  });
  sc_core::sc_start(4.1, SC_SEC);
  ASSERT_EQ(sc_core::sc_time_stamp(), sc_time(1, SC_MS));

  testing::internal::CaptureStdout();
  EXPECT_TRUE(manager.isSimulationOK());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  manager.update_occupation_rate_end_simulation();  // the zone's last 300 us Active

  // The log summary is written only when the optional log lines are on.
  const std::string log_before = log.content();
  // With VERBOSE_MODE off, the summary adds nothing to the log.
  manager.display_occupation_rates();
  EXPECT_EQ(log.content(), log_before);
  Utils::VERBOSE_MODE = true;
  manager.display_occupation_rates();
  // Reset at once, because the flag is global and other tests share it.
  Utils::VERBOSE_MODE = false;
  // Active, 700 us, includes the 400 us Running, so Blank, Reconfiguring, Mapped and Active sum to
  // 100 % without Running: 10 + 10 + 10 + 70. The task lines split the Running time: 300 / 400 =
  // 75 for A.hw and 100 / 400 = 25 for B.hw.
  EXPECT_EQ(log.content().substr(log_before.size()),
            "HW reconfiguration unit 0 occupation rate: 10 %\n"
            "SW reconfiguration unit 0 occupation rate: 10 %\n"
            "Achieved global QoS for application App0: 100 %\n"
            "Minimal QoS on an hyperperiod for application App0: 100 %\n"
            "Achieved global QoS for application App1: 100 %\n"
            "Minimal QoS on an hyperperiod for application App1: 100 %\n"
            "Energy consumption: 0 mJ\n"
            "\n"
            "---- RZ0 ----\n"
            "Time Blank:\t\t100 us (10 %)\n"
            "Time Reconfiguring:\t\t100 us (10 %)\n"
            "Time Mapped:\t\t100 us (10 %)\n"
            "Time Active:\t\t700 us (70 %)\n"
            "Time Running:\t\t400 us (40 %)\n"
            "Task A.hw\n"
            "75\n"
            "Task B.hw\n"
            "25\n");

  TempDir dir;
  manager.generateSimulationResultFile();
  const std::string summary = read_file("result.txt");
  // The file repeats the log summary in its own layout. The hardware unit and zone rates carry no
  // unit, and the zone block is framed by a dashes line and closed by end.
  EXPECT_EQ(summary,
            "Simulation: Passed\n"
            "\n"
            "HW reconfiguration unit 0 occupation rate: 10\n"
            "\n"
            "SW reconfiguration unit 0 occupation rate: 10 %\n"
            "Achieved global QoS for application App0: 100 %\n"
            "Minimal QoS on an hyperperiod for application App0: 100 %\n"
            "Achieved global QoS for application App1: 100 %\n"
            "Minimal QoS on an hyperperiod for application App1: 100 %\n"
            "Energy consumption: 0 mJ\n"
            "\n"
            "-----------------------------------------\n"
            "RZ RZ0\n"
            "Blank: 10\n"
            "Reconfiguring: 10\n"
            "Mapped: 10\n"
            "Active: 70\n"
            "Running: 40\n"
            "\n"
            "Task A.hw\n"
            "75\n"
            "Task B.hw\n"
            "25\n"
            "end\n"
            "\n");

  // A second run of the report replaces the file instead of appending to it.
  manager.generateSimulationResultFile();
  EXPECT_EQ(read_file("result.txt"), summary);
}

// A hardware zone, a core, a task on each, a static task, one application that
// failed its QoS and one that kept it despite a miss.
struct CsvScenario {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  // The two properties appear in the CSV's properties block sorted by name, BRAM before Slice.
  RZ* zone = hardware_zone("RZ0", {implementation("A.hw")}, {{"Slice", 200}, {"BRAM", 10}});
  // Implementation 1 of the core is B.sw, which is made current at 100 us.
  RZ* processor = core("Core0", {implementation("A.sw"), implementation("B.sw")});
  ReportingManager manager{"Reconfiguration_manager", {zone, processor}, {}, nullptr, &device, log.stream, nullptr,
                           table};
  FakeTask a{"A"}, b{"B"}, s{"S"};
  LinkPeer testbench{"Testbench"};

  CsvScenario() {
    a.fitting_zones = {"RZ0", "Core0"};
    b.fitting_zones = {"Core0"};
    s.static_task = true;
    a.implementations = {module_implementation("hw", Hardware, sc_time(1, SC_MS)),
                         module_implementation("sw", Software, sc_time(2, SC_MS))};
    b.implementations = {module_implementation("sw", Software, sc_time(1, SC_MS))};
    for (FakeTask* task : {&a, &b, &s}) {
      task->period = sc_time(10, SC_MS);
      task->bind_to(manager);
    }
    testbench.bind_as_testbench(manager);
    // App0 requires 50 % and App1 0 %. S is a static task of App1.
    manager.addApplication("App0", "App0__", {&a}, 50.0, -1);
    manager.addApplication("App1", "App1__", {&b, &s}, 0.0, -1);
    testing::internal::CaptureStdout();
    manager.applicationDefined();
    testing::internal::GetCapturedStdout();
    // Set after applicationDefined; the CSV prints these as the offset and hyperperiod.
    Application::setOffset(sc_core::SC_ZERO_TIME);
    Application::setHyperperiod(sc_time(2, SC_SEC));

    // Timeline: at 100 us the zone runs A.hw and the core runs B.sw. At 200 us the zone is Mapped
    // and the core Active. At 300 us each application misses a deadline, and at 400 us App0's
    // check fails and stops the run.
    sc_core::sc_spawn([this] {
      at(sc_time(100, SC_US));
      zone->setCurrentImplementationID(0);
      manager.set_rz_state(0, Running);
      processor->setCurrentImplementationID(1);
      manager.set_rz_state(1, Running);
      at(sc_time(200, SC_US));
      manager.set_rz_state(0, Mapped);
      manager.set_rz_state(1, Active);
      at(sc_time(300, SC_US));
      applications()[0].incrementMissedDeadlines("A");
      applications()[1].incrementMissedDeadlines("B");
      at(sc_time(400, SC_US));
      applications()[1].checkQoSOnHyperperiod();  // 0 % against 0 % required: kept
      applications()[0].checkQoSOnHyperperiod();  // 0 % against 50 %: fails and stops the run
    });
    // The stop at 400 us ends sc_start well before 4.1 s.
    sc_core::sc_start(4.1, SC_SEC);
    // Set after the run, so the CSV shows a scheduler rate of 50 / 400 = 12.5 % and an energy of
    // 0.25.
    manager.scheduler_time = sc_time(50, SC_US);
    manager.scheduler_energy = 0.25;
    // Closing books the time after the last change, up to 400 us, before any CSV is written.
    manager.update_occupation_rate_end_simulation();
  }
};

TEST(Results, CsvFileBlocks) {
  CsvScenario scenario;
  ASSERT_EQ(sc_core::sc_time_stamp(), sc_time(400, SC_US));
  TempDir dir;
  EXPECT_TRUE(scenario.manager.generateCSVResultFile("result.csv"));
  std::vector<std::string> lines = lines_of(read_file("result.csv"));
  ASSERT_FALSE(lines.empty());
  // The date varies, so only the prefix is checked and the line is dropped. rfind from position 0
  // tests whether the line starts with that prefix.
  EXPECT_EQ(lines[0].rfind("CSV file generated on ", 0), 0u) << lines[0];
  lines.erase(lines.begin());
  // For the zone over 400 us: Blank 100 (25), Mapped 200–400 (50), and Running 100–200 (25), which
  // is also counted as Active (25). The core is Active 100–400 (75), of which 25 is Running. Only
  // App0, which failed its QoS, lists its missed deadline; App1 also missed one but kept its QoS
  // and is not listed.
  const std::vector<std::string> expected = {
      "Achieved simulation time: 400 us",
      "Minimum simulation time: 11 ms",
      "Application offset: 0 s",
      "Application hyperperiod: 2 s",
      "",
      "===== RZ(s) occupation rates (in % of the simulation time) =====",
      "; RZ0",
      "Blank; 25",
      "Reconfiguring; 0",
      "Mapped; 50",
      "Active; 25",
      "Running; 25",
      "A; 25",
      "hw; 25",
      "",
      "Tasks not implemented in hardware",
      "B",
      "S",
      "",
      "===== RZ(s) properties =====",
      "; RZ0",
      "BRAM; 10",
      "Slice; 200",
      "",
      "===== Processor(s) occupation rates (in % of the simulation time) =====",
      "; Core0",
      "Blank; 25",
      "Reconfiguring; 0",
      "Mapped; 0",
      "Active; 75",
      "Running; 25",
      "B; 25",
      "sw; 25",
      "",
      "Tasks not implemented in software",
      "A",
      "S",
      "",
      "===== Reconfiguration units occupation rates (in % of the simulation time) =====",
      "HW reconfiguration unit 0; 0",
      "SW reconfiguration unit 0; 0",
      "",
      "===== Scheduler =====",
      "Occupation rate (in % of the simulation time); 12.5",
      "Energy consumption (mJ); 0.25",
      "",
      "===== Achieved QoS factor (in %) =====",
      "App0; 0",
      "App1; 0",
      "",
      "===== Minimal QoS factor on an hyperperiod (in %) =====",
      "App0; 0",
      "App1; 0",
      "",
      "===== Missed deadlines (last hyperperiod) =====",
      "App0; ",
      "A; 300 us; ",
      "",
      "===== Static modules =====",
      "S",
  };
  EXPECT_EQ(lines, expected);

  // With zero-filled lines every task has its rows in both blocks and no list is written.
  Reconfiguration_manager_base::GENERATE_ZERO_FILLED_LINE_IN_CSV = true;
  scenario.manager.generateCSVResultFile("zeros.csv");
  const std::string zeros = read_file("zeros.csv");
  const std::string hardware_rows = "Running; 25\nA; 25\nhw; 25\nB; 0\nS; 0\n\n\n===== RZ(s) properties";
  const std::string software_rows = "Running; 25\nA; 0\nsw; 0\nB; 25\nsw; 25\nS; 0\n\n\n===== Reconfiguration units";
  EXPECT_NE(zeros.find(hardware_rows), std::string::npos) << zeros;
  EXPECT_NE(zeros.find(software_rows), std::string::npos) << zeros;
  EXPECT_EQ(zeros.find("Tasks not implemented"), std::string::npos);
}

// Platforms without hardware zones, and without any zone: the zone blocks shrink
// to their empty column line.
TEST(Results, CsvFileWithoutZones) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  RZ* processor = core("Core0", {});
  // One manager has only a core, the other no zone at all, and bare gets no application.
  ReportingManager with_core("Manager_with_core", {processor}, {}, nullptr, &device, log.stream, nullptr, table);
  ReportingManager bare("Manager_without_zones", {}, {}, nullptr, &device, log.stream, nullptr, table);
  FakeTask s1("S1"), s2("S2");
  LinkPeer tb1("Testbench1"), tb2("Testbench2");
  s1.static_task = s2.static_task = true;
  s1.period = s2.period = sc_time(10, SC_MS);
  s1.bind_to(with_core);
  s2.bind_to(bare);
  tb1.bind_as_testbench(with_core);
  tb2.bind_as_testbench(bare);
  with_core.addApplication("App0", "App0__", {&s1}, 0.0, -1);
  testing::internal::CaptureStdout();
  with_core.applicationDefined();
  bare.applicationDefined();
  testing::internal::GetCapturedStdout();
  // 100 us with nothing scheduled gives each manager a run to report on.
  sc_core::sc_start(100, SC_US);

  TempDir dir;
  with_core.generateCSVResultFile("core.csv");
  bare.generateCSVResultFile("bare.csv");
  const std::vector<std::string> core_lines = lines_of(read_file("core.csv"));
  const std::vector<std::string> bare_lines = lines_of(read_file("bare.csv"));
  ASSERT_GE(core_lines.size(), 9u);
  ASSERT_GE(bare_lines.size(), 11u);
  // Entries 0 to 4 are the date line and the four time lines, so the blocks start at entry 5.
  const std::vector<std::string> core_start(core_lines.begin() + 5, core_lines.begin() + 9);
  EXPECT_EQ(core_start, (std::vector<std::string>{
                            "", "", "===== Processor(s) occupation rates (in % of the simulation time) =====", "; Core0"}));
  // Without any zone, both zone blocks leave only blank lines, and the reconfiguration unit block
  // still lists a hardware unit 0.
  const std::vector<std::string> bare_start(bare_lines.begin() + 5, bare_lines.begin() + 11);
  EXPECT_EQ(bare_start, (std::vector<std::string>{
                            "", "", "", "", "===== Reconfiguration units occupation rates (in % of the simulation time) =====",
                            "HW reconfiguration unit 0; 0"}));
  for (const std::string& text : {read_file("core.csv"), read_file("bare.csv")})
    EXPECT_EQ(text.find("===== RZ(s)"), std::string::npos) << text;
}

TEST(Results, UnwritableResultFiles) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  ReportingManager manager("Reconfiguration_manager", {hardware_zone("RZ0", {})}, {}, nullptr, &device, log.stream,
                           nullptr, table);
  TempDir dir;
  // A directory cannot be opened as a file.
  ASSERT_EQ(mkdir("result.txt", 0700), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(manager.generateSimulationResultFile());
  // Giving a directory path as the CSV file name fails in the same way.
  EXPECT_FALSE(manager.generateCSVResultFile(dir.path));
  // Each failure is reported on stderr with the file name and the system's error text.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Manager unable to generate simulation result file... (result.txt: Is a directory)\n"
            "ERROR: Manager unable to generate CSV result file... (" + dir.path + ": Is a directory)\n");

  // A full device opens but takes no byte: the loss shows when the file is
  // written, not when it is opened.
  ASSERT_EQ(rmdir("result.txt"), 0);
  // /dev/full accepts the open but fails every write with ENOSPC.
  ASSERT_EQ(symlink("/dev/full", "result.txt"), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(manager.generateSimulationResultFile());
  EXPECT_FALSE(manager.generateCSVResultFile("/dev/full"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Manager unable to generate simulation result file... (result.txt: No space left on device)\n"
            "ERROR: Manager unable to generate CSV result file... (/dev/full: No space left on device)\n");
}

TEST(Results, CsvDateLine) {
  std::tm date = {};
  // tm_year counts from 1900 and tm_mon from 0, and tm_wday picks the weekday name.
  date.tm_year = 125;
  date.tm_mon = 0;
  date.tm_mday = 2;
  date.tm_wday = 4;
  date.tm_hour = 3;
  date.tm_min = 4;
  date.tm_sec = 5;
  // The layout is that of asctime, in which a day below 10 is padded with a space.
  EXPECT_EQ(csv_generation_date_line(&date), "CSV file generated on Thu Jan  2 03:04:05 2025\n");
  // A local time that could not be converted: the line ends, the file goes on.
  EXPECT_EQ(csv_generation_date_line(nullptr), "CSV file generated on \n");
}

// Whether the bytes stay in the buffer until the file is closed or are lost
// while being written, the cause of the first failure is what is reported.
TEST(OutputFile, FullDeviceIsReportedWithItsCause) {
  // Four ways for the bytes to reach the device: held in the buffer until finish, flushed by endl,
  // one 1 MiB block, and a run of single characters.
  const std::vector<std::pair<std::string, std::function<void(std::ostream&)>>> writes = {
      {"short text, lost at close", [](std::ostream& out) { out << "Simulation: Passed\n"; }},
      {"flushed line", [](std::ostream& out) { out << "Simulation: Passed" << std::endl; }},
      {"one large block", [](std::ostream& out) { out << std::string(1 << 20, 'x'); }},
      {"many characters", [](std::ostream& out) {
         for (int i = 0; i < (1 << 20); i++) out.put('x');
       }},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.first);
    OutputFileBuffer buffer;
    // Opening /dev/full succeeds; only the writing fails.
    ASSERT_TRUE(buffer.open_for_writing("/dev/full"));
    std::ostream out(&buffer);
    write.second(out);
    // finish returns false, and the reason is the system's text for ENOSPC, whichever path the
    // failure took.
    EXPECT_FALSE(buffer.finish());
    EXPECT_TRUE(buffer.failed());
    EXPECT_EQ(buffer.reason(), "No space left on device");
  }
}

TEST(OutputFile, WrittenFileAndUnopenablePath) {
  TempDir dir;
  OutputFileBuffer written;
  ASSERT_TRUE(written.open_for_writing("out.txt"));
  std::ostream(&written) << "line\n" << std::string(100000, 'x');
  EXPECT_TRUE(written.finish());
  EXPECT_FALSE(written.failed());
  EXPECT_EQ(read_file("out.txt"), "line\n" + std::string(100000, 'x'));

  OutputFileBuffer missing;
  EXPECT_FALSE(missing.open_for_writing("no_such_folder/out.txt"));
  // A buffer that never opened also returns false from finish, and it keeps the open error as its
  // reason.
  EXPECT_FALSE(missing.finish());
  EXPECT_EQ(missing.reason(), "No such file or directory");
}

// A write that fails in the middle of the file and the room that comes back
// before the end: the file is still incomplete and says so, with the first cause.
TEST(OutputFile, FailureInTheMiddleIsKeptWhenLaterWritesSucceed) {
  TempDir dir;
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Ignoring SIGXFSZ keeps the process alive past the size limit, so the write returns EFBIG
  // instead.
  std::signal(SIGXFSZ, SIG_IGN);  // over the size limit a write fails with EFBIG instead
  OutputFileBuffer buffer;
  ASSERT_TRUE(buffer.open_for_writing("out.txt"));
  std::ostream out(&buffer);
  rlimit small = previous;
  // A soft file size limit of 4096 bytes, set after the open so that only the writes run into it.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Fails once the file passes 4096 bytes.
  out << std::string(100000, 'x');
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
  // Clears the stream's error state so the tail is written once the limit is lifted.
  out.clear();
  out << "tail\n";
  EXPECT_FALSE(buffer.finish());
  // The reason stays that of the first failure, EFBIG, although the tail was written.
  EXPECT_EQ(buffer.reason(), "File too large");
  const std::string text = read_file("out.txt");
  EXPECT_LT(text.size(), 100000u);
  // The tail lies at the end, after the partial block, so the later write did reach the file.
  EXPECT_EQ(text.substr(text.size() - 5), "tail\n");
}

// The kernel writes the trace through a C stream of its own: the stream is
// found by the file it writes, whatever was opened after it and under any name
// of that file, and its error indicator then tells of a failed write.
TEST(OutputFile, OpenWriteStreamIsFoundByItsFileAndKeepsItsFailure) {
#if !defined(__GLIBC__) || defined(__UCLIBC__)
  // GTEST_SKIP returns from the test, and the code below it is still compiled on every platform.
  GTEST_SKIP() << "streams can be walked only under glibc";
#endif
  TempDir dir;
  std::FILE* trace = std::fopen("trace.vcd", "w");
  ASSERT_NE(trace, nullptr);
  std::FILE* later = std::fopen("later.txt", "w");
  // Opened for reading on the same file, so it must not be taken for the stream that writes it.
  std::FILE* reader = std::fopen("trace.vcd", "r");  // reads it, so not the one that writes it
  ASSERT_NE(later, nullptr);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(symlink("trace.vcd", "link.vcd"), 0);
  EXPECT_EQ(find_open_write_stream("trace.vcd"), trace);
  // The symlink resolves to the same file, so its stream is found under either name.
  EXPECT_EQ(find_open_write_stream("link.vcd"), trace);
  EXPECT_EQ(find_open_write_stream("later.txt"), later);
  EXPECT_EQ(find_open_write_stream("missing.txt"), nullptr);
  std::fclose(trace);
  // A closed stream is no longer found.
  EXPECT_EQ(find_open_write_stream("trace.vcd"), nullptr);
  std::fclose(reader);
  std::fclose(later);

  ASSERT_EQ(symlink("/dev/full", "full.vcd"), 0);
  std::FILE* full = std::fopen("full.vcd", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* found = find_open_write_stream("full.vcd");
  EXPECT_EQ(found, full);
  if (found != nullptr) {
    EXPECT_EQ(std::ferror(found), 0);
    // 64 KiB is large enough that stdio writes part of it to /dev/full before close, and the
    // failed write sets the error indicator seen through the found stream.
    std::fputs(std::string(1 << 16, 'x').c_str(), full);
    EXPECT_NE(std::ferror(found), 0);
  }
  std::fclose(full);
}
