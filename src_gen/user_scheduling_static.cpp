// Static and Smart_Static: lowest estimated energy, but an occupied hardware
// zone is never given another netlist.

#include <string>
#include <vector>

#include "user_scheduling.h"

namespace {

enum class Netlist_policy {
  // An occupied hardware zone is used only while it hosts the requested task.
  Static,
  // An occupied hardware zone is used only when it holds the netlist; a free
  // zone is refused while another compatible zone holds that netlist.
  Smart_Static
};

MappingResult map_keeping_netlists(Scheduler_interface& s, Netlist_policy policy) {
  MappingResult result = initial_mapping_result(true);
  const bool smart = policy == Netlist_policy::Smart_Static;

  SchedulerRequest request = *s.Scheduler_current_task_waiting();
  const int task_id = s.Scheduler_get_module_ID(request);
  std::vector<RZ*> compatible = s.Scheduler_get_compatible_rz_vector(task_id);
  std::vector<RZ*> all_zones = s.Scheduler_get_all_rz_vector();
  (void)all_zones;

  std::ostream& out = s.Scheduler_get_output_stream();
  out << "Exploring... " << std::endl;
  out << "  Task: " << request.getName() << std::endl;

  const int zone_count = static_cast<int>(compatible.size());
  if (zone_count < 1) return result;

  double best_cost = 99999.0;
  int best_implementation = -1;
  RZ* best_zone = nullptr;

  for (int i = 0; i < zone_count; i++) {
    RZ* zone = compatible.at(i);
    write_zone_line(s, zone);
    if (!zone_is_candidate(s, zone, {MAPPED, PREEMPTED_MAPPED, RUNNING, CONFIG, QUEUED, WAITING})) continue;

    const bool hardware = zone->get_implementation_type() == Hardware;
    std::vector<TaskImplementation> implementations = zone->getTaskImplementationVector();
    const int implementation_count = static_cast<int>(implementations.size());
    for (int n = 0; n < implementation_count; n++) {
      TaskImplementation implementation = implementations.at(n);
      if (!request.has_implementation(implementation)) continue;
      out << "      Implementation: " << implementation.getImplementationName() << std::endl;

      double cost;
      if (hardware) {
        const double execution = execution_energy(implementation);
        const double area = area_reconfiguration_energy(zone);
        out << "        resources : " << zone->get_resources_ptr()->getResourceCount("Slice") << std::endl;
        if (same_netlist(implementation, zone)) {
          cost = execution;
        } else if (!busy_zone(s, zone)) {
          cost = execution + area;
        } else {
          cost = (execution + execution) + area;
        }
        out << "        hard energy : " << area << "mJ + " << execution << "mJ = " << cost << std::endl;
      } else {
        cost = software_energy(implementation, busy_zone(s, zone));
        out << "        soft energy : " << cost << "mJ" << std::endl;
      }

      if (hardware && !s.Scheduler_is_RZ_blank(zone)) {
        const bool qualifies = smart ? same_netlist(implementation, zone)
                                     : s.Scheduler_get_current_module_ID(zone) == task_id;
        if (!qualifies) continue;
      }

      const bool accepted = (best_implementation == -1 || cost < best_cost) || same_netlist(implementation, zone);
      if (!accepted) continue;

      best_cost = cost;
      best_implementation = n;
      if (s.Scheduler_is_RZ_blank(zone) || zone_task_state_in(s, zone, {MAPPED, PREEMPTED_MAPPED})) {
        best_zone = zone;
        if (smart && hardware) {
          for (int k = 0; k < zone_count; k++) {
            if (k == i) continue;
            if (same_netlist(implementation, compatible.at(k))) best_zone = nullptr;
          }
        }
      } else {
        // A busy place (running, configuring, queued or waiting) defers the
        // task. A running core is cleared too: keeping an earlier zone would
        // pair it with this core's implementation index.
        best_zone = nullptr;
      }
    }
  }

  if (best_zone != nullptr) {
    result.found = true;
    result.stop_scan = true;
    result.rz = best_zone;
    result.implementation_index = best_implementation;
    result.operating_point = nullptr;
  }
  return result;
}

}  // namespace

MappingResult waiting_queue_handler_mapping_Static(Scheduler_interface& s) {
  return map_keeping_netlists(s, Netlist_policy::Static);
}

MappingResult waiting_queue_handler_mapping_Smart_Static(Scheduler_interface& s) {
  return map_keeping_netlists(s, Netlist_policy::Smart_Static);
}

void waiting_queue_handler_Static(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_Static, false);
}

void waiting_queue_handler_Smart_Static(Scheduler_interface& s) {
  run_waiting_queue_handler(s, waiting_queue_handler_mapping_Smart_Static, false);
}

void waiting_queue_handler_scheduling_Static(Scheduler_interface&) {}

void waiting_queue_handler_scheduling_Smart_Static(Scheduler_interface&) {}
