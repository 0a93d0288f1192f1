// Manager construction and elaboration: processes, sockets, operating points,
// application registration, the end of elaboration and its fatal checks.

#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>

#include "manager_test_fakes.h"

using namespace manager_test;
using sc_core::sc_time;
using sc_core::SC_MS;

namespace {

// Collects the basenames of the direct children of parent whose kind is "sc_thread_process", so
// sockets, method processes and deeper objects are left out; a set makes the comparison ignore
// creation order.
std::set<std::string> child_threads(sc_core::sc_object& parent) {
  std::set<std::string> names;
  for (sc_core::sc_object* child : parent.get_child_objects()) {
    if (std::string(child->kind()) == "sc_thread_process") names.insert(child->basename());
  }
  return names;
}

// Searches by basename, not full hierarchical name, and only two levels deep: the top-level
// objects and their direct children, so a process nested any deeper is not found.
bool process_exists(const std::string& basename) {
  for (sc_core::sc_object* object : sc_core::sc_get_top_level_objects()) {
    if (object->basename() == basename) return true;
    for (sc_core::sc_object* child : object->get_child_objects())
      if (child->basename() == basename) return true;
  }
  return false;
}

}  // namespace

// Units follow the class-wide counts, while request handlers follow the zone list: the first case
// has one zone and one core, so it gets two handlers; the second has one core, so it gets one
// handler even with two software units.
TEST(ManagerElaboration, ProcessesFollowUnitsAndZones) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  struct Case {
    int hw_units;
    int sw_units;
    int hw_zones;
    int cores;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {1, 1, 1, 1,
       {"scheduler_thread", "occupation_rate_update_thread", "HW_reconfiguration_unit_0", "SW_reconfiguration_unit_0",
        "RZ_configuration_request_handler_0", "RZ_configuration_request_handler_1"}},
      {0, 2, 0, 1,
       {"scheduler_thread", "occupation_rate_update_thread", "SW_reconfiguration_unit_0", "SW_reconfiguration_unit_1",
        "RZ_configuration_request_handler_0"}},
      {0, 0, 0, 0, {"scheduler_thread", "occupation_rate_update_thread"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    // These counts are static, so they are set before each construction and reset to 1 after the
    // loop, keeping other tests from inheriting the last case's zeros.
    Reconfiguration_manager_base::NB_HW_RECONFIGURATION_UNITS = c.hw_units;
    Reconfiguration_manager_base::NB_SW_RECONFIGURATION_UNITS = c.sw_units;
    std::vector<RZ*> zones;
    for (int z = 0; z < c.hw_zones; z++) zones.push_back(hardware_zone("RZ" + std::to_string(z), {implementation("A.hw")}));
    for (int z = 0; z < c.cores; z++) zones.push_back(core("Core" + std::to_string(z), {implementation("A.sw")}));
    // Each manager gets its own name because SystemC object names must be unique in the hierarchy,
    // and the managers of earlier iterations are not the only objects already created.
    const std::string name = "Manager" + std::to_string(index++);
    OpenManager manager(name.c_str(), zones, {}, nullptr, &device, log.stream, nullptr, table);
    EXPECT_EQ(child_threads(manager), c.expected) << name;
  }
  Reconfiguration_manager_base::NB_HW_RECONFIGURATION_UNITS = 1;
  Reconfiguration_manager_base::NB_SW_RECONFIGURATION_UNITS = 1;
}

TEST(ManagerElaboration, SocketsAndApplicationThreadsAreNamed) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {hardware_zone("RZ0", {implementation("A.hw")})}, {}, nullptr,
                      &device, log.stream, nullptr, table);
  // Each socket is named after its member, under the manager's hierarchical name.
  EXPECT_STREQ(manager.Manager2Module_target_socket.name(), "Reconfiguration_manager.Manager2Module_target_socket");
  EXPECT_STREQ(manager.Manager2Testbench_target_socket.name(),
               "Reconfiguration_manager.Manager2Testbench_target_socket");
  EXPECT_STREQ(manager.Manager2Module_initiator_socket.name(),
               "Reconfiguration_manager.Manager2Module_initiator_socket");
  EXPECT_STREQ(manager.Manager2Testbench_initiator_socket.name(),
               "Reconfiguration_manager.Manager2Testbench_initiator_socket");

  FakeTask a("A"), b("B");
  a.fitting_zones = b.fitting_zones = {"RZ0"};
  a.period = b.period = sc_time(10, SC_MS);
  // Registering applications spawns nothing by itself; applicationDefined spawns one dynamic
  // process per application, numbered from 0, so two applications give processes 0 and 1 and no
  // process 2.
  manager.addApplication("first", "first__", {&a}, 0.0, -1);
  manager.addApplication("second", "second__", {&b}, 0.0, -1);
  EXPECT_FALSE(process_exists("Dynamic_process_Application0"));
  // applicationDefined prints the minimum simulation time; the capture keeps it off the test
  // output, and GetCapturedStdout must still be called to end the capture even though its text is
  // discarded.
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(process_exists("Dynamic_process_Application0"));
  EXPECT_TRUE(process_exists("Dynamic_process_Application1"));
  EXPECT_FALSE(process_exists("Dynamic_process_Application2"));
}

// With the built-in table the hardware zone takes the "ZC702" entry (1.0, 100) and Core_0 takes
// "Zynq" (1.0, 667), while Core_9, with no entry, keeps an empty group and zero voltage and
// frequency.
TEST(ManagerElaboration, ZonesTakeTheirOperatingPoints) {
  TempLog log;
  FPGA device;
  struct Expected {
    std::string group;
    float voltage;
    float frequency;
  };
  struct Case {
    bool built_in_table;
    Expected zone, core_0, other_core;
  };
  const Case cases[] = {
      {true, {"ZC702", 1.0f, 100.0f}, {"Zynq", 1.0f, 667.0f}, {"", 0.0f, 0.0f}},
      // Without the fabric's entry nothing changes, processor cores included.
      {false, {"", 0.0f, 0.0f}, {"", 0.0f, 0.0f}, {"", 0.0f, 0.0f}},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A fresh table per case, so the case without the built-in table really starts empty.
    std::map<std::string, RZ_config*> table;
    if (c.built_in_table) RZ_config::initRZConfigTable(table);
    RZ* zone = hardware_zone("RZ0", {implementation("A.hw")});
    RZ* core_0 = core("Core_0", {implementation("A.sw")});
    RZ* other = core("Core_9", {implementation("A.sw")});
    const std::string name = "Manager" + std::to_string(index++);
    OpenManager manager(name.c_str(), {zone, core_0, other}, {}, nullptr, &device, log.stream, nullptr, table);
    const std::pair<RZ*, Expected> checks[] = {{zone, c.zone}, {core_0, c.core_0}, {other, c.other_core}};
    for (const auto& check : checks) {
      SCOPED_TRACE(name + " " + check.first->getName());
      EXPECT_EQ(check.first->getGroupDomainName(), check.second.group);
      EXPECT_FLOAT_EQ(check.first->getConfigFctPoint()->voltage, check.second.voltage);
      EXPECT_FLOAT_EQ(check.first->getConfigFctPoint()->frequency, check.second.frequency);
    }
    if (c.built_in_table) {
      // Looking up a core without an entry leaves an empty entry under its name.
      ASSERT_EQ(manager.rz_properties_table.count("Core_9"), 1u);
      EXPECT_EQ(manager.rz_properties_table["Core_9"], nullptr);
      // Hardware zones use the fabric's entry whatever their name.
      EXPECT_EQ(manager.Scheduler_get_rz_properties(zone), table["RZDefaultGroupName"]);
      EXPECT_EQ(manager.Scheduler_get_current_fct_point(zone), zone->getConfigFctPoint());
      // The string overload of the existence check still inserts a null entry for the unknown
      // name, so count becomes 1 while the answer stays false.
      EXPECT_TRUE(manager.Scheduler_exist_rz_properties(core_0));
      EXPECT_FALSE(manager.Scheduler_exist_rz_properties(std::string("nowhere")));
      EXPECT_EQ(manager.rz_properties_table.count("nowhere"), 1u);
      EXPECT_EQ(manager.getRZProperties("nowhere"), nullptr);
      EXPECT_EQ(manager.Scheduler_get_rz_properties(std::string("nowhere")), nullptr);
    }
  }
}

// Ids are handed out consecutively: the first application starts at 0 and takes 0–2, the second
// starts at 0 + 3 = 3 and takes 3–4, and the empty one starts at 3 + 2 = 5 and consumes no id.
TEST(ManagerElaboration, ApplicationsGetConsecutiveTaskIds) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {}, {}, nullptr, &device, log.stream, nullptr, table);
  FakeTask a("A"), b("B"), c("C"), d("D"), e("E");

  EXPECT_EQ(manager.addApplication("first", "p1__", {&a, &b, &c}, 0.0, -1), 0);
  EXPECT_EQ(manager.addApplication("second", "p2__", {&d, &e}, 0.0, -1), 3);
  EXPECT_EQ(manager.addApplication("empty", "p3__", {}, 0.0, -1), 5);

  // update_lists_calls records each argument passed; every task of an application sees exactly one
  // call, carrying that application's first id.
  for (FakeTask* task : {&a, &b, &c}) EXPECT_EQ(task->update_lists_calls, std::vector<int>({0}));
  for (FakeTask* task : {&d, &e}) EXPECT_EQ(task->update_lists_calls, std::vector<int>({3}));
  ASSERT_EQ(manager.Scheduler_get_application_number(), 3);
  Application_interface* second = manager.Scheduler_get_application_interface(1);
  EXPECT_EQ(second->getName(), "second");
  EXPECT_EQ(second->getFirstTaskID(), 3);
  EXPECT_EQ(second->getTaskNumber(), 2);
  EXPECT_TRUE(second->containsTask(4));
  EXPECT_FALSE(second->containsTask(5));
  Application_interface* empty = manager.Scheduler_get_application_interface(2);
  EXPECT_EQ(empty->getFirstTaskID(), 5);
  EXPECT_EQ(empty->getTaskNumber(), 0);
  // Only three applications exist, so index 3 throws std::out_of_range; likewise task id 5 is past
  // the last id, 4.
  EXPECT_THROW(manager.Scheduler_get_application_interface(3), std::out_of_range);
  EXPECT_EQ(manager.Scheduler_get_task_to_schedule_ptr(4), static_cast<Task_to_schedule_interface*>(&e));
  EXPECT_THROW(manager.Scheduler_get_task_to_schedule_ptr(5), std::out_of_range);
  // The returned vector is the class-wide static one, not a per-manager copy.
  EXPECT_EQ(manager.getApplications(), &Reconfiguration_manager_base::applicationVector);
}

TEST(ManagerElaboration, TaskIdsBeyondTheLinkWordAreRefused) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {}, {}, nullptr, &device, log.stream, nullptr, table);
  FakeTask task("T");
  // The same task pointer repeated MAXIMUM_NUMBER_OF_TASKS times is accepted and fills every
  // available id starting at 0.
  std::vector<Manager_interface*> largest(Reconfiguration_manager_base::MAXIMUM_NUMBER_OF_TASKS, &task);
  EXPECT_EQ(manager.addApplication("full", "p__", largest, 0.0, -1), 0);
  // One more task exits the process with code 3; EXPECT_EXIT runs the call in a child process, so
  // the manager here keeps its full application.
  EXPECT_EXIT(manager.addApplication("one more", "q__", {&task}, 0.0, -1), testing::ExitedWithCode(3),
              "ERROR: Application one more takes the number of tasks above 32767");
}

TEST(ManagerElaboration, EndOfElaborationBuildsTheTables) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  // RZ0 carries implementations for A and B, and the core only for A, which decides the order of
  // each zone's task implementation vector checked below.
  RZ* zone = hardware_zone("RZ0", {implementation("A.hw"), implementation("B.hw")});
  RZ* processor = core("CORE", {implementation("A.sw")});
  // The zone is listed twice: one table entry, and it is deleted once.
  OpenManager manager("Reconfiguration_manager", {zone, processor, zone}, {}, nullptr, &device, log.stream, nullptr,
                      table);

  FakeTask a("A"), b("B"), s("S");
  a.fitting_zones = {"RZ0", "CORE"};
  b.fitting_zones = {"RZ0"};
  // A static task lists no fitting zones, yet it still counts toward the minimum simulation time
  // printed below.
  s.static_task = true;  // fits nothing, and need not
  ModuleImplementation first_hw = module_implementation("hw", Hardware, sc_time(3, SC_MS));
  first_hw.set_netlist_name("first");
  ModuleImplementation second_hw = module_implementation("hw", Hardware, sc_time(5, SC_MS));
  second_hw.set_netlist_name("second");
  second_hw.set_algorithm_name("filter");
  second_hw.set_frequency(250);
  second_hw.set_p_idle(0.5);
  second_hw.set_p_run(1.5);
  second_hw.set_best_case_execution_time(sc_time(4, SC_MS));
  a.implementations = {first_hw, module_implementation("sw", Software, sc_time(7, SC_MS)), second_hw};
  b.implementations = {module_implementation("hw", Hardware, sc_time(2, SC_MS))};
  s.implementations = {module_implementation("st", Hardware, sc_time(1, SC_MS))};
  a.period = sc_time(40, SC_MS);
  b.period = sc_time(60, SC_MS);
  s.period = sc_time(120, SC_MS);
  manager.addApplication("app", "app__", {&a, &b, &s}, 0.0, -1);

  // Stdout is compared exactly, so the printed line must match character for character, newline
  // included.
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  // Offset 7 + 2 + 1 ms (largest WCETs), hyperperiod lcm(40, 60, 120) ms.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Minimum simulation time: 130 ms\n");

  // Index 0 of the zone's vector is A's hardware entry; its timing, netlist, algorithm, frequency
  // and power figures are all taken from second_hw, the later of A's two "hw" implementations.
  const TaskImplementation a_hw = zone->getTaskImplementationVector()[0];
  EXPECT_EQ(a_hw.getWorstCaseExecutionTime(), sc_time(5, SC_MS)) << "the last matching implementation wins";
  EXPECT_EQ(a_hw.getBestCaseExecutionTime(), sc_time(4, SC_MS));
  EXPECT_EQ(a_hw.getNetlistName(), "second");
  EXPECT_EQ(a_hw.getAlgorithmName(), "filter");
  EXPECT_DOUBLE_EQ(a_hw.getFrequency(), 250);
  EXPECT_DOUBLE_EQ(a_hw.getPidle(), 0.5);
  EXPECT_DOUBLE_EQ(a_hw.getPrun(), 1.5);
  EXPECT_EQ(processor->getTaskImplementationVector()[0].getWorstCaseExecutionTime(), sc_time(7, SC_MS));
  EXPECT_EQ(zone->getTaskImplementationVector()[1].getWorstCaseExecutionTime(), sc_time(2, SC_MS));

  // Task 2 is the static one; the map has no key for it, while asking the scheduler for its vector
  // yields an empty one.
  EXPECT_EQ(manager.compatible_rz_map.count(2), 0u) << "a static task has no compatible zones";
  // Compatible vectors follow the zone list as given, duplicates included: A fits RZ0 and CORE,
  // giving {zone, processor, zone}, and B fits only RZ0, giving {zone, zone}.
  EXPECT_EQ(manager.Scheduler_get_compatible_rz_vector(0), std::vector<RZ*>({zone, processor, zone}));
  EXPECT_EQ(manager.Scheduler_get_compatible_rz_vector(1), std::vector<RZ*>({zone, zone}));
  EXPECT_TRUE(manager.Scheduler_get_compatible_rz_vector(2).empty());

  // The module map is keyed by zone, so the twice-listed zone gives one entry and the size is 2.
  EXPECT_EQ(manager.current_module_map.size(), 2u);
  for (RZ* z : {zone, processor}) {
    EXPECT_TRUE(manager.Scheduler_is_RZ_blank(z));
    EXPECT_EQ(manager.Scheduler_get_current_module_ID(z), Reconfiguration_manager_base::RZ_TASK_BLANK);
    EXPECT_EQ(z->getRZState(), Blank);
  }
  // The trace packet, unlike the module map, has one status slot per listed zone, three here, each
  // starting as "BLANK".
  for (int z = 0; z < 3; z++) EXPECT_EQ(decode(manager.trace_packet->rz_status[z]), "BLANK");
  // Every task starts INACTIVE, with a zero deadline and no mapping request recorded.
  for (int t = 0; t < 3; t++) {
    EXPECT_EQ(manager.Scheduler_get_task_state(t), INACTIVE);
    EXPECT_EQ(manager.deadline_table[t], sc_core::SC_ZERO_TIME);
    EXPECT_FALSE(manager.Scheduler_has_task_already_requested_mapping(t, 0));
  }
}

TEST(ManagerElaboration, TaskThatFitsNoZoneEndsTheRun) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {hardware_zone("RZ0", {implementation("A.hw")})}, {}, nullptr,
                      &device, log.stream, nullptr, table);
  FakeTask a("A"), lost("Lost"), also_lost("AlsoLost");
  a.fitting_zones = {"RZ0"};
  // Two of the three tasks fit nowhere, but only the first, Lost, is named; AlsoLost (task 2) does
  // not appear.
  manager.addApplication("app", "app__", {&a, &lost, &also_lost}, 0.0, -1);
  // The second line names the first task, in id order, that fits nowhere.
  EXPECT_EXIT(manager.applicationDefined(), testing::ExitedWithCode(2),
              "^\n\nERROR: Not all tasks hosted by RZ simulation subset! Check configuration file\n"
              "ERROR: First task that no zone or core hosts: Lost \\(task 1\\)\n$");
}

TEST(ManagerElaboration, ZoneImplementationOfNoModuleEndsTheRun) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  // The module name looked up is "Ghost", the implementation name without its ".hw" part, and no
  // registered task has that name, so the run ends with code 3.
  OpenManager manager("Reconfiguration_manager", {hardware_zone("RZ0", {implementation("Ghost.hw")})}, {}, nullptr,
                      &device, log.stream, nullptr, table);
  FakeTask a("A");
  a.fitting_zones = {"RZ0"};
  manager.addApplication("app", "app__", {&a}, 0.0, -1);
  EXPECT_EXIT(manager.applicationDefined(), testing::ExitedWithCode(3),
              "ERROR: Manager unable to retrieve module ID from module name! Exiting\\.\\.\\.\n"
              "ERROR: Module name looked up: \"Ghost\"\n$");
  // Both lines are in the log too, stamped.
  const std::string content = log.content();
  // The "0 s" stamp is the simulation time at elaboration, before anything has run.
  const std::string tail = "0 s: ERROR: Manager unable to retrieve module ID from module name! Exiting...\n"
                           "0 s: ERROR: Module name looked up: \"Ghost\"\n";
  EXPECT_TRUE(content.size() >= tail.size() && content.compare(content.size() - tail.size(), tail.size(), tail) == 0)
      << content;
}

TEST(ManagerElaboration, MonitorEventsArePerMonitor) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {}, {}, nullptr, &device, log.stream, nullptr, table);
  // After a call with 0, no event exists for monitor 0; after two calls with 1, each list holds
  // two events, so the calls add to the lists instead of setting their size.
  manager.setMonitoringEvent(0);
  EXPECT_THROW(manager.startOfSchedulingEvent(0), std::out_of_range);
  manager.setMonitoringEvent(1);
  manager.setMonitoringEvent(1);
  for (auto* list : {&manager.start_of_scheduling_events, &manager.end_of_scheduling_events,
                     &manager.update_rz_state_events, &manager.update_task_state_events})
    EXPECT_EQ(list->size(), 2u);
  // The accessors return references to the events the lists hold by pointer; an index past the end
  // or a negative one throws std::out_of_range.
  EXPECT_EQ(&manager.startOfSchedulingEvent(1), manager.start_of_scheduling_events[1]);
  EXPECT_EQ(&manager.endOfSchedulingEvent(0), manager.end_of_scheduling_events[0]);
  EXPECT_NE(&manager.updateRZStateEvent(0), &manager.updateRZStateEvent(1));
  EXPECT_THROW(manager.updateTaskStateEvent(2), std::out_of_range);
  EXPECT_THROW(manager.endOfSchedulingEvent(-1), std::out_of_range);
  Monitoring_interface& monitoring = manager;
  // Seen through its monitoring interface, the manager returns itself as the scheduler interface.
  EXPECT_EQ(monitoring.getShedulerInterface(), static_cast<Scheduler_interface*>(&manager));
}
