#ifndef TESTS_POLICIES_EA_PLATFORM_H
#define TESTS_POLICIES_EA_PLATFORM_H

// Small platform for the energy, time and deadline policies: task T (id 0)
// waits, requested by the source testbench of application 0; X (1), U (2)
// and W (3) occupy zones. T's hardware implementation runs 1 ms at 100 (0.1 mJ) and
// reconfigures in 500 us (0.028 mJ); a 1000-slice zone costs 0.9072 mJ to
// reconfigure by area.

#include <string>
#include <vector>

#include <systemc>

#include "fake_scheduler.h"
#include "user_parameters.h"
#include "user_scheduling.h"

namespace ea_test {

using sc_core::SC_MS;
using sc_core::SC_US;
using sc_core::sc_time;

struct Platform {
  fake::FakeScheduler s;
  TaskImplementation t_hw = fake::make_implementation("T.hw", "nT", sc_time(1, SC_MS), 100.0, 500000);
  TaskImplementation t_sw = fake::make_implementation("T.sw", "", sc_time(2, SC_MS), 0.0);
  TaskImplementation x_hw = fake::make_implementation("X.hw", "nX", sc_time(1, SC_MS), 100.0);
  TaskImplementation u_hw = fake::make_implementation("U.hw", "nT", sc_time(1, SC_MS), 100.0);
  int t, x, u, w;

  Platform() {
    t = s.add_task("T");
    x = s.add_task("X");
    u = s.add_task("U");
    w = s.add_task("W");
    s.request(t, -1);
    s.cursor = 0;
    application_start_time = sc_core::SC_ZERO_TIME;
  }
  RZ* zone(const std::string& name, std::vector<TaskImplementation> implementations) {
    return s.add_zone(name, Hardware, std::move(implementations), 1000);
  }
  RZ* zone(const std::string& name) { return zone(name, {x_hw, t_hw}); }
  RZ* core(const std::string& name, sc_time wcet = sc_time(2, SC_MS)) {
    TaskImplementation sw = t_sw;
    sw.setWorstCaseExecutionTime(wcet);
    return s.add_zone(name, Software, {sw});
  }
  // A zone outside T's compatible list whose task W is in state.
  void elsewhere(Task_state state) { s.occupy(zone("RZ9", {x_hw}), w, 0, state); }
  void deadline(sc_time d) { s.tasks.at(t)->deadline = d; }
};

// "" for not found.
inline std::string chosen(const MappingResult& r) {
  if (!r.found) return "";
  return r.rz->getName() + ":" + std::to_string(r.implementation_index);
}

inline int count_lines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const auto& l : lines) n += l == text ? 1 : 0;
  return n;
}

}  // namespace ea_test

#endif
