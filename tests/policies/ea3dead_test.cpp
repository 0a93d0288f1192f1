// Deadline-aware mappings EA3dead, EA3dead3 and EA3dead2 against the fake
// manager, and the table bounds and busy-zone penalty they share with EA3c.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ea_platform.h"

using namespace sc_core;
using ea_test::chosen;
using ea_test::count_lines;
using ea_test::Platform;

namespace {

// RZ0 (T.hw at index 1, 0.128 mJ and 1500 us) and Core_0 (T.sw, 2 ms).
// At the CPU steps the core costs 0.0286114 mJ / 6 ms at 222 MHz,
// 0.076297 mJ / 4 ms at 333 MHz and 0.238428 mJ / 2 ms at 666 MHz.
void both_places(Platform& p) { p.s.set_compatible(p.t, {p.zone("RZ0"), p.core("Core_0")}); }

std::vector<std::string> lines_starting_with(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& l : lines) {
    if (l.compare(0, prefix.size(), prefix) == 0) found.push_back(l);
  }
  return found;
}

}  // namespace

TEST(EA3deadMapping, FullTraceWithLooseDeadline) {
  Platform p;
  both_places(p);
  global_operating_point = 2;
  const MappingResult r = waiting_queue_handler_mapping_EA3dead(p.s);
  EXPECT_EQ(chosen(r), "Core_0:0");
  EXPECT_EQ(r.operating_point, nullptr);
  EXPECT_FALSE(r.stop_scan);
  EXPECT_EQ(global_operating_point, 0);
  EXPECT_EQ(p.s.log_lines(),
            (std::vector<std::string>{"0 s - Exploring... 0 s - TLP: 1", "  Task: T Deadline : 10 ms",
                                      "  App start: 0 s Deadline : 10 ms", "    RZname: RZ0 - RZState: blank",
                                      "      Implementation: hw Task Name : T", "        Tasks in waiting list? : 1",
                                      "        hard : 0.028mJ + 0.1mJ = 0.128 time: 500 us + 1 ms = 1500 us",
                                      "    RZname: Core_0 - RZState: blank", "      Implementation: sw Task Name : T",
                                      "        soft : 0.0286114mJ Execution time: 6 ms@222MHz",
                                      "        soft : 0.076297mJ Execution time: 4 ms@333MHz",
                                      "        soft : 0.238428mJ Execution time: 2 ms@666MHz",
                                      "  deadline: 10 ms WCET : 1 ms", "  alpha mode0.9",
                                      "      exectime: 1.5 endtime: 1.5 deadline: 10", "        cost : 0 1 222  0.508165",
                                      "      exectime: 6 endtime: 6 deadline: 10", "        cost : 1 0 222  0.208",
                                      "      exectime: 4 endtime: 4 deadline: 10", "        cost : 1 0 333  0.354667",
                                      "      exectime: 2 endtime: 2 deadline: 10", "        cost : 1 0 666  0.933333",
                                      "  Implementation Selected : T.sw - on : Core_0"}));
}

// The weight follows the slack between now + minimum WCET x TLP (1 ms) and
// twice that; entries ending after the deadline pay the largest energy.
TEST(EA3deadMapping, AlphaAndChoiceByDeadlineSlack) {
  struct Case {
    sc_time deadline;
    const char* alpha_line;
    std::string choice;
    int global_after;
    const char* cost_line;
  };
  const std::vector<Case> table = {
      {sc_time(10, SC_MS), "  alpha mode0.9", "Core_0:0", 0, "        cost : 1 0 222  0.208"},
      {sc_time(2001, SC_US), "  alpha mode0.9", "RZ0:1", 2, "        cost : 0 1 222  0.508165"},
      {sc_time(2, SC_MS), "  alpha mode0.9", "RZ0:1", 2, "        cost : 1 0 666  0.933333"},
      {sc_time(1500, SC_US), "  alpha mode0.5", "RZ0:1", 2, "        cost : 1 0 222  1.06"},
      {sc_time(1, SC_MS), "  alpha mode0.1", "RZ0:1", 2, "        cost : 0 1 222  0.378685"},
      {sc_time(999, SC_US), "  alpha mode0.1", "RZ0:1", 2, "        cost : 1 0 666  0.5"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.deadline.to_string());
    Platform p;
    both_places(p);
    p.deadline(c.deadline);
    global_operating_point = 2;
    const MappingResult r = waiting_queue_handler_mapping_EA3dead(p.s);
    EXPECT_EQ(chosen(r), c.choice);
    EXPECT_EQ(global_operating_point, c.global_after);
    const auto lines = p.s.log_lines();
    EXPECT_EQ(count_lines(lines, c.alpha_line), 1);
    EXPECT_EQ(count_lines(lines, c.cost_line), 1);
  }
}

TEST(EA3deadMapping, ThreadLevelParallelismInHeader) {
  struct Case {
    int requests;
    int zones;
    const char* header;
  };
  const std::vector<Case> table = {
      {5, 2, "0 s - Exploring... 0 s - TLP: 3"},
      {4, 2, "0 s - Exploring... 0 s - TLP: 2"},
      {1, 2, "0 s - Exploring... 0 s - TLP: 1"},
      // No zone at all must not divide by zero.
      {1, 0, "0 s - Exploring... 0 s - TLP: 1"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(std::to_string(c.requests) + " requests, " + std::to_string(c.zones) + " zones");
    Platform p;
    if (c.zones == 2) both_places(p);
    for (int k = 1; k < c.requests; k++) p.s.request(p.x, -1);
    const MappingResult r = waiting_queue_handler_mapping_EA3dead(p.s);
    const auto lines = p.s.log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.header);
    if (c.zones == 0) {
      EXPECT_FALSE(r.found);
      EXPECT_EQ(lines.back(), "  No Implementation");
    }
  }
}

// No WCET and a deadline at now: the slack span is zero, the weight is 0.1.
TEST(EA3deadMapping, ZeroSpanWeighsTime) {
  Platform p;
  p.s.set_compatible(p.t, {p.core("Core_0", SC_ZERO_TIME)});
  p.deadline(SC_ZERO_TIME);
  const MappingResult r = waiting_queue_handler_mapping_EA3dead(p.s);
  EXPECT_EQ(chosen(r), "Core_0:0");
  const auto lines = p.s.log_lines();
  EXPECT_EQ(count_lines(lines, "  alpha mode0.1"), 1);
  EXPECT_EQ(count_lines(lines, "        cost : 0 0 222  0"), 1);
}

TEST(DeadlineMappings, FinalRejection) {
  struct Mapping {
    const char* name;
    Mapping_function mapping;
  };
  const std::vector<Mapping> mappings = {{"EA3dead", waiting_queue_handler_mapping_EA3dead},
                                         {"EA3dead3", waiting_queue_handler_mapping_EA3dead3},
                                         {"EA3dead2", waiting_queue_handler_mapping_EA3dead2}};
  struct Case {
    const char* what;
    std::function<void(Platform&)> setup;
    std::vector<std::string> expected;  // per mapping
    // EA3dead3 shows the operating points of a best place even when it then refuses it.
    bool best_place_exists;
  };
  const std::vector<Case> table = {
      // Only EA3dead refuses to evict a netlist that X, waiting too, needs.
      {"zone holding a netlist a waiting request needs",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0");
         p.s.occupy(rz0, p.x, 0, MAPPED);
         p.s.request(p.x, -1);
         p.s.set_compatible(p.t, {rz0});
       },
       {"", "RZ0:1", "RZ0:1"}, true},
      {"only place running another task",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0");
         p.s.occupy(rz0, p.x, 0, RUNNING);
         p.s.set_compatible(p.t, {rz0});
       },
       {"", "", ""}, true},
      {"no compatible zone", [](Platform&) {}, {"", "", ""}, false},
  };
  for (const Case& c : table) {
    for (std::size_t m = 0; m < mappings.size(); m++) {
      SCOPED_TRACE(std::string(c.what) + " / " + mappings[m].name);
      Platform p;
      c.setup(p);
      const MappingResult r = mappings[m].mapping(p.s);
      EXPECT_EQ(chosen(r), c.expected[m]);
      EXPECT_FALSE(r.stop_scan);
      const auto lines = p.s.log_lines();
      if (!r.found) EXPECT_EQ(lines.back(), "  No Implementation");
      const bool points_shown = !lines_starting_with(lines, "   - nom : ").empty();
      EXPECT_EQ(points_shown, m == 1 && c.best_place_exists);
    }
  }
}

TEST(EA3dead3Mapping, ChoosesAnOperatingPointOfTheCoreDomain) {
  Platform p;
  both_places(p);
  global_operating_point = 0;
  const MappingResult r = waiting_queue_handler_mapping_EA3dead3(p.s);
  EXPECT_EQ(chosen(r), "Core_0:0");
  // The table's own (0.8 V, 333) record, third in the nominal-first list.
  EXPECT_EQ(r.operating_point, p.s.properties.at("Core_0")->domain->points->at(1));
  EXPECT_EQ(global_operating_point, 2);
  EXPECT_EQ(p.s.log_lines(),
            (std::vector<std::string>{
                "0 s - Exploring... 0 s - TLP: 1", "  Task: T Deadline : 10 ms", "  App start: 0 s Deadline : 10 ms",
                "    RZname: RZ0 - RZState: blank", "      Implementation: hw Task Name : T",
                "        Tasks in waiting list? : 1", "        hard : 0.028mJ + 0.1mJ = 0.128 time: 500 us + 1 ms = 1500 us",
                "    RZname: Core_0 - RZState: blank", "      Implementation: sw Task Name : T",
                "        soft : 0.238786mJ Execution time: 2 ms@667MHz",
                "        soft : 0.0286114mJ Execution time: 6009008884 ps@222MHz",
                "        soft : 0.076297mJ Execution time: 4006006241 ps@333MHz",
                "        soft : 0.238786mJ Execution time: 2 ms@667MHz", "  deadline: 10 ms",
                "      exectime: 1.5 endtime: 1.5 deadline: 10", "      alpha mode0.9",
                "        COST: 0(RZ0) impl: 1 |  energy: 0.536045 time: 0.249625 alpha: 0.9 | result: 0.507403",
                "      exectime: 2 endtime: 2 deadline: 10", "      alpha mode0.9",
                "        COST: 1(Core_0) impl: 0 |  energy: 1 time: 0.332834 alpha: 0.9 | result: 0.933283",
                "      exectime: 6.00901 endtime: 6.00901 deadline: 10", "      alpha mode0.631334",
                "        COST: 1(Core_0) impl: 0 |  energy: 0.11982 time: 1 alpha: 0.631334 | result: 0.444312",
                "      exectime: 4.00601 endtime: 4.00601 deadline: 10", "      alpha mode0.9",
                "        COST: 1(Core_0) impl: 0 |  energy: 0.31952 time: 0.666667 alpha: 0.9 | result: 0.354235",
                "  Core_0 operating points : ", "   - nom : ( 1 V, 667 Hz )", "   nb : 3", "   - add : ( 0.6 V, 222 Hz )",
                "   - add : ( 0.8 V, 333 Hz )", "   - add : ( 1 V, 667 Hz )", "   + cur : ( 1 V, 667 Hz )",
                "  Implementation Selected : T.sw - on : Core_0( 0.8 V, 333 Hz )"}));
}

// The handler applies the chosen point to every core of the domain before configuring.
TEST(EA3dead3Handler, SwitchesTheCoreDomainThenConfigures) {
  Platform p;
  both_places(p);
  RZ* twin = p.core("Core_0b");
  twin->setGroupDomainName(p.s.properties.at("Core_0")->domain->name);
  p.s.cursor = -1;
  fake::run_in_thread([&] { waiting_queue_handler_EA3dead3(p.s); });

  std::vector<std::string> actions;
  for (const auto& call : p.s.calls) {
    if (call.rfind("update_parameters", 0) == 0 || call.rfind("erase", 0) == 0 || call.rfind("configure", 0) == 0) {
      actions.push_back(call);
    }
  }
  EXPECT_EQ(actions, (std::vector<std::string>{"update_parameters(Core_0)", "update_parameters(Core_0b)", "erase(T)",
                                               "configure(Core_0,T,0,-1)"}));
  for (RZ* core : {p.s.zones.at(1).get(), twin}) {
    EXPECT_FLOAT_EQ(core->getConfigFctPoint()->voltage, 0.8f);
    EXPECT_FLOAT_EQ(core->getConfigFctPoint()->frequency, 333.0f);
  }
  EXPECT_EQ(global_operating_point, 2);
}

// T, periodic, was preempted in an activation due at 999 us and lost its
// place; X's request for the next activation, due at 20 ms, stands before
// T's own. Reached by X's request, T resumes the activation it stopped in:
// that tight deadline weighs time, and the zone is chosen. The next
// activation's loose one would weigh energy and choose the core at 222 MHz.
TEST(EA3deadHandler, PreemptedTaskIsWeighedWithTheDeadlineOfTheActivationItResumes) {
  Platform p;
  both_places(p);
  p.s.tasks.at(p.t)->period = sc_time(10, SC_MS);
  p.s.task_states.at(p.t) = PREEMPTED_INACTIVE;
  p.s.preempted.insert(p.t);
  p.s.queue.clear();
  p.s.cursor = -1;
  p.s.request(p.t, p.x, sc_time(20, SC_MS));
  p.s.request(p.t, p.t, sc_time(999, SC_US));
  fake::run_in_thread([&] { waiting_queue_handler_EA3dead(p.s); });

  EXPECT_EQ(p.s.calls_starting_with("configure"), std::vector<std::string>{"configure(RZ0,T,1,0)"});
  const auto lines = p.s.log_lines();
  EXPECT_EQ(count_lines(lines, "  App start: 0 s Deadline : 999 us"), 1);
  EXPECT_EQ(count_lines(lines, "  alpha mode0.1"), 1);
  ASSERT_EQ(p.s.queue.size(), 1u);
  EXPECT_EQ(p.s.queue.front().get_request_owner(), p.x);
}

// A hardware choice returns the fabric's nominal point and leaves the CPU step alone;
// a core outside the operating-point table is costed at the CPU steps and gets no point.
TEST(EA3dead3Mapping, HardwareZoneAndCoreWithoutOperatingPoints) {
  {
    SCOPED_TRACE("hardware zone");
    Platform p;
    p.s.set_compatible(p.t, {p.zone("RZ0")});
    global_operating_point = 2;
    const MappingResult r = waiting_queue_handler_mapping_EA3dead3(p.s);
    EXPECT_EQ(chosen(r), "RZ0:1");
    EXPECT_EQ(r.operating_point, p.s.properties.at("RZDefaultGroupName")->domain->current_point);
    EXPECT_EQ(global_operating_point, 2);
    EXPECT_EQ(p.s.log_lines().back(), "  Implementation Selected : T.hw - on : RZ0( 1 V, 100 Hz )");
  }
  {
    SCOPED_TRACE("core without table entry");
    Platform p;
    p.s.set_compatible(p.t, {p.zone("RZ0"), p.core("Core_1")});
    global_operating_point = 2;
    const MappingResult r = waiting_queue_handler_mapping_EA3dead3(p.s);
    EXPECT_EQ(chosen(r), "Core_1:0");
    EXPECT_EQ(r.operating_point, nullptr);
    EXPECT_EQ(global_operating_point, 1);
    const auto lines = p.s.log_lines();
    EXPECT_EQ(lines_starting_with(lines, "        soft : "),
              (std::vector<std::string>{"        soft : 0.0286114mJ Execution time: 6 ms@222MHz",
                                        "        soft : 0.076297mJ Execution time: 4 ms@333MHz",
                                        "        soft : 0.238428mJ Execution time: 2 ms@666MHz"}));
    EXPECT_EQ(count_lines(lines, "        COST: 1(Core_1) impl: 0 |  energy: 0.32 time: 0.666667 alpha: 0.9 | result: 0.354667"), 1);
    EXPECT_TRUE(lines_starting_with(lines, "  Core_1 operating points").empty());
    EXPECT_EQ(lines.back(), "  Implementation Selected : T.sw - on : Core_1");
  }
}

// A point without frequency is skipped and its slot stays unevaluated; the
// slots keep their place in the point list, so the returned point is the costed one.
TEST(EA3dead3Mapping, PointWithoutFrequencyIsSkipped) {
  Config_fct_point nominal(1.0f, 500.0f), dead(0.5f, 0.0f), slow(0.7f, 250.0f);
  std::vector<Config_fct_point*> available = {&dead, &slow};
  Config_domain domain{"Zdomain", 1, &nominal, &available};
  RZ_config entry{&domain, nullptr};
  Platform p;
  p.s.properties["Core_Z"] = &entry;
  p.s.set_compatible(p.t, {p.core("Core_Z")});
  const MappingResult r = waiting_queue_handler_mapping_EA3dead3(p.s);

  EXPECT_EQ(lines_starting_with(p.s.log_lines(), "        soft : "),
            (std::vector<std::string>{"        soft : 0.179mJ Execution time: 2 ms@500MHz",
                                      "        soft : 0.043855mJ Execution time: 4 ms@250MHz"}));
  for (double* table : {&cost_energy_d[0][0][1], &cost_time_d[0][0][1], &cost_resource_d[0][0][1], &cost_result_d[0][0][1]}) {
    EXPECT_EQ(*table, -1.0);
  }
  EXPECT_NE(cost_resource_d[0][0][2], -1.0);
  EXPECT_EQ(chosen(r), "Core_Z:0");
  EXPECT_EQ(r.operating_point, &slow);
  EXPECT_EQ(global_operating_point, 2);
}

TEST(EA3dead2Mapping, CostsTheCoreAtTheCpuSteps) {
  Platform p;
  both_places(p);
  global_operating_point = 2;
  const MappingResult r = waiting_queue_handler_mapping_EA3dead2(p.s);
  EXPECT_EQ(chosen(r), "Core_0:0");
  EXPECT_EQ(r.operating_point, nullptr);
  EXPECT_EQ(global_operating_point, 1);
  const auto lines = p.s.log_lines();
  EXPECT_EQ(count_lines(lines, "  deadline: 10 ms WCET : 1 ms"), 1);
  EXPECT_EQ(lines_starting_with(lines, "        COST: "),
            (std::vector<std::string>{
                "        COST: 0(RZ0) impl: 1 |  energy: 0.53685 time: 0.25 alpha: 0.9 | result: 0.508165",
                "        COST: 1(Core_0) impl: 0 | 222MHz   energy: 0.12 time: 1 alpha: 0.633333 | result: 0.442667",
                "        COST: 1(Core_0) impl: 0 | 333MHz   energy: 0.32 time: 0.666667 alpha: 0.9 | result: 0.354667",
                "        COST: 1(Core_0) impl: 0 | 666MHz   energy: 1 time: 0.333333 alpha: 0.9 | result: 0.933333"}));
  EXPECT_EQ(lines.back(), "  Implementation Selected : T.sw - on : Core_0");
}

// Each entry is weighed by its own slack: T.hw loaded on RZ1 runs its WCET.
TEST(EA3dead2Mapping, AlphaPerEntry) {
  struct Case {
    sc_time wcet;
    sc_time deadline;
    double alpha;
  };
  const std::vector<Case> table = {
      {sc_time(1, SC_MS), sc_time(500, SC_US), 0.1}, {sc_time(1, SC_MS), sc_time(1, SC_MS), 0.1},
      {sc_time(1, SC_MS), sc_time(1500, SC_US), 0.5}, {sc_time(1, SC_MS), sc_time(2, SC_MS), 0.9},
      {sc_time(1, SC_MS), sc_time(3, SC_MS), 0.9},
      // No time and no slack: weighed as no slack.
      {SC_ZERO_TIME, SC_ZERO_TIME, 0.1},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.wcet.to_string() + " against " + c.deadline.to_string());
    Platform p;
    TaskImplementation loaded = p.t_hw;
    loaded.setWorstCaseExecutionTime(c.wcet);
    RZ* rz1 = p.zone("RZ1", {p.u_hw, loaded});
    p.s.occupy(rz1, p.u, 0, MAPPED);
    p.s.set_compatible(p.t, {rz1});
    p.deadline(c.deadline);
    const MappingResult r = waiting_queue_handler_mapping_EA3dead2(p.s);
    EXPECT_EQ(chosen(r), "RZ1:1");
    EXPECT_NEAR(cost_resource_d[0][1][0], c.alpha, 1e-12);
    EXPECT_EQ(cost_resource_d[0][1][1], -1.0);
    EXPECT_FALSE(std::isnan(cost_result_d[0][1][0]));
  }
}

// A blank-named implementation pays the reconfiguration where its netlist is
// loaded, and only its execution where it must be loaded.
TEST(EA3dead2Mapping, BlankNamedImplementation) {
  Platform p;
  const int tb = p.s.add_task("T_blank");
  p.s.queue.clear();
  p.s.request(tb, -1);
  TaskImplementation b_hw = fake::make_implementation("T_blank.hw", "nB", sc_time(1, SC_MS), 100.0, 500000);
  TaskImplementation holder = fake::make_implementation("U.hw", "nB", sc_time(1, SC_MS), 100.0);
  RZ* rz1 = p.zone("RZ1", {holder, b_hw});
  p.s.occupy(rz1, p.u, 0, MAPPED);
  p.s.set_compatible(tb, {rz1, p.zone("RZ2", {b_hw})});
  const MappingResult r = waiting_queue_handler_mapping_EA3dead2(p.s);
  EXPECT_EQ(chosen(r), "RZ2:0");
  const auto lines = p.s.log_lines();
  EXPECT_EQ(lines_starting_with(lines, "        hard : "),
            (std::vector<std::string>{"        hard : 0.1mJ time: 1500 us",
                                      "        hard : 0.028mJ + 0.1mJ = 0.1 time: 500 us + 1 ms = 1500 us"}));
  EXPECT_EQ(lines_starting_with(lines, "        COST: "),
            (std::vector<std::string>{
                "        COST: 0(RZ1) impl: 1 |  energy: 1 time: 1 alpha: 0.9 | result: 1",
                "        COST: 1(RZ2) impl: 0 |  energy: 0.78125 time: 1 alpha: 0.9 | result: 0.803125"}));
}

// ---- Bounds of the cost tables (31 zones, 71 implementations per zone) ----

TEST(CostTableMappings, PlacesBeyondTheTablesAreNotEvaluated) {
  struct Mapping {
    const char* name;
    Mapping_function mapping;
  };
  const std::vector<Mapping> mappings = {{"EA3c", waiting_queue_handler_mapping_EA3c},
                                         {"EA3dead", waiting_queue_handler_mapping_EA3dead},
                                         {"EA3dead3", waiting_queue_handler_mapping_EA3dead3},
                                         {"EA3dead2", waiting_queue_handler_mapping_EA3dead2}};
  for (const Mapping& m : mappings) {
    {
      SCOPED_TRACE(std::string(m.name) + ": 32 zones");
      Platform p;
      std::vector<RZ*> zones;
      for (int i = 0; i < 32; i++) zones.push_back(p.zone("Z" + std::to_string(i), {p.t_hw}));
      p.s.set_compatible(p.t, zones);
      testing::internal::CaptureStderr();
      const MappingResult r = m.mapping(p.s);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(chosen(r), "Z0:0");
      EXPECT_NE(err.find("WARNING: "), std::string::npos);
      EXPECT_EQ(err.find("WARNING: "), err.rfind("WARNING: "));
      // Row 31 has no line of its own after its zone line.
      const auto lines = p.s.log_lines();
      EXPECT_EQ(count_lines(lines, "    RZname: Z31 - RZState: blank"), 1);
      EXPECT_EQ(count_lines(lines, "      Implementation: hw Task Name : T"), 31);
    }
    {
      SCOPED_TRACE(std::string(m.name) + ": 72 implementations");
      Platform p;
      std::vector<TaskImplementation> many(71, p.x_hw);
      many.push_back(p.t_hw);
      p.s.set_compatible(p.t, {p.zone("RZ0", many)});
      testing::internal::CaptureStderr();
      const MappingResult r = m.mapping(p.s);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(r.found);
      EXPECT_NE(err.find("WARNING: "), std::string::npos);
      EXPECT_EQ(p.s.log_lines().back(), "  No Implementation");
    }
  }
}

// ---- Busy-zone time penalty ----

// A busy zone's time penalty: EA3c and EA3dead set it to the WCET, dropping the
// controller penalty of the entry; EA3dead3 and EA3dead2 add half the WCET to it.
// T.hw (2 ms WCET) must be loaded on RZ0, where X runs, while RZ9 is queued:
// 0.028 + 0.2 = 0.228 mJ and 500 us + 2 ms = 2.5 ms, plus the penalty time.
// RZ1's entry (1 mJ, 10 ms) is the largest of both tables, so RZ0's
// normalised entry is its cost over 1 mJ and 10 ms.
TEST(CostTableMappings, BusyZoneTimePenalty) {
  struct Case {
    const char* name;
    Mapping_function mapping;
    double* energy;
    double* time;
    sc_time cost_time;
  };
  const std::vector<Case> table = {
      // 2.5 ms + 2 ms: the controller's 500 us is dropped.
      {"EA3c", waiting_queue_handler_mapping_EA3c, &cost_energy[0][1], &cost_time[0][1], sc_time(4500, SC_US)},
      {"EA3dead", waiting_queue_handler_mapping_EA3dead, &cost_energy_d[0][1][0], &cost_time_d[0][1][0],
       sc_time(4500, SC_US)},
      // 2.5 ms + 500 us + 1 ms.
      {"EA3dead3", waiting_queue_handler_mapping_EA3dead3, &cost_energy_d[0][1][0], &cost_time_d[0][1][0],
       sc_time(4, SC_MS)},
      {"EA3dead2", waiting_queue_handler_mapping_EA3dead2, &cost_energy_d[0][1][0], &cost_time_d[0][1][0],
       sc_time(4, SC_MS)},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Platform p;
    TaskImplementation t_hw = p.t_hw;
    t_hw.setWorstCaseExecutionTime(sc_time(2, SC_MS));
    RZ* rz0 = p.zone("RZ0", {p.x_hw, t_hw});
    p.s.occupy(rz0, p.x, 0, RUNNING);
    const TaskImplementation reference = fake::make_implementation("T.ref", "nR", sc_time(10, SC_MS), 100.0);
    p.s.set_compatible(p.t, {rz0, p.zone("RZ1", {reference})});
    p.elsewhere(QUEUED);
    p.deadline(sc_time(100, SC_MS));
    const MappingResult r = c.mapping(p.s);
    const auto lines = p.s.log_lines();
    EXPECT_EQ(count_lines(lines, "        Controler busy"), 1);
    EXPECT_EQ(count_lines(lines, "        RZ busy"), 1);
    EXPECT_NEAR(*c.energy, 0.228 / 1.0, 1e-9);
    EXPECT_NEAR(*c.time, c.cost_time.to_seconds() / 0.01, 1e-9);
    // The busy zone stays the cheapest, so the task waits.
    EXPECT_FALSE(r.found);
  }
}

// ---- Handlers and hooks ----

// With nothing waiting and no core running, blanking resets the CPU step to 0:
// only the EA3c and EA3dead family blank before their walk and in their hooks.
TEST(PolicyHandlers, BlankFirstOnlyWhereDue) {
  struct Entry {
    const char* name;
    Scheduling_function handler;
    Scheduling_function hook;
    bool blanks;
  };
  const std::vector<Entry> table = {
      {"EA1_all", waiting_queue_handler_EA1_all, waiting_queue_handler_scheduling_EA1_all, false},
      {"EA1_free", waiting_queue_handler_EA1_free, waiting_queue_handler_scheduling_EA1_free, false},
      {"EA2_c", waiting_queue_handler_EA2_c, waiting_queue_handler_scheduling_EA2_c, false},
      {"EA2_cn", waiting_queue_handler_EA2_cn, waiting_queue_handler_scheduling_EA2_cn, false},
      {"EA2_cr", waiting_queue_handler_EA2_cr, waiting_queue_handler_scheduling_EA2_cr, false},
      {"EA2_crn", waiting_queue_handler_EA2_crn, waiting_queue_handler_scheduling_EA2_crn, false},
      {"EA3", waiting_queue_handler_EA3, waiting_queue_handler_scheduling_EA3, false},
      {"TA1", waiting_queue_handler_TA1, waiting_queue_handler_scheduling_TA1, false},
      {"EA3c", waiting_queue_handler_EA3c, waiting_queue_handler_scheduling_EA3c, true},
      {"EA3dead", waiting_queue_handler_EA3dead, waiting_queue_handler_scheduling_EA3dead, true},
      {"EA3dead3", waiting_queue_handler_EA3dead3, waiting_queue_handler_scheduling_EA3dead3, true},
      {"EA3dead2", waiting_queue_handler_EA3dead2, waiting_queue_handler_scheduling_EA3dead2, true},
  };
  for (const Entry& e : table) {
    SCOPED_TRACE(e.name);
    Platform p;
    p.s.queue.clear();
    p.s.cursor = -1;
    p.core("Core_0");
    global_operating_point = 2;
    fake::run_in_thread([&] { e.handler(p.s); });
    EXPECT_EQ(global_operating_point, e.blanks ? 0 : 2);
    global_operating_point = 2;
    e.hook(p.s);
    EXPECT_EQ(global_operating_point, e.blanks ? 0 : 2);
  }
}
