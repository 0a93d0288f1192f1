// EA3, TA1 and EA3c mapping decisions and trace, against the fake manager.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ea_platform.h"

using namespace sc_core;
using ea_test::chosen;
using ea_test::count_lines;
using ea_test::Platform;

namespace {

// On a blank RZ0, T.hw costs 0.128 mJ and 1500 us (reconfiguration included);
// on Core_0 (1 ms here) T.sw costs 1 mJ and 1 ms.
struct Case {
  // Case label, also the key named() looks up, so trace entries must repeat it exactly.
  const char* what;
  std::function<void(Platform&)> setup;
  // Expected choice of each policy as "zone:index", or empty when nothing is found.
  std::string ea3;
  std::string ta1;
};

// Built once on first call. Each setup works on the Platform it is given, so the test can rerun a
// case on a fresh one.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"blank zone and free core, controller idle",
       [](Platform& p) { p.s.set_compatible(p.t, {p.zone("RZ0"), p.core("Core_0", sc_time(1, SC_MS))}); },
       "RZ0:1", "Core_0:0"},
      {"controller busy elsewhere",
       [](Platform& p) {
         p.s.set_compatible(p.t, {p.zone("RZ0"), p.core("Core_0", sc_time(1, SC_MS))});
         // With a configuration queued elsewhere, EA3 turns down RZ0 as busy and finds nothing,
         // while TA1 still takes the core.
         p.elsewhere(QUEUED);
       },
       "", "Core_0:0"},
      {"two free zones of equal cost: the later one",
       [](Platform& p) { p.s.set_compatible(p.t, {p.zone("RZA"), p.zone("RZB")}); }, "RZB:1", "RZB:1"},
      // RZA blank holds T's netlist as its first implementation, so index 0.
      {"free zone then a running zone of equal cost keeps the free pair",
       [](Platform& p) {
         RZ* rzb = p.zone("RZB");
         p.s.occupy(rzb, p.x, 0, RUNNING);
         // RZA gets only T.hw, so T.hw's index there is 0. RZB runs X, and this equal-cost tie
         // goes to the free RZA, unlike the blank-blank tie above, which goes to the later zone.
         p.s.set_compatible(p.t, {p.zone("RZA", {p.t_hw}), rzb});
       },
       "RZA:0", "RZA:0"},
      // X waits too and needs RZ0's netlist: T.hw there is dropped without a line.
      {"netlist needed by a waiting request",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0");
         p.s.occupy(rz0, p.x, 0, MAPPED);
         // X occupies RZ0 and also waits in the queue, so replacing RZ0's netlist would cost X its
         // place; both policies take the core.
         p.s.request(p.x, -1);
         p.s.set_compatible(p.t, {rz0, p.core("Core_0", sc_time(1, SC_MS))});
       },
       "Core_0:0", "Core_0:0"},
      // TA1's bar starts at zero time: the running zone's 1500 us never lowers
      // it, so the slower free core is then accepted.
      {"cheaper zone running, slower core after it",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0");
         p.s.occupy(rz0, p.x, 0, RUNNING);
         // The core at 5 ms is accepted by TA1 after it rejects the running RZ0, while EA3 returns
         // nothing found.
         p.s.set_compatible(p.t, {rz0, p.core("Core_0", sc_time(5, SC_MS))});
       },
       "", "Core_0:0"},
      // RZ1 holds T's netlist: dearer than the 50 us core but accepted, and
      // chosen although the controller is busy.
      {"zone holding the netlist while the controller is busy",
       [](Platform& p) {
         // u_hw is at index 0, so T.hw sits at index 1 on RZ1.
         RZ* rz1 = p.zone("RZ1", {p.u_hw, p.t_hw});
         p.s.occupy(rz1, p.u, 0, MAPPED);
         p.s.set_compatible(p.t, {p.core("Core_0", sc_time(50, SC_US)), rz1});
         p.elsewhere(CONFIG);
       },
       "RZ1:1", "RZ1:1"},
      {"no compatible zone", [](Platform&) {}, "", ""},
  };
  return table;
}

// Linear search by label. An unknown label throws, which fails the calling test instead of running
// it with no setup.
const Case& named(const std::string& what) {
  for (const Case& c : cases()) {
    if (what == c.what) return c;
  }
  throw std::invalid_argument("no case " + what);
}

// Lines every EA3, TA1 and EA3c trace begins with here: the time of zero, the task's 10 ms
// deadline, and the application's start and deadline.
const std::vector<std::string> HEADER = {"0 s - Exploring... ", "  Task: T Deadline : 10 ms",
                                         "  App start: 0 s Deadline : 10 ms"};

// Prepends HEADER to a copy of body; taking body by value lets callers pass braced lists.
std::vector<std::string> with_header(std::vector<std::string> body) {
  std::vector<std::string> lines = HEADER;
  lines.insert(lines.end(), body.begin(), body.end());
  return lines;
}

}  // namespace

TEST(EA3AndTA1Mapping, ChoicesOnFreeBusyAndNeededPlaces) {
  for (const Case& c : cases()) {
    // Each case runs once per policy, each time on a fresh Platform.
    for (bool ta1 : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (ta1 ? " / TA1" : " / EA3"));
      Platform p;
      c.setup(p);
      const MappingResult r = ta1 ? waiting_queue_handler_mapping_TA1(p.s) : waiting_queue_handler_mapping_EA3(p.s);
      EXPECT_EQ(chosen(r), ta1 ? c.ta1 : c.ea3);
      // In none of these cases does either policy ask the handler to stop scanning the queue.
      EXPECT_FALSE(r.stop_scan);
      EXPECT_EQ(r.operating_point, nullptr);
    }
  }
}

TEST(EA3AndTA1Mapping, TraceLines) {
  struct Trace {
    const char* what;
    bool ta1;
    std::vector<std::string> expected;
  };
  // 0.028 mJ + 0.1 mJ gives the 0.128 mJ total, and 1500 us includes the reconfiguration.
  const std::vector<std::string> blank_zone = {
      "    RZname: RZ0 - RZState: blank", "      Implementation: hw", "        resources : 1000",
      "        hard energy : 0.028mJ + 0.1mJ = 0.128 Execution time: 1500 us"};
  const std::vector<std::string> core = {"    RZname: Core_0 - RZState: blank", "      Implementation: sw",
                                         "        soft energy : 1mJ Execution time: 1 ms"};
  // Concatenates the fragments in order and puts HEADER in front.
  auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return with_header(all);
  };
  // In the idle case EA3 marks only RZ0 Good, since the 1 mJ core is dearer, while TA1 also marks
  // the core Good and selects it. When the controller is busy, EA3's core gets no Good line and
  // nothing is selected.
  const std::vector<Trace> traces = {
      {"blank zone and free core, controller idle", false,
       join({blank_zone, {"          Good"}, core, {"  Implementation Selected : T.hw - on : RZ0"}})},
      {"blank zone and free core, controller idle", true,
       join({blank_zone, {"          Good"}, core, {"          Good", "  Implementation Selected : T.sw - on : Core_0"}})},
      {"controller busy elsewhere", false,
       join({blank_zone, {"          Good but reconfiguration controller busy"}, core, {"  No Implementation"}})},
      {"netlist needed by a waiting request", false,
       join({{"    RZname: RZ0 - RZState: 3", "    COMPARE: X is in waiting list", "    1 running since: 0 s",
              "      Implementation: hw", "        resources : 1000",
              "        hard energy : 0.028mJ + 0.1mJ = 0.128 Execution time: 1500 us"},
             core,
             {"          Good", "  Implementation Selected : T.sw - on : Core_0"}})},
      {"cheaper zone running, slower core after it", true,
       join({{"    RZname: RZ0 - RZState: 4", "    COMPARE: X is not in waiting list", "    1 running since: 0 s",
              "      Implementation: hw", "        resources : 1000",
              "        hard energy : 0.028mJ + 0.1mJ = 0.128 Execution time: 1500 us", "          Good but RZ running",
              "    RZname: Core_0 - RZState: blank", "      Implementation: sw",
              "        soft energy : 5mJ Execution time: 5 ms", "          Good",
              "  Implementation Selected : T.sw - on : Core_0"}})},
      {"no compatible zone", false, with_header({"  No Implementation"})},
  };
  // Each trace reruns the setup of its case from cases(), so setups and expected lines cannot
  // drift apart.
  for (const Trace& c : traces) {
    SCOPED_TRACE(std::string(c.what) + (c.ta1 ? " / TA1" : " / EA3"));
    Platform p;
    named(c.what).setup(p);
    if (c.ta1) {
      waiting_queue_handler_mapping_TA1(p.s);
    } else {
      waiting_queue_handler_mapping_EA3(p.s);
    }
    EXPECT_EQ(p.s.log_lines(), c.expected);
  }
}

// ---- EA3c ----

TEST(EA3cMapping, NormalisedCostLinesAndChoice) {
  Platform p;
  // The core uses its default time here, which the trace shows as 2 ms.
  p.s.set_compatible(p.t, {p.zone("RZ0"), p.core("Core_0")});
  const MappingResult r = waiting_queue_handler_mapping_EA3c(p.s);
  EXPECT_EQ(chosen(r), "RZ0:1");
  EXPECT_FALSE(r.stop_scan);
  EXPECT_EQ(p.s.log_lines(),
            with_header({"    RZname: RZ0 - RZState: blank", "      Implementation: hw Task Name : T",
                         "        Tasks in waiting list? : 1",
                         "        hard : 0.028mJ + 0.1mJ = 0.128 time: 500 us + 1 ms = 1500 us",
                         "    RZname: Core_0 - RZState: blank", "      Implementation: sw Task Name : T",
                         "        soft : 0.238786mJ Execution time: 2 ms", "        cost : 0 1  0.578836",
                         "        cost : 1 0  1", "  Implementation Selected : T.hw - on : RZ0"}));
  // Normalised in place; unevaluated entries stay at -1.
  EXPECT_DOUBLE_EQ(cost_energy[1][0], 1.0);
  // Row 0 is RZ0 with T.hw in column 1, and row 1 is Core_0. The core has the larger energy and
  // becomes 1, while RZ0's 1500 us over the core's 2 ms gives 0.75.
  EXPECT_DOUBLE_EQ(cost_time[0][1], 0.75);
  EXPECT_EQ(cost_resource[0][1], 0.0);
  EXPECT_EQ(cost_result[0][0], -1.0);
  // No zone fills row 2 in this setup, so it keeps its -1.
  EXPECT_EQ(cost_energy[2][0], -1.0);
}

// One reconfiguration serving two waiting requests halves its energy and time.
TEST(EA3cMapping, ReconfigurationSharedAmongWaitingRequests) {
  Platform p;
  TaskImplementation u_hw = p.u_hw;  // U also runs netlist nT
  p.s.set_compatible(p.t, {p.zone("RZ0", {p.x_hw, p.t_hw, u_hw})});
  // U's request adds a second waiting task on the same netlist, which splits the reconfiguration
  // part: 0.028 / 2 + 0.1 = 0.114 mJ and 500 / 2 + 1000 = 1250 us.
  p.s.request(p.u, -1);
  waiting_queue_handler_mapping_EA3c(p.s);
  const auto lines = p.s.log_lines();
  // Only these lines are counted, so the rest of the trace may change; each must appear exactly
  // once.
  EXPECT_EQ(count_lines(lines, "        Tasks in waiting list? : 2"), 1);
  EXPECT_EQ(count_lines(lines, "        hard : 0.028mJ + 0.1mJ = 0.114 time: 500 us + 1 ms = 1250 us"), 1);
}

TEST(EA3cMapping, PenaltiesAndFinalRejection) {
  struct Penalty_case {
    const char* what;
    std::function<void(Platform&)> setup;
    std::vector<std::string> penalty_lines;
    std::string choice;
  };
  const std::vector<Penalty_case> table = {
      // Busy: the time penalty is the WCET (2.5 ms), RZ0 stays cheapest, the task waits.
      {"zone running another task",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0");
         p.s.occupy(rz0, p.x, 0, RUNNING);
         p.s.set_compatible(p.t, {rz0, p.core("Core_0")});
         // The queued configuration brings the controller penalty, and the running zone adds the
         // RZ busy one.
         p.elsewhere(QUEUED);
       },
       {"        Controler busy", "        RZ busy"}, ""},
      {"zone holding a netlist a waiting request needs",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0");
         p.s.occupy(rz0, p.x, 0, MAPPED);
         // X both occupies RZ0 and waits in the queue, which is what raises the
         // future-implementations penalty.
         p.s.request(p.x, -1);
         p.s.set_compatible(p.t, {rz0, p.core("Core_0")});
       },
       {"        RZ holds future implementations"}, ""},
      // RZA is blank and holds T's netlist first: no controller penalty there.
      {"controller busy, blank zone holding the netlist",
       [](Platform& p) {
         p.s.set_compatible(p.t, {p.zone("RZA", {p.t_hw})});
         p.elsewhere(CONFIG);
       },
       {}, "RZA:0"},
      {"controller busy, blank zone with another netlist",
       [](Platform& p) {
         // The controller penalty applies, but with no other candidate the penalised zone is still
         // chosen.
         p.s.set_compatible(p.t, {p.zone("RZ0")});
         p.elsewhere(CONFIG);
       },
       {"        Controler busy"}, "RZ0:1"},
  };
  // The three penalty lines, picked out of the trace in the order they appear.
  const std::vector<std::string> penalty_texts = {"        Controler busy", "        RZ busy",
                                                  "        RZ holds future implementations"};
  for (const Penalty_case& c : table) {
    SCOPED_TRACE(c.what);
    Platform p;
    c.setup(p);
    const MappingResult r = waiting_queue_handler_mapping_EA3c(p.s);
    std::vector<std::string> penalties;
    for (const auto& line : p.s.log_lines()) {
      for (const auto& text : penalty_texts) {
        if (line == text) penalties.push_back(line);
      }
    }
    EXPECT_EQ(penalties, c.penalty_lines);
    EXPECT_EQ(chosen(r), c.choice);
    const auto lines = p.s.log_lines();
    // Every choice in this table is T.hw, so the expected last line is built from the zone part of
    // the choice, e.g. "RZA:0" gives RZA.
    EXPECT_EQ(lines.back(), c.choice.empty() ? "  No Implementation" : "  Implementation Selected : T.hw - on : " +
                                                                           c.choice.substr(0, c.choice.find(':')));
  }
}

TEST(EA3cMapping, WeightsAndNormalisationEdges) {
  {
    SCOPED_TRACE("one entry weighs exactly 1");
    Platform p;
    p.s.set_compatible(p.t, {p.zone("RZ0")});
    waiting_queue_handler_mapping_EA3c(p.s);
    // Compared exactly, not within a tolerance.
    EXPECT_EQ(cost_result[0][1], 1.0);
  }
  {
    SCOPED_TRACE("no energy anywhere: time decides");
    Platform p;
    // Both implementations have zero power, so the energy costs are all 0 and only time separates
    // the two zones.
    TaskImplementation slow = fake::make_implementation("T.hw", "nT", sc_time(2, SC_MS), 0.0);
    TaskImplementation fast = fake::make_implementation("T.hw", "nT", sc_time(1, SC_MS), 0.0);
    p.s.set_compatible(p.t, {p.zone("RZA", {slow}), p.zone("RZB", {fast})});
    const MappingResult r = waiting_queue_handler_mapping_EA3c(p.s);
    EXPECT_EQ(chosen(r), "RZB:0");
    // A zero energy row stays 0 after normalisation rather than becoming a division by zero.
    EXPECT_EQ(cost_energy[0][0], 0.0);
    EXPECT_NEAR(cost_result[1][0], 0.1, 1e-12);
  }
  {
    SCOPED_TRACE("no compatible zone");
    Platform p;
    const MappingResult r = waiting_queue_handler_mapping_EA3c(p.s);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(p.s.log_lines(), with_header({"  No Implementation"}));
    // ASSERT stops at the first entry left changed, so a failure reports one entry rather than
    // every one in the 31 by 71 tables.
    for (int row = 0; row < 31; row++) {
      for (int column = 0; column < 71; column++) {
        ASSERT_EQ(cost_energy[row][column], -1.0);
        ASSERT_EQ(cost_time[row][column], -1.0);
        ASSERT_EQ(cost_resource[row][column], -1.0);
        ASSERT_EQ(cost_result[row][column], -1.0);
      }
    }
  }
}
