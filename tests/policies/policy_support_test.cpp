// Cost terms and support routines shared by the policies.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_scheduler.h"
#include "user_parameters.h"
#include "user_scheduling.h"

using namespace sc_core;
using fake::FakeScheduler;
using fake::make_implementation;

// Expected energies, in the mJ the policy traces print. T.hw runs 1 ms at 100.0, giving 0.1.
// Reconfiguration energy scales with slice count: 1000 slices give 0.9072 and 2000 exactly twice
// that. A zone without a slice count and a software core both cost 0. Software energy ignores the
// 0.0 power and equals the worst-case time in milliseconds, so 2 ms gives 2, doubled to 4 when the
// core is busy.
TEST(CostTerms, EnergiesOfASmallPlatform) {
  FakeScheduler s;
  TaskImplementation hw = make_implementation("T.hw", "nT", sc_time(1, SC_MS), 100.0, 500000);
  TaskImplementation sw = make_implementation("T.sw", "", sc_time(2, SC_MS), 0.0);
  RZ* rz1000 = s.add_zone("RZ0", Hardware, {hw}, 1000);
  RZ* rz2000 = s.add_zone("RZ1", Hardware, {hw}, 2000);
  // Created without a slice count, so its reconfiguration energy is expected to be exactly 0.
  RZ* no_slice = s.add_zone("RZ2", Hardware, {hw});
  RZ* core = s.add_zone("Core_0", Software, {sw});

  EXPECT_DOUBLE_EQ(execution_energy(hw), 0.1);
  EXPECT_DOUBLE_EQ(area_reconfiguration_energy(rz1000), 0.9072);
  EXPECT_DOUBLE_EQ(area_reconfiguration_energy(rz2000), 1.8144);
  EXPECT_EQ(area_reconfiguration_energy(no_slice), 0.0);
  EXPECT_EQ(area_reconfiguration_energy(core), 0.0);
  EXPECT_DOUBLE_EQ(reconfiguration_time_energy(hw), 0.028);
  EXPECT_DOUBLE_EQ(software_energy(sw, false), 2.0);
  EXPECT_DOUBLE_EQ(software_energy(sw, true), 4.0);
}

// same_netlist compares the implementation's netlist with the one the zone currently holds. A
// blank zone counts as holding its first implementation, so x matches and t does not until t is
// loaded.
TEST(CostTerms, SameNetlistAndBusyZone) {
  FakeScheduler s;
  TaskImplementation x = make_implementation("X.hw", "nX", sc_time(1, SC_MS), 1.0);
  TaskImplementation t = make_implementation("T.hw", "nT", sc_time(1, SC_MS), 1.0);
  TaskImplementation unnamed = make_implementation("T.sw", "", sc_time(1, SC_MS), 1.0);
  RZ* zone = s.add_zone("RZ0", Hardware, {x, t}, 10);
  RZ* core = s.add_zone("Core_0", Software, {unnamed});
  const int task_x = s.add_task("X");

  // A blank zone holds its first implementation.
  EXPECT_TRUE(same_netlist(x, zone));
  EXPECT_FALSE(same_netlist(t, zone));
  // An empty netlist name matches nothing, itself included.
  EXPECT_FALSE(same_netlist(unnamed, core));

  struct Case {
    Task_state state;
    bool busy;
  };
  // Pairs each task state with whether a zone occupied in that state counts as busy. Only the two
  // mapped states leave the zone free; every other listed state makes it busy.
  const std::vector<Case> cases = {{MAPPED, false}, {PREEMPTED_MAPPED, false}, {RUNNING, true}, {IDLE, true},
                                   {QUEUED, true},  {CONFIG, true},           {WAITING, true}};
  // Before any occupy the zone is blank, and a blank zone is not busy.
  EXPECT_FALSE(busy_zone(s, zone));
  for (const Case& c : cases) {
    SCOPED_TRACE(Task_state_string[c.state]);
    // Loads implementation index 1 (T.hw, netlist nT) under task X. same_netlist(t, zone) then
    // holds in every state, so the check follows the loaded implementation and not the task that
    // owns the zone.
    s.occupy(zone, task_x, 1, c.state);
    EXPECT_EQ(busy_zone(s, zone), c.busy);
    EXPECT_TRUE(same_netlist(t, zone));
  }
}

namespace {

// One blanking scenario. what labels the trace and setup builds the platform in a fresh scheduler.
// operating_point_after is the global_operating_point expected once blanking_algo returns, text is
// the exact log output, and set_blank_calls lists the expected set_blank calls in order.
struct BlankingCase {
  const char* what;
  std::function<void(FakeScheduler&)> setup;
  int operating_point_after;
  std::string text;
  std::vector<std::string> set_blank_calls;
};

}  // namespace

TEST(BlankingAlgo, BlanksOnlyAnIdlePlatformAndResetsTheCores) {
  const TaskImplementation a = make_implementation("A.hw", "nA", sc_time(1, SC_MS), 1.0);
  const TaskImplementation b = make_implementation("B.sw", "", sc_time(1, SC_MS), 1.0);
  // Three 10-slice zones and one core, with tasks A0, A1 and B at ids 0, 1 and 2. place indexes
  // zones in creation order: 0 to 2 are the hardware zones and 3 is Core_0.
  auto platform = [&](FakeScheduler& s) {
    s.add_zone("Z0", Hardware, {a}, 10);
    s.add_zone("Z1", Hardware, {a}, 10);
    s.add_zone("Z2", Hardware, {a}, 10);
    s.add_zone("Core_0", Software, {b});
    s.add_task("A0");
    s.add_task("A1");
    s.add_task("B");
  };
  // Always loads implementation index 0 of the zone, so every placed task holds netlist nA or the
  // core's sw.
  auto place = [](FakeScheduler& s, int zone, int task, Task_state state) {
    s.occupy(s.zones.at(zone).get(), task, 0, state);
  };

  // In these cases the point stays at 2 only while a core is running, and drops to 0 otherwise.
  // With nothing waiting, each mapped zone logs a WE CAN BLANK line. set_blank reaches every zone,
  // unoccupied Z1 and Core_0 included, only when no occupied zone is in any other state. The log
  // lines share a single trailing newline.
  const std::vector<BlankingCase> cases = {
      {"no zones", [](FakeScheduler&) {}, 0, "", {}},
      {"requests waiting",
       [&](FakeScheduler& s) {
         platform(s);
         place(s, 0, 0, MAPPED);
         s.request(1, -1);
       },
       0, "", {}},
      {"one zone mapped, one idle",
       [&](FakeScheduler& s) {
         platform(s);
         place(s, 0, 0, MAPPED);
         place(s, 2, 1, IDLE);
       },
       0, "> Z0 - WE CAN BLANK\n", {}},
      {"every occupied zone mapped",
       [&](FakeScheduler& s) {
         platform(s);
         place(s, 0, 0, MAPPED);
         place(s, 2, 1, MAPPED);
       },
       0, "> Z0 - WE CAN BLANK> Z2 - WE CAN BLANK\n",
       {"set_blank(Z0)", "set_blank(Z1)", "set_blank(Z2)", "set_blank(Core_0)"}},
      {"a core running keeps the point",
       [&](FakeScheduler& s) {
         platform(s);
         place(s, 3, 2, RUNNING);
         s.request(0, -1);
       },
       2, "", {}},
      {"a core idle does not",
       [&](FakeScheduler& s) {
         platform(s);
         place(s, 3, 2, IDLE);
         s.request(0, -1);
       },
       0, "", {}},
      {"a hardware zone running does not count",
       [&](FakeScheduler& s) {
         platform(s);
         place(s, 0, 0, RUNNING);
         place(s, 2, 1, MAPPED);
       },
       0, "> Z2 - WE CAN BLANK\n", {}},
  };
  for (const BlankingCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScheduler s;
    c.setup(s);
    // global_operating_point is one global shared by every case, so it is reset after setup to
    // make each expectation start from 2.
    global_operating_point = 2;
    blanking_algo(s);
    EXPECT_EQ(global_operating_point, c.operating_point_after);
    EXPECT_EQ(s.log.str(), c.text);
    EXPECT_EQ(s.calls_starting_with("set_blank"), c.set_blank_calls);
  }
}

// Blanking a zone mapped with its second implementation frees it and makes its task INACTIVE. The
// zone then reports its first implementation again, named hw.
TEST(BlankingAlgo, BlankedZonesAreFreedAndTheirTasksInactive) {
  FakeScheduler s;
  RZ* z0 = s.add_zone("Z0", Hardware,
                      {make_implementation("A.hw", "nA", sc_time(1, SC_MS), 1.0),
                       make_implementation("A.hw2", "nA2", sc_time(1, SC_MS), 1.0)},
                      10);
  const int a = s.add_task("A");
  // Index 1 (A.hw2) is loaded so that the return to the first implementation is visible.
  s.occupy(z0, a, 1, MAPPED);
  blanking_algo(s);
  EXPECT_TRUE(s.Scheduler_is_RZ_blank(z0));
  EXPECT_EQ(s.task_states[a], INACTIVE);
  EXPECT_EQ(z0->getCurrentImplementation().getImplementationName(), "hw");
}

// currentTaskInWaitingList counts the zone's implementations of queued tasks whose netlist equals
// the given one, and returns 1 when that count is 0. With T and U queued, n1 is carried by T.a and
// U.a, giving 2. n9 matches nothing and n2 only T.b, so both give 1.
TEST(WaitingQueueCounters, SharingCountIsAtLeastOne) {
  FakeScheduler s;
  TaskImplementation t1 = make_implementation("T.a", "n1", sc_time(1, SC_MS), 1.0);
  TaskImplementation u1 = make_implementation("U.a", "n1", sc_time(1, SC_MS), 1.0);
  TaskImplementation t2 = make_implementation("T.b", "n2", sc_time(1, SC_MS), 1.0);
  TaskImplementation t1bis = make_implementation("T.c", "n1", sc_time(1, SC_MS), 1.0);
  TaskImplementation v = make_implementation("V.a", "n9", sc_time(1, SC_MS), 1.0);
  RZ* z = s.add_zone("Z", Hardware, {t1, u1, t2}, 10);
  RZ* twice = s.add_zone("Z2", Hardware, {t1, t1bis}, 10);
  const int task_t = s.add_task("T");
  const int task_u = s.add_task("U");

  EXPECT_EQ(currentTaskInWaitingList(&s, z, t1), 1);  // empty queue
  s.request(task_t, -1);
  s.request(task_u, -1);
  EXPECT_EQ(currentTaskInWaitingList(&s, z, t1), 2);
  EXPECT_EQ(currentTaskInWaitingList(&s, z, v), 1);  // no match
  EXPECT_EQ(currentTaskInWaitingList(&s, z, t2), 1);
  // One request with two implementations carrying the netlist counts twice.
  EXPECT_EQ(currentTaskInWaitingList(&s, twice, t1), 2);
}

// implementedTaskInWaitingList counts queued tasks' implementations in the zone that share the
// netlist currently loaded there, and is 0 for a blank zone. With n1 loaded and T, U and W queued,
// T.a and U.a match for 2. Loading n2 leaves only T.b, so 1.
TEST(WaitingQueueCounters, ReuseCountOfTheLoadedNetlist) {
  FakeScheduler s;
  TaskImplementation t1 = make_implementation("T.a", "n1", sc_time(1, SC_MS), 1.0);
  TaskImplementation t2 = make_implementation("T.b", "n2", sc_time(1, SC_MS), 1.0);
  TaskImplementation u1 = make_implementation("U.a", "n1", sc_time(1, SC_MS), 1.0);
  RZ* z = s.add_zone("Z", Hardware, {t1, t2, u1}, 10);
  const int task_t = s.add_task("T");
  const int task_u = s.add_task("U");
  const int task_w = s.add_task("W");

  s.request(task_t, -1);
  // Blank: nothing is loaded, whatever waits.
  EXPECT_EQ(implementedTaskInWaitingList(&s, z), 0);

  // W occupies the zone with T.a (netlist n1) though W has no implementation here. Only the loaded
  // netlist matters.
  s.occupy(z, task_w, 0, MAPPED);
  EXPECT_EQ(implementedTaskInWaitingList(&s, z), 1);
  s.request(task_u, -1);
  s.request(task_w, -1);
  EXPECT_EQ(implementedTaskInWaitingList(&s, z), 2);

  s.occupy(z, task_w, 1, MAPPED);  // n2 loaded: only T.b uses it
  EXPECT_EQ(implementedTaskInWaitingList(&s, z), 1);

  s.queue.clear();
  EXPECT_EQ(implementedTaskInWaitingList(&s, z), 0);
}

// The nominal line and the three added lines list the domain's points. Only the last, current line
// reflects the point installed on the zone with setConfigFctPoint.
TEST(PrintOperatingPoints, ListsTheDomainPointsAndTheZonePoint) {
  FakeScheduler s;
  RZ* core = s.add_zone("Core_0", Software, {make_implementation("T.sw", "", sc_time(1, SC_MS), 0.0)});
  Config_fct_point slow(0.6f, 222.0f);
  core->setConfigFctPoint(&slow);
  printOperatingPoints(&s, core);
  EXPECT_EQ(s.log.str(),
            "  Core_0 operating points : \n"
            "   - nom : ( 1 V, 667 Hz )\n"
            "   nb : 3\n"
            "   - add : ( 0.6 V, 222 Hz )\n"
            "   - add : ( 0.8 V, 333 Hz )\n"
            "   - add : ( 1 V, 667 Hz )\n"
            "   + cur : ( 0.6 V, 222 Hz )\n");
}

// Printing writes nothing both for a zone absent from the properties table and for one whose entry
// has both pointers null.
TEST(PrintOperatingPoints, ZoneOutsideTheTableWritesNothing) {
  FakeScheduler s;
  RZ* other_core = s.add_zone("Core_1", Software, {make_implementation("T.sw", "", sc_time(1, SC_MS), 0.0)});
  RZ* core = s.add_zone("Core_0", Software, {make_implementation("T.sw", "", sc_time(1, SC_MS), 0.0)});
  printOperatingPoints(&s, other_core);
  EXPECT_EQ(s.log.str(), "");

  // The entry exists but carries null pointers, which still prints nothing.
  RZ_config no_domain{nullptr, nullptr};
  s.properties["Core_0"] = &no_domain;
  printOperatingPoints(&s, core);
  EXPECT_EQ(s.log.str(), "");
}
