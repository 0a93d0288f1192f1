// Static and Smart_Static mapping decisions and their trace, against the fake manager.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_scheduler.h"
#include "user_scheduling.h"

using namespace sc_core;
using fake::FakeScheduler;
using fake::make_implementation;

namespace {

// Task T (id 0) waits, requested by the source testbench of application 0.
// Its hardware implementation costs 0.1 mJ to run; a 1000-slice zone costs
// 0.9072 mJ to reconfigure; its software implementation costs 2 mJ on a free
// core and 4 mJ on a busy one.
struct Platform {
  FakeScheduler s;
  TaskImplementation t_hw = make_implementation("T.hw", "nT", sc_time(1, SC_MS), 100.0, 500000);
  TaskImplementation t_sw = make_implementation("T.sw", "", sc_time(2, SC_MS), 0.0);
  // Carries a netlist T cannot reuse. It is used to occupy zones with foreign work, or to make
  // t_hw the second implementation of a blank zone.
  TaskImplementation x_hw = make_implementation("X.hw", "nX", sc_time(1, SC_MS), 100.0);
  // Shares nT with t_hw under task U, so a zone loaded with it lets T skip the reconfiguration
  // energy.
  TaskImplementation u_hw = make_implementation("U.hw", "nT", sc_time(1, SC_MS), 100.0);
  int t, x, u;

  // Ids follow creation order, so T is 0, X 1 and U 2. Only T is queued.
  Platform() {
    t = s.add_task("T");
    x = s.add_task("X");
    u = s.add_task("U");
    s.request(t, -1);
    // Mapping tests keep cursor at 0; the handler tests reset it to -1 before running a handler.
    s.cursor = 0;
  }
  // Every hardware zone has 1000 slices. A blank one costs 0.9072 mJ to reconfigure plus 0.1 mJ to
  // run T.hw, 1.0072 in total.
  RZ* zone(const std::string& name, std::vector<TaskImplementation> implementations) {
    return s.add_zone(name, Hardware, std::move(implementations), 1000);
  }
  // Copies T.sw with the given worst-case time. Its energy is that time in milliseconds (2 ms
  // costs 2 mJ, 600 us 0.6 mJ), and a busy core doubles it.
  RZ* core(const std::string& name, sc_time wcet = sc_time(2, SC_MS)) {
    TaskImplementation sw = t_sw;
    sw.setWorstCaseExecutionTime(wcet);
    return s.add_zone(name, Software, {sw});
  }
};

// index is the implementation's position in the chosen zone's list; it is ignored when zone is
// empty.
struct Expected {
  std::string zone;  // empty: not found
  int index;
};

struct Case {
  const char* what;
  std::function<void(Platform&)> setup;
  Expected static_choice;
  Expected smart_choice;
};

// A miss must clear rz and set the implementation index to -1. No case chooses an operating point.
void check(const MappingResult& r, const Expected& e) {
  // Every answer leaves the walk stopped if the task waits.
  EXPECT_TRUE(r.stop_scan);
  EXPECT_EQ(r.operating_point, nullptr);
  if (e.zone.empty()) {
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.rz, nullptr);
    EXPECT_EQ(r.implementation_index, -1);
    return;
  }
  ASSERT_TRUE(r.found);
  ASSERT_NE(r.rz, nullptr);
  EXPECT_EQ(r.rz->getName(), e.zone);
  EXPECT_EQ(r.implementation_index, e.index);
}

// Built once and shared: named() and both mapping tests read these entries, each applied to a
// fresh Platform.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"blank zone beats a free core",
       [](Platform& p) { p.s.set_compatible(p.t, {p.zone("RZ0", {p.x_hw, p.t_hw}), p.core("Core_0")}); },
       {"RZ0", 1}, {"RZ0", 1}},
      {"zone running another netlist never qualifies",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0", {p.x_hw, p.t_hw});
         p.s.occupy(rz0, p.x, 0, RUNNING);
         p.s.set_compatible(p.t, {rz0, p.core("Core_0")});
       },
       {"Core_0", 0}, {"Core_0", 0}},
      {"zone idle is no candidate",
       [](Platform& p) {
         // An idle occupant drops the zone before any implementation is explored, so only the
         // core's 2 mJ remains.
         RZ* rz0 = p.zone("RZ0", {p.x_hw, p.t_hw});
         p.s.occupy(rz0, p.x, 0, IDLE);
         p.s.set_compatible(p.t, {rz0, p.core("Core_0")});
       },
       {"Core_0", 0}, {"Core_0", 0}},
      // Both blank zones hold T's netlist as their first implementation.
      {"two zones holding the netlist",
       [](Platform& p) { p.s.set_compatible(p.t, {p.zone("RZA", {p.t_hw}), p.zone("RZB", {p.t_hw})}); },
       {"RZB", 0}, {"", -1}},
      {"two zones holding the netlist, then a cheaper core",
       [](Platform& p) {
         // Core_0 at 50 us costs 0.05 mJ, under the 0.1 mJ of running T.hw in a zone already
         // holding nT, so both policies take the core.
         p.s.set_compatible(p.t, {p.zone("RZA", {p.t_hw}), p.zone("RZB", {p.t_hw}),
                                  p.core("Core_0", sc_time(50, SC_US))});
       },
       {"Core_0", 0}, {"Core_0", 0}},
      {"zone mapped by another task with the netlist",
       [](Platform& p) {
         // U maps RZ1 with U.hw (nT). Static passes over it for the 2 mJ core, while Smart_Static
         // takes implementation 1 there at 0.1 mJ.
         RZ* rz1 = p.zone("RZ1", {p.u_hw, p.t_hw});
         p.s.occupy(rz1, p.u, 0, MAPPED);
         p.s.set_compatible(p.t, {p.core("Core_0"), rz1});
       },
       {"Core_0", 0}, {"RZ1", 1}},
      {"zone running the netlist defers the task",
       [](Platform& p) {
         // With U running instead, Smart_Static returns no zone and T waits, while Static still
         // falls back to the core.
         RZ* rz1 = p.zone("RZ1", {p.u_hw, p.t_hw});
         p.s.occupy(rz1, p.u, 0, RUNNING);
         p.s.set_compatible(p.t, {p.core("Core_0"), rz1});
       },
       {"Core_0", 0}, {"", -1}},
      {"free zone refused while another zone holds the netlist",
       [](Platform& p) {
         // U queued in RZ1, which holds nT. Static takes blank RZ0 at 1.0072 mJ, while
         // Smart_Static takes neither zone.
         RZ* rz1 = p.zone("RZ1", {p.u_hw, p.t_hw});
         p.s.occupy(rz1, p.u, 0, QUEUED);
         p.s.set_compatible(p.t, {p.zone("RZ0", {p.x_hw, p.t_hw}), rz1});
       },
       {"RZ0", 1}, {"", -1}},
      {"equal costs keep the first zone",
       [](Platform& p) {
         // Both zones cost 1.0072 mJ, and the first explored wins the tie.
         p.s.set_compatible(p.t, {p.zone("RZA", {p.x_hw, p.t_hw}), p.zone("RZB", {p.x_hw, p.t_hw})});
       },
       {"RZA", 1}, {"RZA", 1}},
      // Accepting a cheaper core that is running clears the earlier choice
      // instead of pairing RZ0 with the core's implementation index.
      {"cheaper core running",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0", {p.x_hw, p.t_hw});
         // 100 us gives 0.1 mJ, doubled to 0.2 mJ while X runs there, which is below RZ0's 1.0072
         // mJ.
         RZ* core = p.core("Core_0", sc_time(100, SC_US));
         p.s.occupy(core, p.x, 0, RUNNING);
         p.s.set_compatible(p.t, {rz0, core});
       },
       {"", -1}, {"", -1}},
      // 0.6 mJ on a free core beats 1.0072 mJ; doubled it would not.
      {"core mapped by another task costs as a free one",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0", {p.x_hw, p.t_hw});
         RZ* core = p.core("Core_0", sc_time(600, SC_US));
         p.s.occupy(core, p.x, 0, MAPPED);
         p.s.set_compatible(p.t, {rz0, core});
       },
       {"Core_0", 0}, {"Core_0", 0}},
      {"no compatible zone", [](Platform&) {}, {"", -1}, {"", -1}},
  };
  return table;
}

// Throws so that a misspelt case name in a trace table fails the test instead of silently matching
// nothing.
const Case& named(const std::string& what) {
  for (const Case& c : cases()) {
    if (what == c.what) return c;
  }
  throw std::invalid_argument("no case " + what);
}

}  // namespace

TEST(StaticMapping, ChoicesOnBlankBusyAndSameNetlistZones) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    Platform p;
    c.setup(p);
    // Static's expected pick for this case, on a fresh Platform.
    check(waiting_queue_handler_mapping_Static(p.s), c.static_choice);
  }
}

TEST(SmartStaticMapping, ChoicesOnBlankBusyAndSameNetlistZones) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    Platform p;
    c.setup(p);
    // Same setups as above, compared against smart_choice instead.
    check(waiting_queue_handler_mapping_Smart_Static(p.s), c.smart_choice);
  }
}

// Smart_Static writes one RZname line per compatible zone. The line shows the occupant's state as
// its number (3 mapped, 1 queued) or blank. Each implementation then shows resources and the
// reconfiguration-plus-execution sum. A zone already holding nT sums to only the 0.1 mJ execution.
TEST(SmartStaticMapping, TraceOfEachExploredPlace) {
  struct TraceCase {
    const char* what;
    std::string case_name;
    std::vector<std::string> expected;
  };
  const std::vector<TraceCase> traces = {
      {"blank zone and free core", "blank zone beats a free core",
       {"Exploring... ", "  Task: T", "    RZname: RZ0 - RZState: blank", "      Implementation: hw",
        "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 1.0072", "    RZname: Core_0 - RZState: blank",
        "      Implementation: sw", "        soft energy : 2mJ"}},
      {"zone mapped with the netlist", "zone mapped by another task with the netlist",
       {"Exploring... ", "  Task: T", "    RZname: Core_0 - RZState: blank", "      Implementation: sw",
        "        soft energy : 2mJ", "    RZname: RZ1 - RZState: 3", "      Implementation: hw",
        "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 0.1"}},
      {"zone queued with the netlist", "free zone refused while another zone holds the netlist",
       {"Exploring... ", "  Task: T", "    RZname: RZ0 - RZState: blank", "      Implementation: hw",
        "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 1.0072", "    RZname: RZ1 - RZState: 1",
        "      Implementation: hw", "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 0.1"}},
  };
  for (const TraceCase& c : traces) {
    SCOPED_TRACE(c.what);
    Platform p;
    named(c.case_name).setup(p);
    waiting_queue_handler_mapping_Smart_Static(p.s);
    EXPECT_EQ(p.s.log_lines(), c.expected);
  }
}

// Static's totals: a zone running another netlist shows 1.1072, above a blank zone's 1.0072. An
// idle zone (state 8) prints only its RZname line. A running core shows 0.2 mJ, double its 0.1.
// With no compatible zone only the two header lines appear.
TEST(StaticMapping, TraceShowsBusyAndSkippedZones) {
  struct TraceCase {
    const char* what;
    std::string case_name;
    std::vector<std::string> expected;
  };
  const std::vector<TraceCase> traces = {
      // Lines are written before the qualification drops the zone.
      {"running zone", "zone running another netlist never qualifies",
       {"Exploring... ", "  Task: T", "    RZname: RZ0 - RZState: 4", "      Implementation: hw",
        "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 1.1072", "    RZname: Core_0 - RZState: blank",
        "      Implementation: sw", "        soft energy : 2mJ"}},
      {"idle zone", "zone idle is no candidate",
       {"Exploring... ", "  Task: T", "    RZname: RZ0 - RZState: 8", "    RZname: Core_0 - RZState: blank",
        "      Implementation: sw", "        soft energy : 2mJ"}},
      {"same netlist costs the execution only", "two zones holding the netlist",
       {"Exploring... ", "  Task: T", "    RZname: RZA - RZState: blank", "      Implementation: hw",
        "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 0.1", "    RZname: RZB - RZState: blank",
        "      Implementation: hw", "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 0.1"}},
      {"busy core", "cheaper core running",
       {"Exploring... ", "  Task: T", "    RZname: RZ0 - RZState: blank", "      Implementation: hw",
        "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 1.0072", "    RZname: Core_0 - RZState: 4",
        "      Implementation: sw", "        soft energy : 0.2mJ"}},
      {"no compatible zone", "no compatible zone", {"Exploring... ", "  Task: T"}},
  };
  for (const TraceCase& c : traces) {
    SCOPED_TRACE(c.what);
    Platform p;
    named(c.case_name).setup(p);
    waiting_queue_handler_mapping_Static(p.s);
    EXPECT_EQ(p.s.log_lines(), c.expected);
  }
}

// The handlers place with their own mapping: Smart_Static configures the
// zone that already holds the netlist.
TEST(SmartStaticHandler, ConfiguresTheChosenZone) {
  Platform p;
  named("zone mapped by another task with the netlist").setup(p);
  p.s.cursor = -1;
  // Expects one configure call on RZ1 for T with implementation index 1, and T's request removed
  // from the queue.
  fake::run_in_thread([&p] { waiting_queue_handler_Smart_Static(p.s); });
  EXPECT_EQ(p.s.calls_starting_with("configure"), std::vector<std::string>{"configure(RZ1,T,1,-1)"});
  EXPECT_TRUE(p.s.queue.empty());
}

TEST(StaticHandler, LeavesAnUnplacedTaskWaiting) {
  Platform p;
  named("cheaper core running").setup(p);
  p.s.cursor = -1;
  // This setup finds no zone, so no configure is issued and T stays queued.
  fake::run_in_thread([&p] { waiting_queue_handler_Static(p.s); });
  EXPECT_TRUE(p.s.calls_starting_with("configure").empty());
  EXPECT_EQ(p.s.queued_task_names(), std::vector<std::string>{"T"});
}
