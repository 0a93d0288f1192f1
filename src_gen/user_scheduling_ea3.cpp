// EA3 and TA1 decide candidate by candidate on energy or on time, never evict
// a netlist that waiting requests need, and defer a task whose best place is
// busy or needs the busy reconfiguration controller. EA3c weighs normalised
// energy and time over cost tables instead.

#include <ostream>
#include <vector>

#include <systemc>

#include "user_parameters.h"
#include "user_scheduling.h"
#include "user_scheduling_ea3_common.h"

using namespace ea3_family;
using sc_core::sc_time;

namespace {

// Task states of the places this walk visits; unlike TABLE_PLACES it leaves out IDLE.
const std::vector<Task_state> EA3_PLACES = {MAPPED, PREEMPTED_MAPPED, RUNNING, CONFIG, QUEUED, WAITING, CONTEXT_RESTORE};

// Picks the value a candidate is ranked by: energy for double, time for sc_time. Only these two
// specialisations are defined, so any other Cost fails to link.
template <typename Cost>
Cost cost_of(double energy, const sc_time& time);
template <>
double cost_of<double>(double energy, const sc_time&) {
  return energy;
}
template <>
sc_time cost_of<sc_time>(double, const sc_time& time) {
  return time;
}

// Cost is double (EA3, energy in mJ) or sc_time (TA1).
template <typename Cost>
MappingResult map_candidate_by_candidate(Scheduler_interface& s, Cost initial_best) {
  Mapping_request mapping = current_mapping_request(s);
  SchedulerRequest& request = mapping.request;

  std::ostream& out = s.Scheduler_get_output_stream();
  out << sc_core::sc_time_stamp() << " - Exploring... " << std::endl;
  write_task_lines(out, request);

  // Computed once per call, so every candidate sees the same controller state.
  const bool busy_controller = controller_busy(s, mapping.all_zones);

  if (mapping.compatible.empty()) return no_implementation(out);

  Cost best_cost = initial_best;
  int best_implementation = -1;
  RZ* best_zone = nullptr;
  int reuse = 0;

  // Shares reuse with the implementation callback below, which reads it to keep a netlist that
  // waiting requests need.
  const auto on_zone = [&](RZ* zone) {
    reuse = implementedTaskInWaitingList(&s, zone);
    const int current_module = s.Scheduler_get_current_module_ID(zone);
    if (current_module != -1) {
      out << "    COMPARE: " << s.Scheduler_get_task_to_schedule_ptr(current_module)->getName()
          << (reuse != 0 ? " is in waiting list" : " is not in waiting list") << std::endl;
      out << "    " << current_module << " running since: " << s.Scheduler_get_task_running_time(current_module)
          << std::endl;
    }
  };

  walk_implementations(s, request, mapping.compatible, EA3_PLACES, on_zone,
                       [&](int, RZ* zone, int n, const TaskImplementation& implementation) {
    out << "      Implementation: " << implementation.getImplementationName() << std::endl;
    const bool hardware = zone->get_implementation_type() == Hardware;

    const sc_time wcet = implementation.getWorstCaseExecutionTime();
    double energy;
    sc_time time;
    if (hardware) {
      const double e_exec = execution_energy(implementation);
      const double e_rt = reconfiguration_time_energy(implementation);
      out << "        resources : " << zone->get_resources_ptr()->getResourceCount("Slice") << std::endl;
      // A different netlist or a blank zone means reconfiguring first, so reconfiguration energy
      // and compressed reconfiguration time are added.
      if (!same_netlist(implementation, zone) || s.Scheduler_is_RZ_blank(zone)) {
        energy = e_exec + e_rt;
        time = implementation.getCompressedReconfigurationTime() + wcet;
      } else {
        energy = e_exec;
        time = wcet;
      }
      out << "        hard energy : " << e_rt << "mJ + " << e_exec << "mJ = " << energy
          << " Execution time: " << time << std::endl;
    } else {
      energy = software_energy(implementation, false);
      time = wcet;
      out << "        soft energy : " << energy << "mJ" << " Execution time: " << time << std::endl;
    }
    const Cost cost = cost_of<Cost>(energy, time);

    const bool same = same_netlist(implementation, zone);
    // The first candidate always passes, whatever initial_best is. Ties pass, so a later equal
    // candidate wins. A same-netlist candidate passes even when dearer: with best 5 mJ, a 7 mJ
    // candidate on the held netlist becomes best at 7.
    const bool accepted = best_implementation == -1 || !(cost > best_cost) || same;
    if (!accepted) return;
    // Never evict a netlist that waiting requests need.
    if (reuse != 0 && !same) return;

    // best_cost is raised or lowered here even when best_zone is kept. With a Good best of 5 on
    // zone A, a busy zone at 4 clears best_zone and the task is deferred, unless a later Good
    // candidate costs at most 4. A busy zone at 5 keeps A.
    if (busy_zone(s, zone)) {
      out << "          Good but RZ running" << std::endl;
      if (best_cost > cost) {
        best_zone = nullptr;
        best_implementation = n;
      }
      best_cost = cost;
    } else if (!busy_controller || !hardware || (same && !s.Scheduler_is_RZ_blank(zone))) {
      out << "          Good" << std::endl;
      best_zone = zone;
      best_implementation = n;
      best_cost = cost;
    } else {
      out << "          Good but reconfiguration controller busy" << std::endl;
      best_zone = nullptr;
      best_implementation = n;
      best_cost = cost;
    }
  });

  // A null zone covers both an empty walk and a deferred winner.
  if (best_zone == nullptr) return no_implementation(out);
  return select_implementation(out, best_zone, best_implementation, nullptr);
}

// -1 marks a cell no candidate filled; the EA3c second sweep skips such cells by their
// cost_resource value.
void reset_tables() {
  for (int row = 0; row < TABLE_ROWS; row++) {
    for (int column = 0; column < TABLE_COLUMNS; column++) {
      cost_energy[row][column] = -1.0;
      cost_time[row][column] = -1.0;
      cost_resource[row][column] = -1.0;
      cost_result[row][column] = -1.0;
    }
  }
}

}  // namespace

MappingResult waiting_queue_handler_mapping_EA3(Scheduler_interface& s) {
  // 99999 mJ is never compared against, because the first candidate is accepted unconditionally.
  return map_candidate_by_candidate<double>(s, 99999.0);
}

// The bar starts at zero time.
MappingResult waiting_queue_handler_mapping_TA1(Scheduler_interface& s) {
  return map_candidate_by_candidate<sc_time>(s, sc_core::SC_ZERO_TIME);
}

MappingResult waiting_queue_handler_mapping_EA3c(Scheduler_interface& s) {
  Mapping_request mapping = current_mapping_request(s);
  SchedulerRequest& request = mapping.request;
  const std::vector<RZ*>& compatible = mapping.compatible;

  std::ostream& out = s.Scheduler_get_output_stream();
  out << sc_core::sc_time_stamp() << " - Exploring... " << std::endl;
  write_task_lines(out, request);

  const bool busy_controller = controller_busy(s, mapping.all_zones);
  // The tables are global and shared between calls, so stale entries from the last request must go
  // back to -1 first.
  reset_tables();

  // First sweep: energy, time and penalties of every candidate entry.
  Table_bounds bounds("EA3c");
  walk_table_entries(s, request, compatible, bounds,
                     [&](int i, RZ* zone, int n, const TaskImplementation& implementation) {
    Entry entry;
    if (zone->get_implementation_type() == Hardware) {
      entry = hardware_entry(s, zone, implementation, /*blank_rule=*/false);
    } else {
      const sc_time wcet = implementation.getWorstCaseExecutionTime();
      // Software energy grows linearly with the WCET in seconds; no busy-core or frequency term
      // enters here.
      entry = Entry{wcet.to_seconds() * 119.393, wcet};
      out << "        soft : " << entry.energy << "mJ" << " Execution time: " << entry.time << std::endl;
    }
    cost_energy[i][n] = entry.energy;
    cost_time[i][n] = entry.time.to_seconds();

    const Penalty penalty =
        entry_penalties(s, zone, implementation, busy_controller, Busy_zone_penalty::wcet_replaces);
    // Any evaluated cell now holds 0 or 1 here, never -1, which is what the second sweep uses to
    // tell evaluated cells from empty ones.
    cost_resource[i][n] = penalty.future_implementations ? 1.0 : 0.0;
    cost_energy[i][n] += penalty.energy;
    cost_time[i][n] += penalty.time.to_seconds();
  });

  // Starting at -1 makes unfilled cells harmless. If no cell is filled, the maxima stay -1, but
  // every cell is then skipped below.
  double max_energy = -1.0;
  double max_time = -1.0;
  for (int row = 0; row < TABLE_ROWS; row++) {
    for (int column = 0; column < TABLE_COLUMNS; column++) {
      if (cost_energy[row][column] > max_energy) max_energy = cost_energy[row][column];
      if (cost_time[row][column] > max_time) max_time = cost_time[row][column];
    }
  }
  // An all-zero column would divide by zero, so its maximum becomes 1 and every value stays 0.
  if (max_energy == 0.0) max_energy = 1.0;
  if (max_time == 0.0) max_time = 1.0;

  // Second sweep: normalised energy and time weighed 0.8 to (1 - 0.8).
  const double energy_weight = 0.8;
  const double time_weight = 1.0 - energy_weight;
  // Each normalised value is at most 1, so every weighted result is at most 1 and the first
  // evaluated cell always beats 1.5. Example: energies 2 and 4, times 0.01 and 0.005 give
  // 0.8*0.5+0.2*1=0.6 and 0.8*1+0.2*0.5=0.9, so the first wins.
  double best_cost = 1.5;
  RZ* best_zone = nullptr;
  int best_row = 0;
  int best_implementation = -1;
  for (int row = 0; row < TABLE_ROWS; row++) {
    for (int column = 0; column < TABLE_COLUMNS; column++) {
      if (cost_resource[row][column] == -1.0) continue;
      cost_energy[row][column] /= max_energy;
      cost_time[row][column] /= max_time;
      cost_result[row][column] = energy_weight * cost_energy[row][column] + time_weight * cost_time[row][column];
      // Strictly less, so on a tie the earlier row and column is kept.
      if (cost_result[row][column] < best_cost) {
        best_zone = compatible.at(row);
        best_row = row;
        best_implementation = column;
        best_cost = cost_result[row][column];
      }
      out << "        cost : " << row << " " << column << "  " << cost_result[row][column] << std::endl;
    }
  }

  // Tested in this order, so the flag is read only for a chosen entry.
  if (best_zone == nullptr || busy_zone(s, best_zone) || cost_resource[best_row][best_implementation] == 1.0) {
    // The task is deferred when nothing was chosen, when the chosen zone is busy, or when choosing
    // it would evict a netlist that waiting requests need.
    return no_implementation(out);
  }
  return select_implementation(out, best_zone, best_implementation, nullptr);
}

void waiting_queue_handler_EA3(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA3, false);
}
void waiting_queue_handler_TA1(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_TA1, false);
}
void waiting_queue_handler_EA3c(Scheduler_interface& s) {
  // Only EA3c passes true here; EA3 and TA1 pass false.
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA3c, true);
}

// EA3 and TA1 have no scheduling step; EA3c runs blanking_algo instead.
void waiting_queue_handler_scheduling_EA3(Scheduler_interface&) {}
void waiting_queue_handler_scheduling_TA1(Scheduler_interface&) {}
void waiting_queue_handler_scheduling_EA3c(Scheduler_interface& s) { blanking_algo(s); }
