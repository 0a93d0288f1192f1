// Scheduler thread: passes of the policy, the emulated scheduler time with its
// carried-over wake-ups, the scheduler text and the services a policy calls.

#include <gtest/gtest.h>

#include "manager_test_fakes.h"

using namespace manager_test;
using sc_core::sc_time;
using sc_core::SC_US;
using sc_core::SC_ZERO_TIME;

namespace {

// One hardware zone, task A (id 0) waiting in the queue, the scripted policy.
struct SchedulerFixture {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager{"Reconfiguration_manager", {hardware_zone("RZ0", {implementation("A.hw")})}, {},
                      &scripted_policy, &device, log.stream, nullptr, table};
  FakeTask a{"A"};
  LinkPeer testbench{"Testbench"};
  std::vector<sc_time> starts, ends;

  SchedulerFixture() {
    a.fitting_zones = {"RZ0"};
    a.period = sc_time(1, sc_core::SC_SEC);
    a.bind_to(manager);
    testbench.bind_as_testbench(manager);
    manager.addApplication("app", "app__", {&a}, 0.0, -1);
    testing::internal::CaptureStdout();
    manager.applicationDefined();
    testing::internal::GetCapturedStdout();
    manager.setMonitoringEvent(1);
    manager.waiting_queue.push(SchedulerRequest(&a, -1));
    sc_core::sc_spawn([this] {
      while (true) {
        sc_core::wait(manager.startOfSchedulingEvent(0));
        starts.push_back(sc_core::sc_time_stamp());
        sc_core::wait(manager.endOfSchedulingEvent(0));
        ends.push_back(sc_core::sc_time_stamp());
      }
    });
  }

  std::string scheduler_text() { return decode(manager.trace_packet->scheduler_status); }
};

}  // namespace

TEST(ManagerScheduler, WakeUpDuringEmulatedTimeIsCarriedOver) {
  Reconfiguration_manager_base::SCHEDULER_EXECUTION_TIME = sc_time(10, SC_US);
  Reconfiguration_manager_base::SCHEDULER_ENERGY_CONSUMPTION = 1.5;
  SchedulerFixture f;
  std::vector<std::string> texts_in_pass;
  scripted().before_emulation = [&](Scheduler_interface&, int) { texts_in_pass.push_back(f.scheduler_text()); };
  sc_core::sc_spawn([&] {
    f.manager.scheduler_event.notify(SC_ZERO_TIME);
    sc_core::wait(5, SC_US);
    f.manager.scheduler_event.notify(SC_ZERO_TIME);  // while the first emulation waits
  });
  sc_core::sc_start(100, SC_US);

  // The wake-up at 5 us does not shorten the call, and brings a second pass.
  EXPECT_EQ(scripted().passes, std::vector<sc_time>({SC_ZERO_TIME, sc_time(10, SC_US)}));
  EXPECT_EQ(scripted().emulation_returns, std::vector<sc_time>({sc_time(10, SC_US), sc_time(20, SC_US)}));
  EXPECT_EQ(f.starts, scripted().passes);
  EXPECT_EQ(f.ends, scripted().emulation_returns);
  EXPECT_EQ(f.manager.nb_scheduler_calls, 2);
  EXPECT_EQ(f.manager.trace_packet->nb_calls_scheduler, 2u);
  EXPECT_EQ(f.manager.scheduler_time, sc_time(20, SC_US));
  EXPECT_DOUBLE_EQ(f.manager.scheduler_energy, 3.0);
  EXPECT_EQ(texts_in_pass, std::vector<std::string>({"Active A", "Active A"}));
  EXPECT_EQ(f.scheduler_text(), "Idle");
}

TEST(ManagerScheduler, WakeUpAsTheEmulatedTimeRunsOutIsCarriedOver) {
  Reconfiguration_manager_base::SCHEDULER_EXECUTION_TIME = sc_time(10, SC_US);
  SchedulerFixture f;
  sc_core::sc_spawn([&] {
    f.manager.scheduler_event.notify(SC_ZERO_TIME);
    // A request queued at the instant the emulation ends: its wake-up comes
    // one delta cycle later, while the call finishes.
    sc_core::wait(10, SC_US);
    f.manager.scheduler_event.notify(SC_ZERO_TIME);
  });
  sc_core::sc_start(100, SC_US);

  EXPECT_EQ(scripted().passes, std::vector<sc_time>({SC_ZERO_TIME, sc_time(10, SC_US)}));
  EXPECT_EQ(scripted().emulation_returns, std::vector<sc_time>({sc_time(10, SC_US), sc_time(20, SC_US)}));
  EXPECT_EQ(f.manager.nb_scheduler_calls, 2);
}

TEST(ManagerScheduler, WakeUpDuringZeroEmulatedTimeIsCarriedOver) {
  Reconfiguration_manager_base::SCHEDULER_EXECUTION_TIME = SC_ZERO_TIME;
  SchedulerFixture f;
  scripted().before_emulation = [&](Scheduler_interface&, int) {
    // An end of computation arrives in the delta the emulation starts waiting.
    if (scripted().passes.size() == 1) f.manager.scheduler_event.notify(SC_ZERO_TIME);
  };
  sc_core::sc_spawn([&] { f.manager.scheduler_event.notify(SC_ZERO_TIME); });
  sc_core::sc_start(100, SC_US);

  EXPECT_EQ(scripted().passes, std::vector<sc_time>({SC_ZERO_TIME, SC_ZERO_TIME}));
  EXPECT_EQ(scripted().emulation_deltas, std::vector<sc_dt::uint64>({2, 2}));
  EXPECT_EQ(f.manager.nb_scheduler_calls, 2);
  EXPECT_EQ(f.manager.scheduler_time, SC_ZERO_TIME);
  EXPECT_EQ(sc_core::sc_time_stamp(), sc_time(100, SC_US));
}

// A pass that goes on after a wake-up came during one of its emulations: asked
// to, the manager keeps it for the end of the pass; otherwise it is carried to
// the next delta cycle only, as before, and the pass's own waits let it go by.
struct KeepCase {
  const char* name;
  bool keep;
  bool wake_up;
  std::vector<sc_time> passes;
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class WakeUpDuringAPass : public testing::TestWithParam<KeepCase> {};

TEST_P(WakeUpDuringAPass, IsKeptForTheEndOfThePassWhenAsked) {
  const KeepCase& c = GetParam();
  Reconfiguration_manager_base::SCHEDULER_EXECUTION_TIME = sc_time(10, SC_US);
  SchedulerFixture f;
  f.manager.waiting_queue.push(SchedulerRequest(&f.a, -2));
  // Asked at the first visit of the first pass only.
  scripted().before_emulation = [&](Scheduler_interface& s, int) {
    if (c.keep && scripted().emulation_returns.empty()) s.Scheduler_keep_wake_ups_until_end_of_pass();
  };
  sc_core::sc_spawn([&] {
    f.manager.scheduler_event.notify(SC_ZERO_TIME);
    sc_core::wait(5, SC_US);
    if (c.wake_up) f.manager.scheduler_event.notify(SC_ZERO_TIME);
  });
  sc_core::sc_start(100, SC_US);

  EXPECT_EQ(scripted().passes, c.passes);
  // Each pass visits both requests, one emulation each, and then ends.
  EXPECT_EQ(f.manager.nb_scheduler_calls, static_cast<int>(2 * c.passes.size()));
  EXPECT_EQ(f.ends.size(), c.passes.size());
}

INSTANTIATE_TEST_SUITE_P(ManagerScheduler, WakeUpDuringAPass,
                         testing::Values(KeepCase{"Kept", true, true, {SC_ZERO_TIME, sc_time(20, SC_US)}},
                                         KeepCase{"KeptNoneCame", true, false, {SC_ZERO_TIME}},
                                         KeepCase{"NotAsked", false, true, {SC_ZERO_TIME}}),
                         [](const testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

TEST(ManagerScheduler, ServicesForPolicies) {
  SchedulerFixture f;
  FakeTask twin("B");
  EXPECT_EQ(f.manager.Scheduler_get_name(), std::string("Reconfiguration_manager"));
  EXPECT_EQ(&f.manager.Scheduler_get_output_stream(), &f.log.stream);
  EXPECT_DOUBLE_EQ(f.manager.Scheduler_get_performance_effort(), 100.0);
  EXPECT_DOUBLE_EQ(f.manager.Scheduler_get_power_effort(), 0.0);
  EXPECT_DOUBLE_EQ(f.manager.Scheduler_get_area_effort(), 0.0);

  SchedulerRequest request(&f.a, -1);
  EXPECT_EQ(f.manager.Scheduler_get_module_ID(request), 0);
  SchedulerRequest stranger(&twin, -1);
  EXPECT_EXIT(f.manager.Scheduler_get_module_ID(stranger), testing::ExitedWithCode(3),
              "ERROR: Could not retrieve waiting task ID from interface! Exiting\\.\\.\\.");

  EXPECT_FALSE(f.manager.Scheduler_has_task_already_requested_mapping(0, 4));
  f.manager.Scheduler_add_finished_precedence(0, 4);
  f.manager.Scheduler_add_finished_precedence(0, 4);
  f.manager.Scheduler_add_finished_precedence(0, -1);
  EXPECT_TRUE(f.manager.Scheduler_has_task_already_requested_mapping(0, 4));
  EXPECT_THROW(f.manager.Scheduler_add_finished_precedence(1, 0), std::out_of_range);
  const std::size_t before = f.log.content().size();
  Utils::VERBOSE_MODE = true;
  f.manager.Scheduler_print_finished_precedence_vector(0);
  Utils::VERBOSE_MODE = false;
  EXPECT_EQ(f.log.content().substr(before), "Finished precedence list size for task 0: 3\n4 - 4 - -1 - \n");

  RZ* zone = f.manager.Scheduler_get_all_rz_vector().at(0);
  f.manager.Scheduler_set_current_task(zone, 0);
  EXPECT_EQ(f.manager.Scheduler_get_current_module_ID(zone), 0);
  EXPECT_FALSE(f.manager.Scheduler_is_RZ_blank(zone));
  EXPECT_EQ(zone->getRZState(), Blank) << "the table alone changes";
}

TEST(ManagerScheduler, ScriptedPassesConfigureThenRerunATask) {
  SchedulerFixture f;
  scripted().placements[0] = {0, 0};
  RZ* zone = f.manager.Scheduler_get_all_rz_vector().at(0);
  auto request_from_testbench = [&] {
    // What the testbench uplink does once the task's only predecessor asked.
    f.manager.Scheduler_add_finished_precedence(0, -1);
    f.manager.scheduler_event.notify(SC_ZERO_TIME);
  };
  std::vector<std::string> texts;
  sc_core::sc_spawn([&] {
    request_from_testbench();  // the fixture queued the request already
    sc_core::wait(5, SC_US);
    texts.push_back(decode(f.manager.trace_packet->module_status[0]));
    f.manager.set_task_state(0, 0, MAPPED);  // its computation ended
    f.manager.waiting_queue.push(SchedulerRequest(&f.a, -1));
    request_from_testbench();
  });
  sc_core::sc_start(100, SC_US);

  // Loaded by the hardware unit in 1 us, then restarted in place without a unit.
  EXPECT_EQ(f.testbench.received,
            std::vector<DownlinkMessage>({{0, (0 << 16) + 1, sc_time(1, SC_US)}, {0, (0 << 16) + 1, sc_time(5, SC_US)}}));
  EXPECT_EQ(texts, std::vector<std::string>({named("Idle ", "RZ0")}));
  EXPECT_EQ(f.manager.Scheduler_get_task_state(0), IDLE);
  EXPECT_EQ(f.manager.Scheduler_get_current_module_ID(zone), 0);
  EXPECT_FALSE(f.manager.Scheduler_are_tasks_waiting());
  EXPECT_FALSE(f.manager.Scheduler_has_task_already_requested_mapping(0, -1)) << "owners told, list emptied";
  // One pass per request, one after the hardware unit's configuration.
  EXPECT_EQ(scripted().passes, std::vector<sc_time>({SC_ZERO_TIME, sc_time(1, SC_US), sc_time(5, SC_US)}));
}
