// Applications: time arithmetic, offsets and hyperperiods, deadline counting,
// the QoS check per hyperperiod and the end of applications.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "manager_test_fakes.h"

using namespace manager_test;
using sc_core::sc_time;
using sc_core::SC_MS;
using sc_core::SC_SEC;
using sc_core::SC_US;

namespace {

// Turns an absolute time into the relative wait SystemC expects. Callers pass times in increasing
// order, never one before now.
void at(sc_time t) { sc_core::wait(t - sc_core::sc_time_stamp()); }

// Shortcut to the static application list, which the tests fill and read directly.
std::vector<Application>& applications() { return Reconfiguration_manager_base::applicationVector; }

// Tasks T0, T1, ... that all fit zone RZ0, in one application "app"; setup
// gives each task its times before the application reads them.
struct OneZoneApplication {
  // The log the manager writes to, read back by the tests.
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  // One hardware zone, RZ0, with a single implementation, T0.hw. The tasks reach RZ0 through their
  // fitting_zones.
  OpenManager manager{"Reconfiguration_manager", {hardware_zone("RZ0", {implementation("T0.hw")})}, {}, nullptr,
                      &device, log.stream, nullptr, table};
  LinkPeer testbench{"Testbench"};
  // unique_ptr keeps each task at a fixed address while the vector grows, since raw pointers to
  // the tasks go to bind_to and addApplication.
  std::vector<std::unique_ptr<FakeTask>> tasks;

  OneZoneApplication(std::size_t count, double required_qos,
                     const std::function<void(std::size_t, FakeTask&)>& setup = nullptr) {
    std::vector<Manager_interface*> modules;
    for (std::size_t i = 0; i < count; i++) {
      tasks.push_back(std::make_unique<FakeTask>(("T" + std::to_string(i)).c_str()));
      tasks.back()->fitting_zones = {"RZ0"};
      // setup runs before bind_to and addApplication, so the times it sets are the ones the
      // application reads.
      if (setup) setup(i, *tasks.back());
      tasks.back()->bind_to(manager);
      modules.push_back(tasks.back().get());
    }
    testbench.bind_as_testbench(manager);
    manager.addApplication("app", "app__", modules, required_qos, -1);
    // applicationDefined prints to stdout. The capture keeps that text out of the test output, and
    // the result is discarded.
    testing::internal::CaptureStdout();
    manager.applicationDefined();
    testing::internal::GetCapturedStdout();
  }
};

}  // namespace

TEST(ManagerQoS, TimeArithmetic) {
  struct Case {
    unsigned long long a, b, gcd, lcm;
  };
  // Here a * b = 15 x 2^66 is far past 64 bits, while a / gcd * b = 3 x 5 x 2^33 fits.
  const unsigned long long big = 1ULL << 33;
  const Case cases[] = {
      {0, 0, 0, 0},  // no division by zero
      {0, 7, 7, 0},
      {7, 0, 7, 0},
      {7, 7, 7, 7},
      {12, 18, 6, 36},
      {40000, 60000, 20000, 120000},
      // a * b would overflow; a / gcd * b does not.
      {3 * big, 5 * big, big, 15 * big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
    EXPECT_EQ(computeGCD(c.a, c.b), c.gcd);
    EXPECT_EQ(computeLCM(c.a, c.b), c.lcm);
  }
  // Conversion truncates to whole microseconds: 1.5 us gives 1 and 999 ns gives 0.
  EXPECT_EQ(convertTimeToMicroseconds(sc_time(2, SC_SEC)), 2000000u);
  EXPECT_EQ(convertTimeToMicroseconds(sc_time(1.5, SC_US)), 1u);
  EXPECT_EQ(convertTimeToMicroseconds(sc_time(999, sc_core::SC_NS)), 0u);
}

TEST(ManagerQoS, OffsetAndHyperperiodOfAnApplication) {
  struct TaskSpec {
    sc_time period, deadline, offset;
    std::vector<sc_time> wcets;
  };
  struct Case {
    std::string label;
    std::vector<TaskSpec> tasks;
    sc_time offset, hyperperiod;
  };
  const sc_time zero = sc_core::SC_ZERO_TIME;
  // Two tasks: LCM(40, 60) = 120 ms. An aperiodic task's 8 ms deadline stands in as its
  // hyperperiod. A lone 1.5 us period is kept to the nanosecond. 500 ns and 200 ns each truncate
  // to 0 us, and an LCM with 0 is 0, as the time arithmetic cases show.
  const Case cases[] = {
      {"one task", {{sc_time(10, SC_MS), sc_time(8, SC_MS), zero, {sc_time(1, SC_MS)}}}, zero, sc_time(10, SC_MS)},
      {"aperiodic task", {{zero, sc_time(8, SC_MS), zero, {}}}, zero, sc_time(8, SC_MS)},
      {"one task, not whole microseconds", {{sc_time(1.5, SC_US), zero, zero, {}}}, zero, sc_time(1500, sc_core::SC_NS)},
      {"two tasks",
       {{sc_time(40, SC_MS), zero, zero, {sc_time(3, SC_MS), sc_time(5, SC_MS)}},
        {sc_time(60, SC_MS), zero, sc_time(1, SC_MS), {sc_time(2, SC_MS)}}},
       sc_time(8, SC_MS), sc_time(120, SC_MS)},
      {"two tasks without implementations, under a microsecond",
       {{sc_time(500, sc_core::SC_NS), zero, zero, {}}, {zero, sc_time(200, sc_core::SC_NS), zero, {}}}, zero, zero},
  };
  std::vector<std::unique_ptr<FakeTask>> owned;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Manager_interface*> modules;
    for (const TaskSpec& spec : c.tasks) {
      owned.push_back(std::make_unique<FakeTask>(("T" + std::to_string(owned.size())).c_str()));
      FakeTask* task = owned.back().get();
      task->period = spec.period;
      task->task_deadline = spec.deadline;
      task->offset = spec.offset;
      for (const sc_time& wcet : spec.wcets) task->implementations.push_back(module_implementation("i", Hardware, wcet));
      modules.push_back(task);
    }
    // The fourth and fifth arguments are the first and last indices into modules, here covering
    // every task of the case.
    Application application("app", "app__", 0.0, 0, static_cast<int>(modules.size()) - 1, -1);
    application.computeMinimumSimulationTime(modules);
    EXPECT_EQ(application.getOffset(), c.offset);
    EXPECT_EQ(application.getHyperperiod(), c.hyperperiod);
  }

  // First index 0 and last index -1 name no task, so the hyperperiod stays zero.
  Application empty("empty", "e__", 0.0, 0, -1, -1);
  std::vector<Manager_interface*> none;
  empty.computeMinimumSimulationTime(none);
  EXPECT_EQ(empty.getHyperperiod(), zero);
}

TEST(ManagerQoS, GlobalTimesAndTheirOverrides) {
  FakeTask a("A"), b("B"), c("C");
  a.period = sc_time(40, SC_MS);
  b.period = sc_time(60, SC_MS);
  c.period = sc_time(1.5, SC_US);
  a.implementations = {module_implementation("i", Hardware, sc_time(4, SC_MS))};
  b.implementations = {module_implementation("i", Hardware, sc_time(5, SC_MS))};
  // c appears twice, at indices 1 and 3, so each two-task application below pairs a or b with c.
  std::vector<Manager_interface*> modules = {&a, &c, &b, &c};

  std::vector<Application> none;
  // With no applications, the global hyperperiod is zero.
  Application::computeMinimumSimulationTime(none);
  EXPECT_EQ(Application::getGlobalHypeperiod(), sc_core::SC_ZERO_TIME);

  // Only index 1, c: its 1.5 us period becomes the global hyperperiod, kept exactly rather than
  // truncated to 1 us.
  std::vector<Application> single = {Application("one", "o__", 0.0, 1, 1, -1)};
  single[0].computeMinimumSimulationTime(modules);
  Application::computeMinimumSimulationTime(single);
  EXPECT_EQ(Application::getGlobalHypeperiod(), sc_time(1500, sc_core::SC_NS)) << "kept exactly";

  // Two two-task applications: 40 ms with 1.5 us (-> 40 ms), 60 ms with 1.5 us (-> 60 ms).
  std::vector<Application> two = {Application("first", "f__", 0.0, 0, 1, -1), Application("second", "s__", 0.0, 2, 3, -1)};
  two[0].computeMinimumSimulationTime(modules);
  two[1].computeMinimumSimulationTime(modules);
  ASSERT_EQ(two[0].getHyperperiod(), sc_time(40, SC_MS));
  ASSERT_EQ(two[1].getHyperperiod(), sc_time(60, SC_MS));
  Application::computeMinimumSimulationTime(two);
  EXPECT_EQ(Application::getGlobalHypeperiod(), sc_time(120, SC_MS));
  EXPECT_EQ(Application::getGlobalOffset(), sc_time(5, SC_MS));
  // 125 ms is the global offset plus the global hyperperiod: 5 + 120.
  EXPECT_EQ(Application::getMinimumSimulationTime(), sc_time(125, SC_MS));

  // The setters replace the global offset and hyperperiod, but not the stored minimum simulation
  // time.
  Application::setOffset(sc_core::SC_ZERO_TIME);
  Application::setHyperperiod(sc_time(2, SC_SEC));
  EXPECT_EQ(Application::getGlobalOffset(), sc_core::SC_ZERO_TIME);
  EXPECT_EQ(Application::getGlobalHypeperiod(), sc_time(2, SC_SEC));
  EXPECT_EQ(Application::getMinimumSimulationTime(), sc_time(125, SC_MS)) << "the overrides leave the minimum";
}

TEST(ManagerQoS, HyperperiodCheckThatPasses) {
  TempLog log;
  struct Case {
    int passed, missed;
    double required;
    std::string line;  // empty: nothing logged
    double minimal;
  };
  // Worked cases: 3 passed and 1 missed give 75%, equal to the 75% required, so the check passes.
  // 1 of 3 gives 33.33%. With no deadline at all, nothing is logged and the minimal QoS stays at
  // 100.
  const Case cases[] = {
      {3, 1, 75, "0 s: Achieved 75%, required 75%\n", 75},  // equal passes
      {0, 2, 0, "0 s: Achieved 0%, required 0%\n", 0},     // nothing is required
      {1, 2, 20, "0 s: Achieved 33.3333%, required 20%\n", 33.3333333},
      {0, 0, 50, "", 100},  // no deadline in the hyperperiod
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The case's required QoS, with task 0 as both the first and the last task.
    Application application("app", "app__", c.required, 0, 0, -1);
    for (int i = 0; i < c.passed; i++) application.incrementPassedDeadlines();
    for (int i = 0; i < c.missed; i++) application.incrementMissedDeadlines("T" + std::to_string(i));
    const std::string before = log.content();
    application.checkQoSOnHyperperiod();
    EXPECT_EQ(log.content().substr(before.size()), c.line);
    EXPECT_NEAR(application.getMinimalQoS(), c.minimal, 1e-6);
    EXPECT_TRUE(application.isQoSSatisfied());
    EXPECT_EQ(application.getMissedDeadlinesVector().size(), static_cast<std::size_t>(c.missed));
    EXPECT_FALSE(application.hasMissedDeadlines()) << "the QoS held";
    // The counters start again: an empty hyperperiod logs nothing and forgets the misses.
    const std::string after = log.content();
    // A second check right away sees empty counters.
    application.checkQoSOnHyperperiod();
    EXPECT_EQ(log.content(), after);
    EXPECT_TRUE(application.getMissedDeadlinesVector().empty());
    const int total = c.passed + c.missed;
    // The achieved QoS keeps the whole run's ratio although the per-hyperperiod counters were
    // reset: 1 of 3 gives 33.3%, and 0 of 0 gives 100.
    EXPECT_DOUBLE_EQ(application.getAchievedQoS(), total == 0 ? 100.0 : c.passed * 100.0 / total);
  }
}

// A number other than -1 appends "_<number>" to prefix plus short name, and -1 leaves it off.
TEST(ManagerQoS, NamesOfModules) {
  Application numbered("app", "top__", 0.0, 0, 0, 3);
  Application plain("app", "top__", 0.0, 0, 0, -1);
  EXPECT_EQ(numbered.getFullModuleName("fir"), "top__fir_3");
  EXPECT_EQ(plain.getFullModuleName("fir"), "top__fir");
}

TEST(ManagerQoS, HyperperiodCheckThatFailsStopsTheRun) {
  TempLog log;
  // video requires 80%. The two applications cover task indices 0 and 1.
  applications().push_back(Application("video", "video__", 80, 0, 0, -1));
  applications().push_back(Application("audio", "audio__", 0, 1, 1, -1));
  bool ran_on = false;
  sc_core::sc_spawn([&] {
    Application& video = applications()[0];
    // Three deadlines passed, then one missed at 0.5 ms: 3 of 4 is 75%, under the 80% required.
    for (int i = 0; i < 3; i++) video.incrementPassedDeadlines();
    at(sc_time(0.5, SC_MS));
    video.incrementMissedDeadlines("decoder");
    at(sc_time(1, SC_MS));
    // The failing check stops the simulation at 1 ms, so the thread never reaches 2 ms.
    video.checkQoSOnHyperperiod();
    at(sc_time(2, SC_MS));
    ran_on = true;
  });
  sc_core::sc_start(10, SC_MS);

  EXPECT_FALSE(ran_on);
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(1, SC_MS));
  EXPECT_EQ(log.content(),
            "1 ms: QoS too low on last hyperperiod for task video\n"
            "Achieved 75%, required 80%\n"
            "1 ms: Stopping simulation...\n");
  Application& video = applications()[0];
  EXPECT_FALSE(video.isQoSSatisfied());
  EXPECT_FALSE(video.getStatus());
  EXPECT_EQ(video.getAchievedSimulationTime(), sc_time(1, SC_MS));
  EXPECT_DOUBLE_EQ(video.getMinimalQoS(), 75);
  ASSERT_TRUE(video.hasMissedDeadlines());
  const std::vector<std::pair<std::string, sc_time>> failing = {{"decoder", sc_time(0.5, SC_MS)}};
  EXPECT_EQ(video.getMissedDeadlinesVector(), failing);
  // The failing check ended video, counted once.
  EXPECT_EQ(Reconfiguration_manager_base::nbApplicationTerminated, 1);

  // The run's last, partial hyperperiod is evaluated at its end; the list that
  // failed the QoS stays the one reported.
  video.incrementMissedDeadlines("encoder");
  // The final check sees only the encoder miss since the reset, 0 of 1, so the minimal QoS drops
  // to 0. The reported list stays the one from the failing hyperperiod.
  video.checkQoSOnFinalHyperperiod();
  EXPECT_DOUBLE_EQ(video.getMinimalQoS(), 0);
  EXPECT_EQ(video.getMissedDeadlinesVector(), failing);
}

TEST(ManagerQoS, RunStopsWhenEveryApplicationHasEnded) {
  applications().push_back(Application("a", "a__", 0, 0, 0, -1));
  applications().push_back(Application("b", "b__", 0, 1, 1, -1));
  std::vector<sc_time> after_each;
  sc_core::sc_spawn([&] {
    at(sc_time(1, SC_MS));
    // a ends at 1 ms with success. The run goes on because b has not ended.
    Reconfiguration_manager_base::endApplication("a", true);
    // The same end reported again counts once: b has not ended.
    Reconfiguration_manager_base::endApplication("a", true);
    at(sc_time(2, SC_MS));
    after_each.push_back(sc_core::sc_time_stamp());
    // b's end makes every application ended, so the run stops at 2 ms and the thread never records
    // 3 ms.
    Reconfiguration_manager_base::endApplication("b", true);
    at(sc_time(3, SC_MS));
    after_each.push_back(sc_core::sc_time_stamp());
  });
  sc_core::sc_start(10, SC_MS);

  EXPECT_EQ(after_each, std::vector<sc_time>({sc_time(2, SC_MS)})) << "the first end does not stop the run";
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(2, SC_MS));
  EXPECT_TRUE(applications()[0].getStatus());
  EXPECT_EQ(applications()[0].getAchievedSimulationTime(), sc_time(1, SC_MS));
  EXPECT_EQ(applications()[1].getAchievedSimulationTime(), sc_time(2, SC_MS));

  // A late report stops nothing a second time, and changes nothing of the end.
  testing::internal::CaptureStdout();
  Reconfiguration_manager_base::endApplication("a", false);
  const std::string late = testing::internal::GetCapturedStdout();
  // Standard output must contain no text mentioning sc_stop.
  EXPECT_EQ(late.find("sc_stop"), std::string::npos) << late;
  EXPECT_EQ(Reconfiguration_manager_base::nbApplicationTerminated, 2);
  EXPECT_TRUE(applications()[0].getStatus());
  EXPECT_EQ(applications()[0].getAchievedSimulationTime(), sc_time(1, SC_MS));
}

// One application ending with failure stops the run at that moment, although b has not ended.
TEST(ManagerQoS, FailedApplicationStopsTheRunAtOnce) {
  applications().push_back(Application("a", "a__", 0, 0, 0, -1));
  applications().push_back(Application("b", "b__", 50, 1, 1, -1));
  sc_core::sc_spawn([&] {
    at(sc_time(1, SC_MS));
    Reconfiguration_manager_base::endApplication("a", false);
    at(sc_time(2, SC_MS));
  });
  sc_core::sc_start(10, SC_MS);
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(1, SC_MS));
  EXPECT_FALSE(applications()[0].getStatus());
  EXPECT_EQ(applications()[0].getAchievedSimulationTime(), sc_time(1, SC_MS));
}

TEST(ManagerQoS, FinalCheckThatFailsStaysVisible) {
  TempLog log;
  applications().push_back(Application("a", "a__", 50, 0, 0, -1));
  applications().push_back(Application("b", "b__", 0, 1, 1, -1));
  sc_core::sc_spawn([&] {
    at(sc_time(1, SC_MS));
    // The sink reports success, but its last partial hyperperiod fails the QoS.
    applications()[0].incrementMissedDeadlines("t");
    // The end is reported with success at 1 ms. The final partial check sees 0 of 1 against the
    // 50% required.
    Reconfiguration_manager_base::endApplication("a", true);
  });
  sc_core::sc_start(10, SC_MS);
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(1, SC_MS));
  EXPECT_TRUE(applications()[0].getStatus()) << "the outer call sets the status it was given";
  EXPECT_FALSE(applications()[0].isQoSSatisfied());
  EXPECT_EQ(Reconfiguration_manager_base::nbApplicationTerminated, 1) << "one application ended, once";
}

TEST(ManagerQoS, HyperperiodsAfterTheGlobalOverrides) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {hardware_zone("RZ0", {implementation("A.hw")})}, {}, nullptr,
                      &device, log.stream, nullptr, table);
  FakeTask a("A");
  LinkPeer testbench("Testbench");
  a.fitting_zones = {"RZ0"};
  a.period = sc_time(100, SC_MS);
  a.task_deadline = sc_time(1, SC_SEC);  // activation k is due 1 s + k x 100 ms
  a.bind_to(manager);
  testbench.bind_as_testbench(manager);
  manager.addApplication("app", "app__", {&a}, 0.0, -1);
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  testing::internal::GetCapturedStdout();
  // The overrides come after applicationDefined: zero offset and a 2 s hyperperiod. Hyperperiod n
  // then covers [(n - 1) x 2 s, n x 2 s).
  Application::setOffset(sc_core::SC_ZERO_TIME);
  Application::setHyperperiod(sc_time(2, SC_SEC));

  const std::size_t elaboration_log = log.content().size();
  // Before the run the status reads "Offset". At 1 s, 3 s and 4.05 s it reads hyperperiods 1, 2
  // and 3.
  std::vector<std::string> texts = {decode(manager.trace_packet->hyperperiod_status)};
  sc_core::sc_spawn([&] {
    at(sc_time(1, SC_SEC));
    texts.push_back(decode(manager.trace_packet->hyperperiod_status));
    // Owner -1 opens activation 0, due at 1 s.
    manager.update_deadline(0, -1);
    manager.check_deadline(0);  // exactly at the deadline: met
    at(sc_time(3, SC_SEC));
    texts.push_back(decode(manager.trace_packet->hyperperiod_status));
    // This opens activation 1, due at 1.1 s, so the end checked at 3 s is late.
    manager.update_deadline(0, -1);
    manager.check_deadline(0);  // missed: due at 1.1 s
    at(sc_time(4050, SC_MS));
    texts.push_back(decode(manager.trace_packet->hyperperiod_status));
  });
  sc_core::sc_start(4.1, SC_SEC);

  EXPECT_EQ(texts, std::vector<std::string>({"Offset", "Hyperperiod 1", "Hyperperiod 2", "Hyperperiod 3"}));
  // The request time is read once per update_deadline call.
  EXPECT_EQ(a.request_time_calls, 2);
  // The hyperperiod ending at 2 s saw one met end (100%) and the one ending at 4 s one missed end
  // (0%). Over the run, 1 of 2 gives 50%.
  EXPECT_EQ(log.content().substr(elaboration_log), "2 s: Achieved 100%, required 0%\n4 s: Achieved 0%, required 0%\n");
  EXPECT_DOUBLE_EQ(applications()[0].getAchievedQoS(), 50);
}

// Which deadline each end of computation is checked against, whatever the
// order of the requests for a task's activations and of its ends.
TEST(ManagerQoS, EachEndIsCheckedAgainstTheDeadlineOfItsActivation) {
  struct Step {
    double at_ms;
    int owner;           // the request's sender; the end of computation when kEnd
    double deadline_ms;  // the module's deadline at the request
  };
  // An owner value no task uses, marking a step as an end of computation.
  const int kEnd = 1000;
  struct Case {
    std::string label;
    std::vector<Step> steps;
    std::vector<double> missed_deadlines_ms;  // of the ends that miss, in order
    int met;
    // A periodic task's module counts the ends of its activations: a request
    // while one is open gets that one's deadline.
    double period_ms = 0, offset_ms = 0, task_deadline_ms = 0;
  };
  // First case: requests at 1 ms (due 2) and 1.5 ms (due 4). The end at 3 ms is checked against 2
  // and misses, and the end at 3.5 ms is checked against 4 and meets. Second case: requests from
  // owners 4 and 5 form one activation with the later deadline, 3.6, so the end at 3.5 ms meets
  // it.
  const std::vector<Case> cases = {
      {"next request before a late end",
       {{1, -1, 2}, {1.5, -1, 4}, {3, kEnd, 0}, {3.5, kEnd, 0}},
       {2},
       1},
      {"two predecessors: one activation, the latest deadline",
       {{1, 4, 2}, {1.2, 5, 3.6}, {3.5, kEnd, 0}},
       {},
       1},
      {"two predecessors, the next activation's first request before the end",
       {{1, 4, 2}, {1.1, 5, 2.2}, {1.3, 4, 9}, {3, kEnd, 0}, {3.1, 5, 3.2}, {3.3, kEnd, 0}},
       {2.2, 3.2},
       0},
      {"a predecessor's second request before the other's first",
       {{1, 4, 2}, {1.1, 4, 5}, {1.2, 5, 3}, {2.5, kEnd, 0}, {4, kEnd, 0}},
       {},
       2},
      {"three activations open at once",
       {{1, -1, 2}, {1.1, -1, 3}, {1.2, -1, 4}, {2.5, kEnd, 0}, {2.6, kEnd, 0}, {4.5, kEnd, 0}},
       {2, 4},
       1},
      {"an end with none open: the last deadline",
       {{1, -1, 2}, {1.5, kEnd, 0}, {2.5, kEnd, 0}},
       {2},
       1},
      // Due 0.3 + 0.8 + k ms. Activation 1 is requested while 0 runs; the
      // request for 3 comes after the module has counted the end of 2, before
      // the manager closes 2; 3 ends late.
      {"periodic, offset + deadline over the period: each activation its own deadline",
       {{0.02, 4, 1.1},
        {1.02, 4, 1.1},
        {1.05, kEnd, 0},
        {1.8, kEnd, 0},
        {2.02, 4, 3.1},
        {3.02, 4, 4.1},
        {3.05, kEnd, 0},
        {4.5, kEnd, 0}},
       {4.1},
       3,
       1, 0.3, 0.8},
      {"periodic, two predecessors: a request joining an open activation keeps its number",
       {{0.02, 4, 1.1},
        {0.03, 5, 1.1},
        {1.02, 4, 1.1},
        {1.05, kEnd, 0},
        {1.06, 5, 2.1},
        {2.02, 4, 2.1},
        {2.03, 5, 2.1},
        {2.08, kEnd, 0},
        {3.12, kEnd, 0}},
       {3.1},
       2,
       1, 0.3, 0.8},
  };

  // Task i carries case i's period, offset and deadline, all zero for the aperiodic cases.
  OneZoneApplication f(cases.size(), 0.0, [&](std::size_t i, FakeTask& task) {
    task.period = sc_time(cases[i].period_ms, SC_MS);
    task.offset = sc_time(cases[i].offset_ms, SC_MS);
    task.task_deadline = sc_time(cases[i].task_deadline_ms, SC_MS);
  });
  // One application counts every case: each case's ends are told apart by its task.
  std::vector<std::vector<std::string>> missed(cases.size());
  for (std::size_t i = 0; i < cases.size(); i++) {
    // One thread per case, all in the same run. Capturing i by value keeps each thread on its own
    // case.
    sc_core::sc_spawn([&, i] {
      for (const Step& step : cases[i].steps) {
        at(sc_time(step.at_ms, SC_MS));
        if (step.owner == kEnd) {
          f.manager.check_deadline(static_cast<int>(i));
        } else {
          // The module's deadline is set before update_deadline reads it.
          f.tasks[i]->deadline_time = sc_time(step.deadline_ms, SC_MS);
          f.manager.update_deadline(static_cast<int>(i), step.owner);
        }
      }
    });
  }
  // Verbose mode is on only while the run writes the log parsed below.
  Utils::VERBOSE_MODE = true;
  sc_core::sc_start(10, SC_MS);
  Utils::VERBOSE_MODE = false;

  // "<time>: Constraint not met for task <name>" then "<time>: Deadline: <deadline>".
  std::map<std::string, std::vector<std::string>> deadlines_missed;
  std::istringstream lines(f.log.content());
  // A "Deadline:" line is credited to the task named on the latest "Constraint not met" line. 30
  // and 12 are the lengths of the two markers searched for.
  for (std::string line, task; std::getline(lines, line);) {
    const std::size_t name = line.find(": Constraint not met for task ");
    if (name != std::string::npos) task = line.substr(name + 30);
    const std::size_t deadline = line.find(": Deadline: ");
    if (deadline != std::string::npos) deadlines_missed[task].push_back(line.substr(deadline + 12));
  }
  int met = 0, ends = 0;
  for (std::size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].label);
    std::vector<std::string> expected;
    // Expected deadlines use sc_time's own text form, the same one the log uses.
    for (double d : cases[i].missed_deadlines_ms) expected.push_back(sc_time(d, SC_MS).to_string());
    EXPECT_EQ(deadlines_missed["T" + std::to_string(i)], expected);
    met += cases[i].met;
    for (const Step& step : cases[i].steps) ends += step.owner == kEnd;
  }
  // All cases share one application, so its QoS is the met ends over all ends of every case.
  EXPECT_DOUBLE_EQ(applications()[0].getAchievedQoS(), met * 100.0 / ends);
}

// At the end of the run, an activation still open past its deadline is a
// missed deadline of its application, counted once; the final partial
// hyperperiod is evaluated with it, without ending the application.
TEST(ManagerQoS, DeadlinesPassedWithTheActivationOpenAreMissedAtTheEnd) {
  struct Step {
    double at_ms;
    bool end;            // an end of computation, else a request
    double deadline_ms;  // the module's deadline at a request
  };
  struct Case {
    std::string label;
    std::vector<Step> steps;
    bool missed_at_end;
  };
  // The run ends at 5 ms; the hyperperiod at 4 ms evaluates the ends before it.
  const std::vector<Case> cases = {
      {"open past its deadline", {{1, false, 2}}, true},
      {"open, due at the end", {{1, false, 5}}, false},
      {"open, due after the end", {{1, false, 9}}, false},
      {"ended late, then the next one open past its deadline", {{1, false, 1.5}, {2, true, 0}, {2.5, false, 3}}, true},
      {"ended in time", {{1, false, 3}, {2, true, 0}}, false},
  };

  // A required QoS the final hyperperiod falls short of.
  OneZoneApplication f(cases.size(), 50.0);
  // Zero offset and 4 ms hyperperiods: the check at 4 ms covers the ends before it, and the run
  // stops at 5 ms.
  Application::setOffset(sc_core::SC_ZERO_TIME);
  Application::setHyperperiod(sc_time(4, SC_MS));
  for (std::size_t i = 0; i < cases.size(); i++) {
    sc_core::sc_spawn([&, i] {
      for (const Step& step : cases[i].steps) {
        at(sc_time(step.at_ms, SC_MS));
        if (step.end) {
          f.manager.check_deadline(static_cast<int>(i));
        } else {
          f.tasks[i]->deadline_time = sc_time(step.deadline_ms, SC_MS);
          f.manager.update_deadline(static_cast<int>(i), -1);
        }
      }
    });
  }
  sc_core::sc_start(5, SC_MS);
  const std::size_t run_log = f.log.content().size();
  // The second call adds nothing, as the log and the miss list show.
  f.manager.count_deadlines_passed_at_end();
  f.manager.count_deadlines_passed_at_end();

  // Ends: one late, one in time, evaluated at 4 ms (50 %); then the two open
  // past their deadlines alone in the final partial hyperperiod (0 %).
  Application& app = applications()[0];
  EXPECT_EQ(f.log.content().substr(run_log), "5 ms: Achieved 0%, required 50%\n") << "evaluated once, not stopped";
  // Over the run, 1 met out of 4 (the late end, the timely end and two open misses) gives 25%.
  EXPECT_DOUBLE_EQ(app.getAchievedQoS(), 25);
  EXPECT_DOUBLE_EQ(app.getMinimalQoS(), 0);
  std::vector<std::pair<std::string, sc_time>> expected;
  for (std::size_t i = 0; i < cases.size(); i++)
    if (cases[i].missed_at_end) expected.emplace_back(f.tasks[i]->getName(), sc_time(5, SC_MS));
  // Misses found at the end carry the end time, 5 ms, not their deadlines. The case due exactly at
  // 5 ms is not among them.
  EXPECT_EQ(app.getMissedDeadlinesVector(), expected);
  EXPECT_TRUE(app.isQoSSatisfied()) << "the verdict is the run's";
  // The application was evaluated but not ended: its status is false and no termination is
  // counted.
  EXPECT_FALSE(app.getStatus());
  EXPECT_EQ(Reconfiguration_manager_base::nbApplicationTerminated, 0);
}

// With period and deadline both zero the global hyperperiod is zero. The run still advances to 1
// ms, and the status reads hyperperiod 1.
TEST(ManagerQoS, ZeroHyperperiodDoesNotHoldTimeStill) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {hardware_zone("RZ0", {implementation("A.hw")})}, {}, nullptr,
                      &device, log.stream, nullptr, table);
  FakeTask a("A");
  LinkPeer testbench("Testbench");
  a.fitting_zones = {"RZ0"};  // period and deadline 0: no hyperperiod
  a.bind_to(manager);
  testbench.bind_as_testbench(manager);
  manager.addApplication("app", "app__", {&a}, 0.0, -1);
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(Application::getGlobalHypeperiod(), sc_core::SC_ZERO_TIME);

  sc_core::sc_start(1, SC_MS);
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(1, SC_MS));
  EXPECT_EQ(decode(manager.trace_packet->hyperperiod_status), "Hyperperiod 1");
}

// Task 7 belongs to no application, so the lookup gives -1 and prints an error line on stderr.
// Task 0, the only task of "app", gives application 0.
TEST(ManagerQoS, TaskOfNoApplicationIsReported) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {}, {}, nullptr, &device, log.stream, nullptr, table);
  FakeTask a("A");
  manager.addApplication("app", "app__", {&a}, 0.0, -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(manager.getApplicationIncludingTask(7), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Unable to find the application instanciating task 7\n");
  EXPECT_EQ(manager.getApplicationIncludingTask(0), 0);
}
