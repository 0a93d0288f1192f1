// EA1 and EA2: the lowest estimated energy over the compatible places. EA1
// charges an occupied place nothing extra; EA2 charges a busy place more and,
// in its "r" members, keeps hardware zones while any reconfiguration runs.

#include <ostream>
#include <vector>

#include <systemc>

#include "user_scheduling.h"

namespace {

const std::vector<Task_state> ALL_PLACES = {MAPPED, PREEMPTED_MAPPED, RUNNING, CONFIG, QUEUED, WAITING, CONTEXT_RESTORE};
const std::vector<Task_state> FREE_PLACES = {MAPPED, PREEMPTED_MAPPED};
const std::vector<Task_state> EA2_PLACES = {MAPPED, PREEMPTED_MAPPED, RUNNING, CONFIG, QUEUED, WAITING};

// One member of the family, built by name below.
struct Greedy_policy {
  // Read when nothing is found: true ends the handler's walk of the queue.
  bool initial_stop_scan = false;
  bool stop_scan_on_success = false;
  // EA2 writes the simulation time before "Exploring...".
  bool timed_header = false;
  std::vector<Task_state> candidate_states;
  // EA2: a busy hardware zone costs (e + e) + a, a busy core twice the energy.
  bool busy_costs_more = false;
  // EA1 repeats a core's energy on a "current_energy" line.
  bool core_current_energy_line = false;
  // No hardware zone is chosen while some place is being configured.
  bool reconfiguration_check = false;

  static Greedy_policy ea1_all() { return ea1(ALL_PLACES); }
  static Greedy_policy ea1_free() { return ea1(FREE_PLACES); }

  // The EA2 members differ in two columns only.
  static Greedy_policy ea2_c() { return ea2(/*initial_stop_scan=*/true, /*reconfiguration_check=*/false); }
  static Greedy_policy ea2_cn() { return ea2(/*initial_stop_scan=*/false, /*reconfiguration_check=*/false); }
  static Greedy_policy ea2_cr() { return ea2(/*initial_stop_scan=*/true, /*reconfiguration_check=*/true); }
  static Greedy_policy ea2_crn() { return ea2(/*initial_stop_scan=*/false, /*reconfiguration_check=*/true); }

 private:
  static Greedy_policy ea1(const std::vector<Task_state>& places) {
    Greedy_policy policy;
    policy.initial_stop_scan = true;
    policy.stop_scan_on_success = true;
    policy.candidate_states = places;
    policy.core_current_energy_line = true;
    return policy;
  }

  static Greedy_policy ea2(bool initial_stop_scan, bool reconfiguration_check) {
    Greedy_policy policy;
    policy.initial_stop_scan = initial_stop_scan;
    policy.timed_header = true;
    policy.candidate_states = EA2_PLACES;
    policy.busy_costs_more = true;
    policy.reconfiguration_check = reconfiguration_check;
    return policy;
  }
};

bool free_zone(Scheduler_interface& s, RZ* zone) {
  return s.Scheduler_is_RZ_blank(zone) || zone_task_state_in(s, zone, {MAPPED, PREEMPTED_MAPPED});
}

MappingResult map_lowest_energy(Scheduler_interface& s, const Greedy_policy& policy) {
  MappingResult result = initial_mapping_result(policy.initial_stop_scan);

  Mapping_request mapping = current_mapping_request(s);
  SchedulerRequest& request = mapping.request;
  const std::vector<RZ*>& all_zones = mapping.all_zones;

  std::ostream& out = s.Scheduler_get_output_stream();
  if (policy.timed_header) out << sc_core::sc_time_stamp() << " - ";
  out << "Exploring... " << std::endl;
  out << "  Task: " << request.getName() << std::endl;

  bool reconfiguring = false;
  if (policy.reconfiguration_check) {
    const int all_count = static_cast<int>(all_zones.size());
    for (int j = 0; j < all_count; j++) {
      RZ* zone = all_zones.at(j);
      if (!s.Scheduler_is_RZ_blank(zone) && s.Scheduler_get_task_state(zone) == CONFIG) reconfiguring = true;
    }
  }

  if (mapping.compatible.empty()) return result;

  double best_cost = 99999.0;
  int best_implementation = -1;
  RZ* best_zone = nullptr;

  walk_implementations(s, request, mapping.compatible, policy.candidate_states,
                       [&](int, RZ* zone, int n, const TaskImplementation& implementation) {
    out << "      Implementation: " << implementation.getImplementationName() << std::endl;
    const bool hardware = zone->get_implementation_type() == Hardware;
    const double cost = lowest_energy_cost(s, zone, implementation, policy.busy_costs_more);
    if (!hardware && policy.core_current_energy_line) out << "        current_energy : " << cost << std::endl;

    const bool accepted = (best_implementation == -1 || cost < best_cost) || same_netlist(implementation, zone);
    if (!accepted) return;

    best_cost = cost;
    best_implementation = n;
    if (free_zone(s, zone)) {
      // While a zone is being configured a free hardware zone waits; a free core does not.
      best_zone = (reconfiguring && hardware) ? nullptr : zone;
    } else {
      // A busy place defers the task. A running core is cleared too: keeping
      // an earlier zone would pair it with this core's implementation index.
      best_zone = nullptr;
    }
  });

  if (best_zone != nullptr) {
    return chosen_mapping(best_zone, best_implementation, policy.stop_scan_on_success, nullptr);
  }
  return result;
}

}  // namespace

MappingResult waiting_queue_handler_mapping_EA1_all(Scheduler_interface& s) {
  return map_lowest_energy(s, Greedy_policy::ea1_all());
}
MappingResult waiting_queue_handler_mapping_EA1_free(Scheduler_interface& s) {
  return map_lowest_energy(s, Greedy_policy::ea1_free());
}
MappingResult waiting_queue_handler_mapping_EA2_c(Scheduler_interface& s) {
  return map_lowest_energy(s, Greedy_policy::ea2_c());
}
MappingResult waiting_queue_handler_mapping_EA2_cn(Scheduler_interface& s) {
  return map_lowest_energy(s, Greedy_policy::ea2_cn());
}
MappingResult waiting_queue_handler_mapping_EA2_cr(Scheduler_interface& s) {
  return map_lowest_energy(s, Greedy_policy::ea2_cr());
}
MappingResult waiting_queue_handler_mapping_EA2_crn(Scheduler_interface& s) {
  return map_lowest_energy(s, Greedy_policy::ea2_crn());
}

void waiting_queue_handler_EA1_all(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA1_all, false);
}
void waiting_queue_handler_EA1_free(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA1_free, false);
}
void waiting_queue_handler_EA2_c(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA2_c, false);
}
void waiting_queue_handler_EA2_cn(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA2_cn, false);
}
void waiting_queue_handler_EA2_cr(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA2_cr, false);
}
void waiting_queue_handler_EA2_crn(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_EA2_crn, false);
}

void waiting_queue_handler_scheduling_EA1_all(Scheduler_interface&) {}
void waiting_queue_handler_scheduling_EA1_free(Scheduler_interface&) {}
void waiting_queue_handler_scheduling_EA2_c(Scheduler_interface&) {}
void waiting_queue_handler_scheduling_EA2_cn(Scheduler_interface&) {}
void waiting_queue_handler_scheduling_EA2_cr(Scheduler_interface&) {}
void waiting_queue_handler_scheduling_EA2_crn(Scheduler_interface&) {}
