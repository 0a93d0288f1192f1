#ifndef USER_SCHEDULING_EA3_COMMON_H
#define USER_SCHEDULING_EA3_COMMON_H

// Pieces shared by EA3, TA1, EA3c and the deadline-aware mappings: the task
// lines of their header, the controller-busy test, the bounds of the cost
// tables, the cost of a hardware entry and its penalties.

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include <systemc>

#include "user_parameters.h"
#include "user_scheduling.h"

namespace ea3_family {

// Sizes of the global cost tables.
constexpr int TABLE_ROWS = 31;
constexpr int TABLE_COLUMNS = 71;
constexpr int TABLE_SLOTS = 3;

// The absolute deadline of the request's activation. A periodic task's
// request carries it; any other task's deadline counts from the start of the
// application's current run.
inline sc_core::sc_time absolute_deadline(const SchedulerRequest& request) {
  if (request.get_task_period() != sc_core::SC_ZERO_TIME) return request.get_deadline_time();
  return request.get_task_deadline() + application_start_time;
}

// "  Task: ... Deadline : ..." and "  App start: ... Deadline : ...".
inline void write_task_lines(std::ostream& out, SchedulerRequest& request) {
  out << "  Task: " << request.getName() << " Deadline : " << request.get_task_deadline() << std::endl;
  out << "  App start: " << application_start_time << " Deadline : " << absolute_deadline(request) << std::endl;
}

// Places the cost-table mappings evaluate.
const std::vector<Task_state> TABLE_PLACES = {MAPPED,  PREEMPTED_MAPPED, RUNNING,         CONFIG,
                                              QUEUED,  WAITING,          CONTEXT_RESTORE, IDLE};

inline MappingResult no_implementation(std::ostream& out) {
  out << "  No Implementation" << std::endl;
  return initial_mapping_result(false);
}

// "  Implementation Selected : <name> - on : <zone>[<point>]" and its result.
inline MappingResult select_implementation(std::ostream& out, RZ* zone, int index, Config_fct_point* point) {
  out << "  Implementation Selected : " << zone->getTaskImplementationVector().at(index).getFullName()
      << " - on : " << zone->getName();
  if (point != nullptr) out << point->toString();
  out << std::endl;
  return chosen_mapping(zone, index, false, point);
}

// Some zone or core is queued for or under configuration.
inline bool controller_busy(Scheduler_interface& s, const std::vector<RZ*>& zones) {
  bool busy = false;
  for (RZ* zone : zones) {
    if (!s.Scheduler_is_RZ_blank(zone) && zone_task_state_in(s, zone, {QUEUED, CONFIG})) busy = true;
  }
  return busy;
}

// A place whose row or column lies outside the cost tables is not evaluated;
// the first one of a call is reported on standard error.
class Table_bounds {
 public:
  explicit Table_bounds(const char* policy) : policy(policy) {}
  bool fits(int row, int column, RZ* zone) {
    if (row < TABLE_ROWS && column < TABLE_COLUMNS) return true;
    if (!warned) {
      std::cerr << "WARNING: " << policy << ": " << zone->getName()
                << " lies outside the cost tables (" << TABLE_ROWS << " zones, " << TABLE_COLUMNS
                << " implementations per zone) and is not evaluated" << std::endl;
      warned = true;
    }
    return false;
  }

 private:
  const char* policy;
  bool warned = false;
};

// The implementation walk of the cost-table mappings: an entry outside the
// tables is skipped before its "Implementation:" line.
template <typename Visit>
void walk_table_entries(Scheduler_interface& s, SchedulerRequest& request, const std::vector<RZ*>& compatible,
                        Table_bounds& bounds, Visit visit) {
  std::ostream& out = s.Scheduler_get_output_stream();
  walk_implementations(s, request, compatible, TABLE_PLACES,
                       [&](int i, RZ* zone, int n, const TaskImplementation& implementation) {
    if (!bounds.fits(i, n, zone)) return;
    out << "      Implementation: " << implementation.getImplementationName()
        << " Task Name : " << implementation.getTaskName() << std::endl;
    visit(i, zone, n, implementation);
  });
}

struct Entry {
  double energy;            // mJ
  sc_core::sc_time time;
};

// Energy and time of a hardware entry, with its trace lines. The reconfiguration
// cost is shared among the waiting requests that one reconfiguration serves.
// The blank rule (EA3dead3, EA3dead2): an implementation whose task name
// contains "blank" pays the reconfiguration when the zone already holds its
// netlist, and only its execution energy otherwise.
inline Entry hardware_entry(Scheduler_interface& s, RZ* zone, const TaskImplementation& implementation,
                            bool blank_rule) {
  std::ostream& out = s.Scheduler_get_output_stream();
  const double e_exec = execution_energy(implementation);
  const double e_rt = reconfiguration_time_energy(implementation);
  const sc_core::sc_time wcet = implementation.getWorstCaseExecutionTime();
  const sc_core::sc_time t_rec = implementation.getCompressedReconfigurationTime();
  const bool blank_named = blank_rule && implementation.getTaskName().find("blank") != std::string::npos;

  if (same_netlist(implementation, zone) && !s.Scheduler_is_RZ_blank(zone)) {
    const Entry entry = blank_named ? Entry{e_rt + e_exec, t_rec + wcet} : Entry{e_exec, wcet};
    out << "        hard : " << e_exec << "mJ" << " time: " << entry.time << std::endl;
    return entry;
  }
  const int sharing = currentTaskInWaitingList(&s, zone, implementation);
  out << "        Tasks in waiting list? : " << sharing << std::endl;
  const sc_core::sc_time time = t_rec / static_cast<double>(sharing) + wcet;
  const Entry entry{blank_named ? e_exec : e_rt / sharing + e_exec, time};
  out << "        hard : " << e_rt << "mJ + " << e_exec << "mJ = " << entry.energy << " time: " << t_rec << " + "
      << wcet << " = " << entry.time << std::endl;
  return entry;
}

// Time penalty of a busy zone.
enum class Busy_zone_penalty {
  // EA3c, EA3dead: the WCET, in place of the entry's other time penalties.
  wcet_replaces,
  // EA3dead3, EA3dead2: half the WCET, on top of them.
  half_wcet_added,
};

inline sc_core::sc_time busy_zone_penalty(Busy_zone_penalty rule, const sc_core::sc_time& penalty,
                                          const sc_core::sc_time& wcet) {
  if (rule == Busy_zone_penalty::half_wcet_added) return penalty + wcet * 0.5;
  return wcet;
}

struct Penalty {
  sc_core::sc_time time = sc_core::SC_ZERO_TIME;
  double energy = 0.0;
  // The place holds a netlist that waiting requests still need.
  bool future_implementations = false;
};

// Penalties of an entry, with their trace lines.
inline Penalty entry_penalties(Scheduler_interface& s, RZ* zone, const TaskImplementation& implementation,
                               bool busy_controller, Busy_zone_penalty busy_rule) {
  std::ostream& out = s.Scheduler_get_output_stream();
  const bool hardware = zone->get_implementation_type() == Hardware;
  const bool same = same_netlist(implementation, zone);
  const sc_core::sc_time t_rec = implementation.getCompressedReconfigurationTime();
  const sc_core::sc_time wcet = implementation.getWorstCaseExecutionTime();
  Penalty penalty;

  if (busy_controller && hardware && !same) {
    out << "        Controler busy" << std::endl;
    penalty.time += t_rec;
  }
  if (busy_zone(s, zone)) {
    out << "        RZ busy" << std::endl;
    penalty.time = busy_zone_penalty(busy_rule, penalty.time, wcet);
  }
  const int reuse = implementedTaskInWaitingList(&s, zone);
  if (reuse >= 1 && hardware && !same) {
    penalty.energy = t_rec.to_seconds() * (reuse * 56.0);
    penalty.time += t_rec * static_cast<double>(reuse);
    out << "        RZ holds future implementations" << std::endl;
    penalty.future_implementations = true;
  }
  return penalty;
}

}  // namespace ea3_family

#endif
