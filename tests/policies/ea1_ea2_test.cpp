// EA1 and EA2 mapping decisions, their trace and their handlers, against the fake manager.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ea_platform.h"

using namespace sc_core;
using ea_test::chosen;
using ea_test::Platform;

namespace {

struct Member {
  const char* name;
  Mapping_function mapping;
  Scheduling_function handler;
  bool stop_when_not_found;
  bool stop_when_found;
};

// Column order of the expectations below.
const std::vector<Member> MEMBERS = {
    {"EA1_all", waiting_queue_handler_mapping_EA1_all, waiting_queue_handler_EA1_all, true, true},
    {"EA1_free", waiting_queue_handler_mapping_EA1_free, waiting_queue_handler_EA1_free, true, true},
    {"EA2_c", waiting_queue_handler_mapping_EA2_c, waiting_queue_handler_EA2_c, true, false},
    {"EA2_cn", waiting_queue_handler_mapping_EA2_cn, waiting_queue_handler_EA2_cn, false, false},
    {"EA2_cr", waiting_queue_handler_mapping_EA2_cr, waiting_queue_handler_EA2_cr, true, false},
    {"EA2_crn", waiting_queue_handler_mapping_EA2_crn, waiting_queue_handler_EA2_crn, false, false},
};

struct Case {
  const char* what;
  std::function<void(Platform&)> setup;
  // Per member, in MEMBERS order: "zone:index" or "" for not found.
  std::vector<std::string> expected;
};

// RZ0 holds X.hw and T.hw (T.hw is index 1); blank, T.hw costs 1.0072 mJ there.
// Core_0 costs 2 mJ free (4 mJ busy under EA2).
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"blank zone beats a free core",
       [](Platform& p) { p.s.set_compatible(p.t, {p.zone("RZ0"), p.core("Core_0")}); },
       {"RZ0:1", "RZ0:1", "RZ0:1", "RZ0:1", "RZ0:1", "RZ0:1"}},
      // EA1_all and EA2 accept the running zone (1.0072 / 1.1072 mJ) and wait for it.
      {"cheapest zone running another task",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0");
         p.s.occupy(rz0, p.x, 0, RUNNING);
         p.s.set_compatible(p.t, {rz0, p.core("Core_0")});
       },
       {"", "Core_0:0", "", "", "", ""}},
      {"zone idle is skipped",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0");
         p.s.occupy(rz0, p.x, 0, IDLE);
         p.s.set_compatible(p.t, {rz0, p.core("Core_0")});
       },
       {"Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0"}},
      {"zone restoring a context",
       [](Platform& p) {
         RZ* rz0 = p.zone("RZ0");
         p.s.occupy(rz0, p.x, 0, CONTEXT_RESTORE);
         p.s.set_compatible(p.t, {rz0, p.core("Core_0")});
       },
       {"", "Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0"}},
      {"a zone elsewhere is being configured",
       [](Platform& p) {
         p.s.set_compatible(p.t, {p.zone("RZ0"), p.core("Core_0")});
         p.elsewhere(CONFIG);
       },
       {"RZ0:1", "RZ0:1", "RZ0:1", "RZ0:1", "", ""}},
      {"a zone elsewhere is only queued",
       [](Platform& p) {
         p.s.set_compatible(p.t, {p.zone("RZ0"), p.core("Core_0")});
         p.elsewhere(QUEUED);
       },
       {"RZ0:1", "RZ0:1", "RZ0:1", "RZ0:1", "RZ0:1", "RZ0:1"}},
      {"a free core is chosen while a zone is being configured",
       [](Platform& p) {
         p.s.set_compatible(p.t, {p.zone("RZ0"), p.core("Core_0", sc_time(500, SC_US))});
         p.elsewhere(CONFIG);
       },
       {"Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0"}},
      // 0.1 mJ (EA1) or 0.2 mJ (EA2) on the running core beats RZ0: the earlier
      // choice is cleared rather than paired with the core's index.
      {"cheaper core running",
       [](Platform& p) {
         RZ* core = p.core("Core_0", sc_time(100, SC_US));
         p.s.occupy(core, p.x, 0, RUNNING);
         p.s.set_compatible(p.t, {p.zone("RZ0"), core});
       },
       {"", "RZ0:1", "", "", "", ""}},
      // 0.6 mJ on a core whose task has finished beats 1.0072; doubled it would not.
      {"core mapped by another task costs as a free one",
       [](Platform& p) {
         RZ* core = p.core("Core_0", sc_time(600, SC_US));
         p.s.occupy(core, p.x, 0, MAPPED);
         p.s.set_compatible(p.t, {p.zone("RZ0"), core});
       },
       {"Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0", "Core_0:0"}},
      // T.hw at 1000 costs 1 mJ on RZ1, dearer than the 0.5 mJ core, but RZ1 holds its netlist.
      {"dearer zone holding the netlist",
       [](Platform& p) {
         TaskImplementation dear = p.t_hw;
         dear.setPrun(1000.0);
         RZ* rz1 = p.zone("RZ1", {p.u_hw, dear});
         p.s.occupy(rz1, p.u, 0, MAPPED);
         p.s.set_compatible(p.t, {p.core("Core_0", sc_time(500, SC_US)), rz1});
       },
       {"RZ1:1", "RZ1:1", "RZ1:1", "RZ1:1", "RZ1:1", "RZ1:1"}},
      {"equal costs keep the first zone",
       [](Platform& p) { p.s.set_compatible(p.t, {p.zone("RZA"), p.zone("RZB")}); },
       {"RZA:1", "RZA:1", "RZA:1", "RZA:1", "RZA:1", "RZA:1"}},
      {"no compatible zone", [](Platform&) {}, {"", "", "", "", "", ""}},
  };
  return table;
}

}  // namespace

TEST(EnergyGreedyMapping, ChoiceAndStopScanPerMember) {
  for (const Case& c : cases()) {
    for (std::size_t m = 0; m < MEMBERS.size(); m++) {
      SCOPED_TRACE(std::string(c.what) + " / " + MEMBERS[m].name);
      Platform p;
      c.setup(p);
      const MappingResult r = MEMBERS[m].mapping(p.s);
      EXPECT_EQ(chosen(r), c.expected[m]);
      EXPECT_EQ(r.stop_scan, r.found ? MEMBERS[m].stop_when_found : MEMBERS[m].stop_when_not_found);
      EXPECT_EQ(r.operating_point, nullptr);
      if (!r.found) EXPECT_EQ(r.rz, nullptr);
    }
  }
}

TEST(EnergyGreedyMapping, TraceLines) {
  struct Trace {
    const char* member;
    Mapping_function mapping;
    std::function<void(Platform&)> setup;
    std::vector<std::string> expected;
  };
  auto running_zone = [](Platform& p) {
    RZ* rz0 = p.zone("RZ0");
    p.s.occupy(rz0, p.x, 0, RUNNING);
    p.s.set_compatible(p.t, {rz0, p.core("Core_0")});
  };
  auto running_core = [](Platform& p) {
    RZ* core = p.core("Core_0", sc_time(100, SC_US));
    p.s.occupy(core, p.x, 0, RUNNING);
    p.s.set_compatible(p.t, {p.zone("RZ0"), core});
  };
  const std::vector<Trace> traces = {
      // No extra charge for the running zone; a core repeats its energy.
      {"EA1_all", waiting_queue_handler_mapping_EA1_all, running_zone,
       {"Exploring... ", "  Task: T", "    RZname: RZ0 - RZState: 4", "      Implementation: hw",
        "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 1.0072",
        "    RZname: Core_0 - RZState: blank", "      Implementation: sw", "        soft energy : 2mJ",
        "        current_energy : 2"}},
      {"EA1_free", waiting_queue_handler_mapping_EA1_free, running_zone,
       {"Exploring... ", "  Task: T", "    RZname: RZ0 - RZState: 4", "    RZname: Core_0 - RZState: blank",
        "      Implementation: sw", "        soft energy : 2mJ", "        current_energy : 2"}},
      // A busy zone with another netlist costs (e + e) + a; the line still shows a and e.
      {"EA2_c", waiting_queue_handler_mapping_EA2_c, running_zone,
       {"0 s - Exploring... ", "  Task: T", "    RZname: RZ0 - RZState: 4", "      Implementation: hw",
        "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 1.1072",
        "    RZname: Core_0 - RZState: blank", "      Implementation: sw", "        soft energy : 2mJ"}},
      {"EA2_crn", waiting_queue_handler_mapping_EA2_crn, running_core,
       {"0 s - Exploring... ", "  Task: T", "    RZname: RZ0 - RZState: blank", "      Implementation: hw",
        "        resources : 1000", "        hard energy : 0.9072mJ + 0.1mJ = 1.0072",
        "    RZname: Core_0 - RZState: 4", "      Implementation: sw", "        soft energy : 0.2mJ"}},
      {"EA2_cn", waiting_queue_handler_mapping_EA2_cn, [](Platform&) {}, {"0 s - Exploring... ", "  Task: T"}},
  };
  for (const Trace& c : traces) {
    SCOPED_TRACE(c.member);
    Platform p;
    c.setup(p);
    c.mapping(p.s);
    EXPECT_EQ(p.s.log_lines(), c.expected);
  }
}

// T cannot be placed (its cheapest place runs another task); U, behind it,
// could. Members that stop leave U waiting; the others place it in the same pass.
TEST(EnergyGreedyHandler, UnplacedRequestStopsOrLetsTheNextOneThrough) {
  for (const Member& member : MEMBERS) {
    if (member.name == std::string("EA1_free")) continue;  // places T on the core
    SCOPED_TRACE(member.name);
    Platform p;
    RZ* rz0 = p.zone("RZ0");
    p.s.occupy(rz0, p.x, 0, RUNNING);
    p.s.set_compatible(p.t, {rz0, p.core("Core_0")});
    RZ* rz2 = p.zone("RZ2", {p.u_hw});
    p.s.set_compatible(p.u, {rz2});
    p.s.request(p.u, -2);
    p.s.cursor = -1;

    fake::run_in_thread([&] { member.handler(p.s); });

    const std::vector<std::string> configured = p.s.calls_starting_with("configure");
    if (member.stop_when_not_found) {
      EXPECT_TRUE(configured.empty());
      EXPECT_EQ(p.s.queued_task_names(), (std::vector<std::string>{"T", "U"}));
    } else {
      EXPECT_EQ(configured, std::vector<std::string>{"configure(RZ2,U,0,-2)"});
      EXPECT_EQ(p.s.queued_task_names(), std::vector<std::string>{"T"});
    }
  }
}

TEST(EnergyGreedyHandler, PlacesTheTaskWhereItsMappingChose) {
  Platform p;
  RZ* rz0 = p.zone("RZ0");
  p.s.occupy(rz0, p.x, 0, RUNNING);
  p.s.set_compatible(p.t, {rz0, p.core("Core_0")});
  p.s.cursor = -1;
  fake::run_in_thread([&] { waiting_queue_handler_EA1_free(p.s); });
  EXPECT_EQ(p.s.calls_starting_with("configure"), std::vector<std::string>{"configure(Core_0,T,0,-1)"});
  EXPECT_TRUE(p.s.queue.empty());
}
