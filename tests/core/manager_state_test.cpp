// Task and zone state machines: status texts decoded from the waveform words,
// zone states, running-time accounting and the monitor events.

#include <gtest/gtest.h>

#include <stdexcept>

#include "manager_test_fakes.h"

using namespace manager_test;
using sc_core::sc_time;
using sc_core::SC_MS;

namespace {

// A hardware zone "RZ0" hosting A, a core, task A (id 0) and static task S (id 1).
struct StateFixture {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  // Zone list order gives the zone indices that set_task_state takes: RZ0 is 0 and CORE is 1.
  RZ* zone = hardware_zone("RZ0", {implementation("A.hw")});
  RZ* processor = core("CORE", {implementation("A.sw")});
  OpenManager manager{"Reconfiguration_manager", {zone, processor}, {}, nullptr, &device, log.stream, nullptr, table};
  FakeTask a{"A"};
  FakeTask s{"S"};
  LinkPeer testbench{"Testbench"};

  // Task ids follow the order given to addApplication: A is 0 and S is 1.
  StateFixture() {
    a.fitting_zones = {"RZ0"};
    s.static_task = true;
    a.period = s.period = sc_time(10, SC_MS);
    a.bind_to(manager);
    s.bind_to(manager);
    testbench.bind_as_testbench(manager);
    manager.addApplication("app", "app__", {&a, &s}, 0.0, -1);
    // Whatever applicationDefined prints to stdout is captured and thrown away.
    testing::internal::CaptureStdout();
    manager.applicationDefined();
    testing::internal::GetCapturedStdout();
  }

  // The waveform words hold the status text in encoded form. decode turns them back into strings
  // for comparison.
  std::string task_text(int task) { return decode(manager.trace_packet->module_status[task]); }
  std::string zone_text() { return decode(manager.trace_packet->rz_status[0]); }
};

// One state change and what must follow it: the stored state, the task's status text, and zone 0's
// state and text.
struct Row {
  int task;
  int zone;
  int state;
  bool waiting_as_running;
  std::string task_text;
  RZState zone_state;
  std::string zone_text;
};

}  // namespace

// One fixture serves all rows, so a row whose state leaves the zone alone shows what the previous
// row set. INACTIVE reads Blank first and Mapped after MAPPED. The IDLE rows after the unknown
// states 42 and -3 show the zone recovers from the NULL row.
TEST(ManagerStates, TaskTextAndZoneStateFollowEachState) {
  StateFixture f;
  const std::string rz = "RZ0";
  const Row rows[] = {
      {0, 0, INACTIVE, false, "Inactive", Blank, "BLANK"},
      {0, 0, QUEUED, false, "Queued ", Blank, "BLANK"},
      {0, 0, CONFIG, false, named("Config ", rz), Reconfiguring, "Config A.hw"},
      {0, 0, CONTEXT_RESTORE, false, named("Context restore", rz), Running, "Running A.hw"},
      {0, 0, IDLE, false, named("Idle ", rz), Active, "Active A.hw"},
      {0, 0, RUNNING, false, named("Running ", rz), Running, "Running A.hw"},
      {0, 0, WAITING, false, named("Waiting ", rz), Active, "Active A.hw"},
      {0, 0, WAITING, true, named("Waiting ", rz), Running, "Running A.hw"},
      {0, 0, PREEMPTED_MAPPED, false, named("Preempted/Mapped ", rz), Mapped, "Mapped A.hw"},
      {0, 0, CONTEXT_SAVE, false, named("Context save", rz), Running, "Running A.hw"},
      {0, 0, PREEMPTED_INACTIVE, false, "Preempted/Inactive", Running, "Running A.hw"},
      {0, 0, MAPPED, false, named("Mapped ", rz), Mapped, "Mapped A.hw"},
      {0, 0, INACTIVE, false, "Inactive", Mapped, "Mapped A.hw"},
      {0, 0, STATIC, false, named("NULL", rz), Blank, "BLANK"},
      {0, 0, IDLE, false, named("Idle ", rz), Active, "Active A.hw"},
      // States outside the table are shown as the NULL row.
      {0, 0, 42, false, named("NULL", rz), Blank, "BLANK"},
      {0, 0, IDLE, false, named("Idle ", rz), Active, "Active A.hw"},
      {0, 0, -3, false, named("NULL", rz), Blank, "BLANK"},
      {0, 0, IDLE, false, named("Idle ", rz), Active, "Active A.hw"},
      // A static task is named "Static" and its zone is left alone.
      {1, 0, RUNNING, false, named("Running ", "Static"), Active, "Active A.hw"},
      {1, 0, CONFIG, false, named("Config ", "Static"), Active, "Active A.hw"},
      // A task hosted nowhere (zone -1) changes no zone.
      {0, -1, RUNNING, false, "Running ", Active, "Active A.hw"},
      {0, -1, INACTIVE, false, "Inactive", Active, "Active A.hw"},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE("row " + std::to_string(index++));
    // The same WAITING state gives an Active zone with this flag off and a Running zone with it
    // on. The flag is static, so it is cleared after the loop.
    Reconfiguration_manager_base::CONSIDER_WAITING_STATE_AS_RUNNING_MODE = row.waiting_as_running;
    f.manager.set_task_state(row.task, row.zone, static_cast<Task_state>(row.state));
    // The state is stored as given, even values outside the enumeration such as 42 and -3.
    EXPECT_EQ(static_cast<int>(f.manager.Scheduler_get_task_state(row.task)), row.state);
    EXPECT_EQ(f.task_text(row.task), row.task_text);
    EXPECT_EQ(f.zone->getRZState(), row.zone_state);
    EXPECT_EQ(f.zone_text(), row.zone_text);
  }
  Reconfiguration_manager_base::CONSIDER_WAITING_STATE_AS_RUNNING_MODE = false;
  // Every row names zone 0 or -1, so CORE keeps its initial Blank.
  EXPECT_EQ(f.processor->getRZState(), Blank) << "only the named zone changes";
}

// A zone with no recorded occupant, and task index 2 when only tasks 0 and 1 exist, both throw
// std::out_of_range.
TEST(ManagerStates, TaskStateOfAZoneNeedsAnOccupant) {
  StateFixture f;
  EXPECT_THROW(f.manager.Scheduler_get_task_state(f.zone), std::out_of_range);
  EXPECT_THROW(f.manager.Scheduler_get_task_state(2), std::out_of_range);
  // Recording A as the occupant is what lets the zone's task state be read afterwards.
  f.manager.Scheduler_set_current_task(f.zone, 0);
  EXPECT_FALSE(f.manager.Scheduler_is_RZ_blank(f.zone));
  f.manager.set_task_state(0, 0, MAPPED);
  EXPECT_EQ(f.manager.Scheduler_get_task_state(f.zone), MAPPED);
}

// -1 is a task hosted nowhere; any other index outside the zone list is a
// caller's error that the zone lookup refuses, wherever the zone is used.
TEST(ManagerStates, ZoneIndexOutsideTheListThrows) {
  StateFixture f;  // zones 0 (RZ0) and 1 (CORE); task 1 is static
  struct Case {
    int task;
    int zone;
    Task_state state;
    bool throws;
  };
  const Case cases[] = {
      {0, 2, RUNNING, true},
      {0, 2, INACTIVE, true},
      {0, -2, IDLE, true},
      {0, 1000, CONFIG, true},
      {1, 2, INACTIVE, true},  // INACTIVE reads the zone even for a static task
      {0, -1, RUNNING, false},
      {0, -1, INACTIVE, false},
      // No zone is used here, so none is looked up.
      {0, 2, QUEUED, false},
      {0, 2, PREEMPTED_INACTIVE, false},
      {1, 2, RUNNING, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(index++));
    if (c.throws)
      EXPECT_THROW(f.manager.set_task_state(c.task, c.zone, c.state), std::out_of_range);
    else
      EXPECT_NO_THROW(f.manager.set_task_state(c.task, c.zone, c.state));
    // After each case, thrown or not, both zones are still Blank and zone 0's text still reads
    // BLANK.
    EXPECT_EQ(f.zone->getRZState(), Blank);
    EXPECT_EQ(f.processor->getRZState(), Blank);
    EXPECT_EQ(f.zone_text(), "BLANK");
  }
}

TEST(ManagerStates, StateTableLogNamesEveryTask) {
  StateFixture f;
  f.manager.set_task_state(0, 0, RUNNING);
  // An unknown state is listed by its number, as "S: 42".
  f.manager.set_task_state(1, 0, static_cast<Task_state>(42));
  f.manager.Scheduler_display_task_state_table();
  // Without VERBOSE_MODE the table is not written, so no "\tA: " line appears.
  EXPECT_EQ(f.log.content().find("\tA: "), std::string::npos) << "the state table is optional";
  Utils::VERBOSE_MODE = true;
  f.manager.Scheduler_display_task_state_table();
  Utils::VERBOSE_MODE = false;
  EXPECT_NE(f.log.content().find("\tA: RUNNING\n\tS: 42\n"), std::string::npos) << f.log.content();
}

TEST(ManagerStates, ZoneChangesAfterAStoppedRunRaiseNoKernelError) {
  StateFixture f;
  f.manager.setMonitoringEvent(1);
  sc_core::sc_spawn([] {
    sc_core::wait(1, SC_MS);
    sc_core::sc_stop();
  });
  // The spawned process stops the kernel at 1 ms, well before the 10 ms asked for.
  sc_core::sc_start(10, SC_MS);
  ASSERT_EQ(sc_core::sc_get_status(), sc_core::SC_STOPPED);
  // The end-of-run closing of the accounting sets every zone once more.
  EXPECT_NO_THROW(f.manager.set_rz_state(0, Blank));
  EXPECT_NO_THROW(f.manager.set_task_state(0, 0, IDLE));
  // After the stop, IDLE still moves the zone to Active.
  EXPECT_EQ(f.zone->getRZState(), Active);
}

TEST(ManagerStates, RunningTimeCountsOnlyRunningSpans) {
  StateFixture f;
  f.manager.setMonitoringEvent(1);
  int task_events = 0;
  int zone_events = 0;
  std::vector<sc_time> running_samples;
  std::vector<sc_time> last_changes;

  sc_core::sc_spawn([&] {
    while (true) {
      sc_core::wait(f.manager.updateTaskStateEvent(0));
      task_events++;
    }
  });
  sc_core::sc_spawn([&] {
    while (true) {
      sc_core::wait(f.manager.updateRZStateEvent(0));
      zone_events++;
    }
  });
  sc_core::sc_spawn([&] {
    // Waits until the absolute time ms. This assumes the target is not earlier than the current
    // time.
    auto at = [](double ms) { sc_core::wait(sc_time(ms, SC_MS) - sc_core::sc_time_stamp()); };
    auto sample = [&] { running_samples.push_back(f.manager.Scheduler_get_task_running_time(0)); };
    at(1);
    // Entering RUNNING at 1 ms starts the span. The second RUNNING at 2 ms does not restart it, so
    // 3 ms reads 2 ms (1 to 3).
    f.manager.set_task_state(0, 0, RUNNING);
    at(1.5);
    sample();  // 0.5 ms: the current run counts
    at(2);
    f.manager.set_task_state(0, 0, RUNNING);
    at(3);
    sample();  // 2 ms
    at(5);
    // Leaving RUNNING at 5 ms freezes the total at 4 ms. QUEUED and CONFIG keep both the total and
    // last_change at 5 ms.
    f.manager.set_task_state(0, 0, WAITING);
    at(6);
    sample();  // 4 ms, no longer growing
    f.manager.set_task_state(0, 0, QUEUED);
    last_changes.push_back(f.manager.running_time_information[0].last_change);
    at(7);
    f.manager.set_task_state(0, 0, CONFIG);
    last_changes.push_back(f.manager.running_time_information[0].last_change);
    sample();  // still 4 ms
    at(8);
    // IDLE resets the accounting: the total reads zero and last_change returns to zero.
    f.manager.set_task_state(0, 0, IDLE);
    sample();  // dropped
    last_changes.push_back(f.manager.running_time_information[0].last_change);
    at(9);
    f.manager.set_task_state(0, 0, IDLE);  // no change, still an event
  });
  sc_core::sc_start(10, SC_MS);

  EXPECT_EQ(running_samples, std::vector<sc_time>({sc_time(0.5, SC_MS), sc_time(2, SC_MS), sc_time(4, SC_MS),
                                                   sc_time(4, SC_MS), sc_core::SC_ZERO_TIME}));
  EXPECT_EQ(last_changes, std::vector<sc_time>({sc_time(5, SC_MS), sc_time(5, SC_MS), sc_core::SC_ZERO_TIME}));
  // Seven set_task_state calls, each raising the task event, including the repeated IDLE at 9 ms.
  EXPECT_EQ(task_events, 7);
  // Six of the seven calls update zone 0; the QUEUED call does not.
  EXPECT_EQ(zone_events, 6) << "every call but QUEUED changes the zone";
}
