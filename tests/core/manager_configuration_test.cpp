// Zone configuration: the road from a policy's choice to a loaded, started
// and announced task, through the reconfiguration units; preemption, rerun,
// blanking and the hosting-zone lookup.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <systemc>

#include "fake_module.h"
#include "unlinked_log.h"

using namespace sc_core;
using fake::Bench;
using fake::FakeModule;
using fake::ready_word;

namespace {

sc_time ns(double v) { return sc_time(v, SC_NS); }

const int TESTBENCH = ~0;  // request owner standing for the source testbench of application 0
const int STATIC_TASK = 3;

// Zones RZ0 and RZ1 (fabric) host t0 and t1, the core CPU0 hosts t2; t3 is a
// static task that serves as a request owner.
//   t0: netlist n0, loaded in 1000 ns, context switch 300 ns
//   t1: netlist n1, loaded in 2000 ns, context switch 400 ns
//   t2: binary b2, loaded in 2000 ns
void fill(Bench& bench, bool t0_context_switch = false, bool t1_context_switch = false) {
  std::vector<TaskImplementation> fabric = {TaskImplementation("app__t0.hw", 1000, 0, 300),
                                            TaskImplementation("app__t1.hw", 2000, 0, 400)};
  bench.add_zone("RZ0", Hardware, fabric);
  bench.add_zone("RZ1", Hardware, fabric);
  bench.add_zone("CPU0", Software, {TaskImplementation("app__t2.sw", 2000, 2000, 0)});
  bench.add_module("t0").add_implementation("hw", Hardware, "n0", t0_context_switch);
  bench.add_module("t1").add_implementation("hw", Hardware, "n1", t1_context_switch);
  bench.add_module("t2").add_implementation("sw", Software, "b2");
  FakeModule& fixed = bench.add_module("t3");
  fixed.static_task = true;
  fixed.add_implementation("sw", Software, "");
}

// A status text as the waveform shows it: a word, three zero bytes, a name.
sc_dt::sc_bigint<512> text(const std::string& word, const std::string& name) {
  return Utils::string_to_ascii(word + std::string(3, '\0') + name);
}

sc_dt::sc_bigint<512> text(const std::string& word) { return Utils::string_to_ascii(word); }

}  // namespace

// A new netlist: the unit of the zone's kind loads it for its loading time,
// then the task is started and its request owners are told, in list order.
struct KindCase {
  const char* name;
  int zone;
  int task;
  sc_time load;
  bool hardware;
  int scheduler_passes;  // a hardware unit wakes the scheduler after each load, a software one does not
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class NewNetlist : public testing::TestWithParam<KindCase> {};

TEST_P(NewNetlist, IsLoadedByAUnitThenTheOwnersAreTold) {
  const KindCase& c = GetParam();
  Bench bench;
  fill(bench);
  bench.build();
  fake::Manager& manager = *bench.manager;
  fake::TaskStateRecorder recorder("recorder", manager, 4);
  sc_dt::sc_bigint<512> unit_while_loading, unit_after;

  fake::run([&] {
    manager.Scheduler_add_finished_precedence(c.task, TESTBENCH);
    manager.Scheduler_add_finished_precedence(c.task, STATIC_TASK);
    manager.Scheduler_configure_task(bench.zone(c.zone), c.task, 0, TESTBENCH);
    wait(c.load / 2);
    unit_while_loading = c.hardware ? manager.trace_packet->hw_reconfiguration_unit_status[0]
                                    : manager.trace_packet->sw_reconfiguration_unit_status[0];
    wait(c.load);
    unit_after = c.hardware ? manager.trace_packet->hw_reconfiguration_unit_status[0]
                            : manager.trace_packet->sw_reconfiguration_unit_status[0];
  });

  const std::string task_name = "app__t" + std::to_string(c.task);
  EXPECT_EQ(recorder.states_of(c.task), (std::vector<Task_state>{QUEUED, CONFIG, IDLE}));
  EXPECT_EQ(recorder.entered(c.task, CONFIG), SC_ZERO_TIME);
  EXPECT_EQ(recorder.entered(c.task, IDLE), c.load);
  EXPECT_EQ(unit_while_loading, text("Config " + task_name));
  EXPECT_EQ(unit_after, text("Idle"));
  EXPECT_EQ(fake::policy_passes, c.scheduler_passes);

  FakeModule& task = bench.module(c.task);
  EXPECT_EQ(task.implementations_set, (std::vector<std::string>{c.hardware ? "hw" : "sw"}));
  EXPECT_EQ(task.starts, (std::vector<sc_time>{c.load}));
  ASSERT_EQ(bench.testbench->received.size(), 1u);
  ASSERT_EQ(bench.module(STATIC_TASK).received.size(), 1u);
  const fake::LinkMessage& first = bench.testbench->received[0];
  const fake::LinkMessage& second = bench.module(STATIC_TASK).received[0];
  EXPECT_EQ(first.word, ready_word(c.task));
  EXPECT_EQ(second.word, ready_word(c.task));
  EXPECT_EQ(first.time, c.load);
  EXPECT_LT(first.sequence, second.sequence);
  EXPECT_TRUE(manager.request_owner_lists.at(c.task).empty());
}

INSTANTIATE_TEST_SUITE_P(ZoneConfiguration, NewNetlist,
                         testing::Values(KindCase{"Fabric", 0, 0, ns(1000), true, 1},
                                         KindCase{"Core", 2, 2, ns(2000), false, 0}),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// After blanking, the zone still holds the netlist: loading the same task again
// takes no unit and no time, and the task is IDLE as soon as the call returns.
TEST(ZoneConfiguration, SameNetlistAfterBlankTakesNoUnit) {
  Bench bench;
  fill(bench);
  bench.build();
  fake::Manager& manager = *bench.manager;
  RZ* zone = bench.zone(0);
  fake::TaskStateRecorder recorder("recorder", manager, 4);
  bool blanked = false;
  Task_state state_on_return = INACTIVE;

  fake::run([&] {
    manager.Scheduler_configure_task(zone, 0, 0, TESTBENCH);
    wait(ns(2000));
    blanked = manager.Scheduler_set_blank(zone);
    EXPECT_TRUE(manager.Scheduler_is_RZ_blank(zone));
    EXPECT_EQ(zone->getRZState(), Blank);
    wait(ns(1000));
    manager.Scheduler_add_finished_precedence(0, TESTBENCH);
    manager.Scheduler_configure_task(zone, 0, 0, TESTBENCH);
    state_on_return = manager.Scheduler_get_task_state(0);
  });

  EXPECT_TRUE(blanked);
  EXPECT_EQ(state_on_return, IDLE);
  EXPECT_EQ(recorder.states_of(0), (std::vector<Task_state>{QUEUED, CONFIG, IDLE, INACTIVE, QUEUED, IDLE}));
  EXPECT_EQ(recorder.entered(0, QUEUED), ns(3000));
  EXPECT_EQ(recorder.entered(0, IDLE), ns(3000));
  EXPECT_EQ(fake::policy_passes, 1);  // the first load only
  EXPECT_EQ(bench.module(0).starts, (std::vector<sc_time>{ns(1000), ns(3000)}));
  ASSERT_EQ(bench.testbench->received.size(), 1u);
  EXPECT_EQ(bench.testbench->received[0].time, ns(3000));
  EXPECT_EQ(manager.Scheduler_get_task_state(0), IDLE);
  EXPECT_EQ(zone->getRZState(), Active);
}

// t0 is preempted, t1 (context-switch mode) takes its zone, then t0 comes back:
// every save and restore lasts the context-switch time of the implementation.
TEST(ZoneConfiguration, ContextSaveAndRestoreTimes) {
  Bench bench;
  fill(bench, false, true);
  bench.build();
  fake::Manager& manager = *bench.manager;
  RZ* zone = bench.zone(0);
  fake::TaskStateRecorder recorder("recorder", manager, 4);
  sc_dt::sc_bigint<512> t0_while_saved, t1_while_restored;
  int preemption_reply = 0;

  fake::run([&] {
    manager.Scheduler_configure_task(zone, 0, 0, TESTBENCH);  // t0 idle at 1000 ns
    wait(ns(2000) - sc_time_stamp());
    preemption_reply = bench.module(0).uplink(0, 0);
    wait(ns(3000) - sc_time_stamp());
    manager.Scheduler_add_finished_precedence(1, TESTBENCH);
    manager.Scheduler_configure_task(zone, 1, 1, TESTBENCH);
    wait(ns(3100) - sc_time_stamp());
    t0_while_saved = manager.trace_packet->module_status[0];
    wait(ns(5500) - sc_time_stamp());
    t1_while_restored = manager.trace_packet->module_status[1];
    wait(ns(10000) - sc_time_stamp());
    manager.Scheduler_add_finished_precedence(0, TESTBENCH);
    manager.Scheduler_configure_task(zone, 0, 0, 0);
  });

  EXPECT_EQ(preemption_reply, 3);
  // t0 saved at 3000 for 300 ns, then t1 loaded for 2000 ns and restored for 400 ns.
  EXPECT_EQ(recorder.entered(0, CONTEXT_SAVE), ns(3000));
  EXPECT_EQ(t0_while_saved, text("Ctxt SV ", "RZ0"));
  EXPECT_EQ(recorder.entered(0, PREEMPTED_INACTIVE), ns(3300));
  EXPECT_EQ(recorder.entered(1, CONFIG), ns(3300));
  EXPECT_EQ(recorder.entered(1, CONTEXT_RESTORE), ns(5300));
  EXPECT_EQ(t1_while_restored, text("Ctxt LD ", "RZ0"));
  EXPECT_EQ(recorder.entered(1, IDLE), ns(5700));
  // t1 saved at 10000 for 400 ns, then t0 loaded for 1000 ns and, being preempted, restored for 300 ns.
  EXPECT_EQ(recorder.entered(1, CONTEXT_SAVE), ns(10000));
  EXPECT_EQ(recorder.entered(1, INACTIVE), ns(10400));
  EXPECT_EQ(recorder.entered(0, CONFIG), ns(10400));
  EXPECT_EQ(recorder.entered(0, CONTEXT_RESTORE), ns(11400));
  EXPECT_EQ(recorder.entered(0, IDLE), ns(11700));

  // The preempted task is resumed; its other request owners are not told.
  ASSERT_EQ(bench.module(0).received.size(), 1u);
  EXPECT_EQ(bench.module(0).received[0].word, 0);
  EXPECT_EQ(bench.module(0).received[0].time, ns(11700));
  EXPECT_FALSE(manager.Scheduler_is_task_preempted(0));
  ASSERT_EQ(bench.testbench->received.size(), 1u);
  EXPECT_EQ(bench.testbench->received[0].word, ready_word(1));
  EXPECT_EQ(bench.testbench->received[0].time, ns(5700));
  EXPECT_EQ(manager.request_owner_lists.at(0), (std::vector<int>{TESTBENCH}));
}

// Two fabric zones asked for at once: one unit loads them back to back, two
// units load them side by side.
struct UnitsCase {
  const char* name;
  int units;
  sc_time t1_loaded_from;
  int unit_loading_t1;
};

void PrintTo(const UnitsCase& c, std::ostream* os) { *os << c.name; }

class FabricUnits : public testing::TestWithParam<UnitsCase> {};

TEST_P(FabricUnits, ShareTheWaitingRequests) {
  const UnitsCase& c = GetParam();
  Reconfiguration_manager_base::NB_HW_RECONFIGURATION_UNITS = c.units;
  Bench bench;
  fill(bench);
  bench.build();
  fake::Manager& manager = *bench.manager;
  fake::TaskStateRecorder recorder("recorder", manager, 4);
  sc_dt::sc_bigint<512> unit_text;

  fake::run([&] {
    manager.Scheduler_configure_task(bench.zone(0), 0, 0, TESTBENCH);
    manager.Scheduler_configure_task(bench.zone(1), 1, 1, TESTBENCH);
    wait(c.t1_loaded_from + ns(500) - sc_time_stamp());
    unit_text = manager.trace_packet->hw_reconfiguration_unit_status[c.unit_loading_t1];
  });

  EXPECT_EQ(recorder.entered(0, CONFIG), SC_ZERO_TIME);
  EXPECT_EQ(recorder.entered(0, IDLE), ns(1000));
  EXPECT_EQ(recorder.entered(1, CONFIG), c.t1_loaded_from);
  EXPECT_EQ(recorder.entered(1, IDLE), c.t1_loaded_from + ns(2000));
  EXPECT_EQ(unit_text, text("Config app__t1"));
  EXPECT_EQ(fake::policy_passes, 2);
}

INSTANTIATE_TEST_SUITE_P(ZoneConfiguration, FabricUnits,
                         testing::Values(UnitsCase{"OneUnitBackToBack", 1, ns(1000), 0},
                                         UnitsCase{"TwoUnitsSideBySide", 2, SC_ZERO_TIME, 1}),
                         [](const testing::TestParamInfo<UnitsCase>& info) { return std::string(info.param.name); });

// A second request for a zone whose thread is still busy with the first is
// served after it, not lost.
TEST(ZoneConfiguration, RequestForABusyZoneIsServedNext) {
  Bench bench;
  fill(bench);
  bench.build();
  fake::Manager& manager = *bench.manager;
  RZ* zone = bench.zone(0);
  fake::TaskStateRecorder recorder("recorder", manager, 4);

  fake::run([&] {
    manager.Scheduler_add_finished_precedence(0, TESTBENCH);
    manager.Scheduler_add_finished_precedence(1, TESTBENCH);
    manager.Scheduler_configure_task(zone, 0, 0, TESTBENCH);
    manager.Scheduler_configure_task(zone, 1, 1, TESTBENCH);
  });

  EXPECT_EQ(bench.module(0).starts, (std::vector<sc_time>{ns(1000)}));
  EXPECT_EQ(recorder.entered(0, INACTIVE), ns(1000));  // t0 gives the zone to t1
  EXPECT_EQ(recorder.entered(1, CONFIG), ns(1000));
  EXPECT_EQ(recorder.entered(1, IDLE), ns(3000));
  EXPECT_EQ(manager.Scheduler_get_task_state(1), IDLE);
  EXPECT_EQ(bench.testbench->words(), (std::vector<int>{ready_word(0), ready_word(1)}));
  EXPECT_EQ(manager.Scheduler_get_current_module_ID(zone), 1);
}

// A task blanked on RZ0 and now running on RZ1 is not saved or set INACTIVE
// when RZ0, whose record still names it, is configured again.
TEST(ZoneConfiguration, PreviousOccupantRunningElsewhereIsLeftAlone) {
  Bench bench;
  fill(bench, true, false);
  bench.build();
  fake::Manager& manager = *bench.manager;
  fake::TaskStateRecorder recorder("recorder", manager, 4);

  fake::run([&] {
    manager.Scheduler_configure_task(bench.zone(0), 0, 0, TESTBENCH);  // idle at 1300 ns
    wait(ns(2000) - sc_time_stamp());
    EXPECT_TRUE(manager.Scheduler_set_blank(bench.zone(0)));
    wait(ns(3000) - sc_time_stamp());
    manager.Scheduler_configure_task(bench.zone(1), 0, 0, TESTBENCH);  // idle at 4300 ns
    wait(ns(10000) - sc_time_stamp());
    manager.Scheduler_configure_task(bench.zone(0), 1, 1, TESTBENCH);
  });

  EXPECT_EQ(recorder.entered(0, IDLE), ns(4300));
  EXPECT_EQ(recorder.entered(0, CONTEXT_SAVE), sc_max_time());
  EXPECT_EQ(manager.Scheduler_get_task_state(0), IDLE);
  EXPECT_EQ(bench.zone(1)->getRZState(), Active);
  EXPECT_EQ(manager.get_hosting_rz_id(0), 1);
  EXPECT_EQ(recorder.entered(1, CONFIG), ns(10000));
  EXPECT_EQ(recorder.entered(1, IDLE), ns(12000));
}

// Blanking succeeds only for a task that is neither at work nor static.
TEST(ZoneConfiguration, BlankingDependsOnTheTaskState) {
  Bench bench;
  fill(bench);
  bench.build();
  fake::Manager& manager = *bench.manager;
  RZ* zone = bench.zone(0);
  struct Row {
    Task_state state;
    bool blanked;
  };
  const std::vector<Row> rows = {
      {INACTIVE, true},         {IDLE, true},      {MAPPED, true},         {RUNNING, false},
      {WAITING, false},         {CONFIG, false},   {QUEUED, false},        {PREEMPTED_MAPPED, false},
      {CONTEXT_SAVE, false},    {CONTEXT_RESTORE, false},
  };

  fake::run([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(Task_state_string[row.state]);
      manager.Scheduler_set_current_task(zone, 0);
      manager.set_task_state(0, 0, IDLE);  // the zone is no longer Blank
      manager.set_task_state(0, 0, row.state);
      EXPECT_EQ(manager.Scheduler_set_blank(zone), row.blanked);
      EXPECT_EQ(manager.Scheduler_get_current_module_ID(zone), row.blanked ? -1 : 0);
      EXPECT_EQ(manager.Scheduler_get_task_state(0), row.blanked ? INACTIVE : row.state);
      if (row.blanked) EXPECT_EQ(zone->getRZState(), Blank);
    }

    // A static task keeps its zone.
    manager.Scheduler_set_current_task(zone, 0);
    manager.set_task_state(0, 0, IDLE);
    manager.Scheduler_set_current_task(zone, STATIC_TASK);
    manager.set_task_state(STATIC_TASK, -1, IDLE);
    EXPECT_FALSE(manager.Scheduler_set_blank(zone));
    EXPECT_EQ(manager.Scheduler_get_current_module_ID(zone), STATIC_TASK);

    // A zone still Blank while a queued task is already named for it counts as blank.
    RZ* other = bench.zone(1);
    manager.Scheduler_set_current_task(other, 1);
    manager.set_task_state(1, 1, QUEUED);
    EXPECT_TRUE(manager.Scheduler_set_blank(other));
    EXPECT_EQ(manager.Scheduler_get_current_module_ID(other), 1);
    EXPECT_EQ(manager.Scheduler_get_task_state(1), QUEUED);

    // An empty zone is blank.
    EXPECT_TRUE(manager.Scheduler_set_blank(bench.zone(2)));
  });
}

// Restarting a task in place tells every recorded owner, or only the owner of
// the rerun request when the task had been preempted.
TEST(ZoneConfiguration, RerunTellsTheOwners) {
  Bench bench;
  fill(bench);
  bench.build();
  fake::Manager& manager = *bench.manager;
  FakeModule& t0 = bench.module(0);

  fake::run([&] {
    manager.Scheduler_configure_task(bench.zone(0), 0, 0, TESTBENCH);
    wait(ns(2000) - sc_time_stamp());
    t0.uplink(1, 0);  // end of computation
    EXPECT_EQ(manager.Scheduler_get_task_state(0), MAPPED);
    manager.Scheduler_add_finished_precedence(0, TESTBENCH);
    manager.Scheduler_add_finished_precedence(0, STATIC_TASK);
    SchedulerRequest plain(&t0, STATIC_TASK);
    manager.Scheduler_rerun_task(plain);
    EXPECT_EQ(manager.Scheduler_get_task_state(0), IDLE);
    EXPECT_TRUE(manager.request_owner_lists.at(0).empty());

    wait(ns(1000));
    t0.uplink(0, 0);  // preemption point
    manager.Scheduler_add_finished_precedence(0, TESTBENCH);
    SchedulerRequest own(&t0, 0);
    manager.Scheduler_rerun_task(own);
  });

  EXPECT_EQ(bench.testbench->words(), (std::vector<int>{ready_word(0)}));
  EXPECT_EQ(bench.module(STATIC_TASK).words(), (std::vector<int>{ready_word(0)}));
  EXPECT_LT(bench.testbench->received[0].sequence, bench.module(STATIC_TASK).received[0].sequence);
  EXPECT_EQ(t0.words(), (std::vector<int>{0}));  // resumed
  EXPECT_FALSE(manager.Scheduler_is_task_preempted(0));
  EXPECT_EQ(manager.request_owner_lists.at(0), (std::vector<int>{TESTBENCH}));
  EXPECT_EQ(t0.starts.size(), 3u);  // the configuration and two reruns
  EXPECT_EQ(t0.implementations_set.size(), 1u);
}

TEST(ZoneConfiguration, HostingZoneLookup) {
  Bench bench;
  fill(bench);
  bench.build();
  fake::Manager& manager = *bench.manager;
  manager.Scheduler_set_current_task(bench.zone(0), 1);
  manager.Scheduler_set_current_task(bench.zone(1), 1);

  EXPECT_EQ(manager.get_hosting_rz_id(1), 1);  // the higher id
  testing::internal::CaptureStderr();
  EXPECT_EQ(manager.get_hosting_rz_id(STATIC_TASK), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(manager.get_hosting_rz_id(2), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "0 s: Cannot retrieve RZ ID... (task app__t2 : 2)\n");

  manager.add_task_to_preemption_list(2);
  manager.add_task_to_preemption_list(2);
  manager.remove_task_from_preemption_list(2);
  EXPECT_TRUE(manager.is_task_preempted(std::string("app__t2")));
  manager.remove_task_from_preemption_list(2);
  EXPECT_FALSE(manager.Scheduler_is_task_preempted(2));
  EXPECT_EXIT(manager.is_task_preempted(std::string("nobody")), testing::ExitedWithCode(3),
              "ERROR: Unable to retrieve task name... Exiting!");
}

// With no unit of the zone's kind nothing could load the task: the run stops
// with an error instead of leaving it queued for good.
TEST(ZoneConfiguration, ZoneWithoutUnitOfItsKindStopsTheRun) {
  Reconfiguration_manager_base::NB_HW_RECONFIGURATION_UNITS = 0;
  Bench bench;
  fill(bench);
  bench.build();
  testing::internal::CaptureStderr();

  fake::run([&] { bench.manager->Scheduler_configure_task(bench.zone(0), 0, 0, TESTBENCH); });

  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("ERROR: No hardware reconfiguration unit to load task app__t0 on RZ0!"), std::string::npos);
  EXPECT_EQ(sc_time_stamp(), SC_ZERO_TIME);
  EXPECT_EQ(bench.manager->Scheduler_get_task_state(0), QUEUED);
}

// The whole road: the testbench asks for the first task, the policy places it,
// it is loaded and the testbench is told; then that task asks for its successor.
TEST(ZoneConfiguration, RoadOfOneRequest) {
  Bench bench;
  fill(bench);
  bench.module(0).preceding = {-1};
  bench.module(1).preceding = {0};
  bench.build();
  fake::Manager& manager = *bench.manager;
  struct Placement {
    RZ* zone;
    int implementation;
  };
  std::map<int, Placement> placements = {{0, {bench.zone(0), 0}}, {1, {bench.zone(1), 1}}};
  fake::policy_script = [&](Scheduler_interface& scheduler) {
    scheduler.Scheduler_reset_current_position_in_waiting_queue();
    while (!scheduler.Scheduler_last_task_waiting()) {
      wait(SC_ZERO_TIME);
      SchedulerRequest request = scheduler.Scheduler_next_task_waiting();
      int task = scheduler.Scheduler_get_module_ID(request);
      scheduler.Scheduler_erase_current_task_waiting();
      scheduler.Scheduler_configure_task(placements.at(task).zone, task, placements.at(task).implementation,
                                         request.get_request_owner());
    }
  };
  int reply = 0;

  fake::run([&] {
    bench.testbench->request_first_task(0);
    wait(ns(5000));
    reply = bench.module(0).uplink(2, 1);
  });

  ASSERT_EQ(bench.testbench->received.size(), 1u);
  EXPECT_EQ(bench.testbench->received[0].word, ready_word(0));
  EXPECT_EQ(bench.testbench->received[0].time, ns(1000));
  EXPECT_EQ(reply, 2);
  ASSERT_EQ(bench.module(0).received.size(), 1u);
  EXPECT_EQ(bench.module(0).received[0].word, ready_word(1));
  EXPECT_EQ(bench.module(0).received[0].time, ns(7000));
  EXPECT_EQ(manager.Scheduler_get_waiting_queue_size(), 0);
  EXPECT_EQ(manager.Scheduler_get_task_state(1), IDLE);
  EXPECT_EQ(manager.Scheduler_get_current_module_ID(bench.zone(1)), 1);
}

// Without the rule, the owners are recorded at configuration and told when the
// task reports WAITING; the list empties at the end of its computation.
TEST(ZoneConfiguration, WithoutTheRuleOwnersAreToldWhenTheTaskWaits) {
  Reconfiguration_manager_base::ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST = false;
  Bench bench;
  fill(bench);
  bench.build();
  fake::Manager& manager = *bench.manager;
  FakeModule& t0 = bench.module(0);
  std::vector<int> owners_when_idle, owners_after_rerun;
  size_t told_when_idle = 0;

  fake::run([&] {
    manager.Scheduler_configure_task(bench.zone(0), 0, 0, TESTBENCH);
    wait(ns(2000) - sc_time_stamp());
    owners_when_idle = manager.request_owner_lists.at(0);
    told_when_idle = bench.testbench->received.size();
    t0.uplink(3, WAITING);
    t0.uplink(1, 0);
    EXPECT_TRUE(manager.request_owner_lists.at(0).empty());
    SchedulerRequest rerun(&t0, STATIC_TASK);
    manager.Scheduler_rerun_task(rerun);
    owners_after_rerun = manager.request_owner_lists.at(0);
  });

  EXPECT_EQ(owners_when_idle, (std::vector<int>{TESTBENCH}));
  EXPECT_EQ(told_when_idle, 0u);
  ASSERT_EQ(bench.testbench->received.size(), 1u);
  EXPECT_EQ(bench.testbench->received[0].word, ready_word(0));
  EXPECT_EQ(bench.testbench->received[0].time, ns(2000));
  EXPECT_EQ(bench.module(STATIC_TASK).words(), (std::vector<int>{ready_word(0)}));
  EXPECT_EQ(owners_after_rerun, (std::vector<int>{STATIC_TASK}));
}

// With the optional log on, the units and the blanking write their lines.
TEST(ZoneConfiguration, VerboseLogLines) {
  Utils::VERBOSE_MODE = true;
  ScratchFile log_file("manager_configuration_verbose_");
  {
    Bench bench(log_file.path());
    log_file.unlink();
    fill(bench);
    bench.build();
    fake::Manager& manager = *bench.manager;
    fake::run([&] {
      manager.Scheduler_configure_task(bench.zone(0), 0, 0, TESTBENCH);
      manager.Scheduler_configure_task(bench.zone(2), 2, 0, TESTBENCH);
      wait(ns(3000) - sc_time_stamp());
      manager.set_task_state(2, 2, RUNNING);
      manager.Scheduler_set_blank(bench.zone(2));
      manager.Scheduler_set_blank(bench.zone(0));
      manager.Scheduler_set_blank(bench.zone(0));
    });
  }
  Utils::VERBOSE_MODE = false;

  const std::string log = log_file.read();
  const std::vector<std::string> lines = {
      "0 s: Reconfiguration waiting list size: 1\n0 - \n",
      "1 us: Module app__t0 (0) configured\n",
      "0 s: Software reconfiguration waiting list size: 1\n2 - \n",
      "2 us: Module app__t2 (2) configured\n",
      "3 us *** SET BLANK RZ\nRZ : CPU0\nRZ state : Running\ntask state : RUNNING\n *** NO POSSIBLE RZ BLANKING ! \n",
      "3 us *** SET BLANK RZ\nRZ : RZ0\nRZ state : Active\ntask state : IDLE\nUPDATE RZ : BLANK\n",
      "3 us *** SET BLANK RZ\nRZ : RZ0\nRZ state : Blank\n *** RZ ALREADY BLANK ! \n",
  };
  for (const std::string& line : lines) EXPECT_NE(log.find(line), std::string::npos) << line;
}
