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

const std::vector<Task_state> STATIC_PLACES = {MAPPED, PREEMPTED_MAPPED, RUNNING, CONFIG, QUEUED, WAITING};

MappingResult map_keeping_netlists(Scheduler_interface& s, Netlist_policy policy) {
  MappingResult result = initial_mapping_result(true);
  const bool smart = policy == Netlist_policy::Smart_Static;

  Mapping_request mapping = current_mapping_request(s);
  SchedulerRequest& request = mapping.request;
  const int task_id = mapping.task_id;
  const std::vector<RZ*>& compatible = mapping.compatible;

  std::ostream& out = s.Scheduler_get_output_stream();
  out << "Exploring... " << std::endl;
  out << "  Task: " << request.getName() << std::endl;

  const int zone_count = static_cast<int>(compatible.size());
  if (zone_count < 1) return result;

  double best_cost = 99999.0;
  int best_implementation = -1;
  RZ* best_zone = nullptr;

  walk_implementations(s, request, compatible, STATIC_PLACES,
                       [&](int i, RZ* zone, int n, const TaskImplementation& implementation) {
    out << "      Implementation: " << implementation.getImplementationName() << std::endl;
    const bool hardware = zone->get_implementation_type() == Hardware;
    const double cost = lowest_energy_cost(s, zone, implementation, true);

    if (hardware && !s.Scheduler_is_RZ_blank(zone)) {
      const bool qualifies = smart ? same_netlist(implementation, zone)
                                   : s.Scheduler_get_current_module_ID(zone) == task_id;
      if (!qualifies) return;
    }

    const bool accepted = (best_implementation == -1 || cost < best_cost) || same_netlist(implementation, zone);
    if (!accepted) return;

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
  });

  if (best_zone != nullptr) return chosen_mapping(best_zone, best_implementation, true, nullptr);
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
