#ifndef USER_SCHEDULING_H
#define USER_SCHEDULING_H

// Scheduling policies: each policy P is a waiting-queue handler
// waiting_queue_handler_<P> (the manager's scheduling function), a mapping
// function waiting_queue_handler_mapping_<P> that picks a zone or core, an
// implementation and possibly an operating point for the request under the
// queue cursor, and a scheduling hook waiting_queue_handler_scheduling_<P>.

#include <initializer_list>
#include <ostream>
#include <vector>

#include <systemc>

#include "manager_interfaces.h"
#include "reconfigurable_zone.h"
#include "rz_config.h"
#include "scheduler_request.h"
#include "states.h"
#include "task_implementation.h"

// What a mapping function tells its handler.
struct MappingResult {
  bool found = false;
  // Read only when nothing was found: true ends the walk of the queue.
  bool stop_scan = false;
  RZ* rz = nullptr;
  // Index into rz->getTaskImplementationVector().
  int implementation_index = -1;
  // Point to apply to rz before configuring it; null keeps the current one.
  Config_fct_point* operating_point = nullptr;
};

typedef MappingResult (*Mapping_function)(Scheduler_interface&);

// The handler algorithm that every waiting_queue_handler_<P> runs with its own
// mapping. blank_first: call blanking_algo before walking the queue.
void run_waiting_queue_handler(Scheduler_interface& s, Mapping_function mapping, bool blank_first);

// Result as every mapping starts it: nothing found, no point.
MappingResult initial_mapping_result(bool stop_scan);

// Result of a mapping that chose an implementation of zone.
MappingResult chosen_mapping(RZ* zone, int implementation_index, bool stop_scan, Config_fct_point* operating_point);

// The request under the queue cursor and the places a mapping looks at.
struct Mapping_request {
  SchedulerRequest request;
  int task_id;
  std::vector<RZ*> compatible;
  std::vector<RZ*> all_zones;
};
Mapping_request current_mapping_request(Scheduler_interface& s);

// ---- Cost terms (energies in millijoules) ----

// WCET in seconds x run power.
double execution_energy(const TaskImplementation& implementation);
// Energy to reconfigure the zone's area, from its "Slice" count.
double area_reconfiguration_energy(RZ* zone);
// Compressed reconfiguration time in seconds x 56.
double reconfiguration_time_energy(const TaskImplementation& implementation);
// WCET in seconds x 1000 on a free core, x 2000 on a busy one.
double software_energy(const TaskImplementation& implementation, bool busy_core);
// The implementation carries the netlist of the zone's current implementation
// (a blank zone counts as holding its first implementation).
bool same_netlist(const TaskImplementation& implementation, RZ* zone);
// Not blank and its task neither MAPPED nor PREEMPTED_MAPPED.
bool busy_zone(Scheduler_interface& s, RZ* zone);
// The zone's task state (asked only for a zone that is not blank) is one of states.
bool zone_task_state_in(Scheduler_interface& s, RZ* zone, std::initializer_list<Task_state> states);
// Blank, or its task state is one of states.
bool zone_is_candidate(Scheduler_interface& s, RZ* zone, std::initializer_list<Task_state> states);
bool zone_is_candidate(Scheduler_interface& s, RZ* zone, const std::vector<Task_state>& states);
// "    RZname: <name> - RZState: <blank | task state>"
void write_zone_line(Scheduler_interface& s, RZ* zone);

// Energy estimate of the lowest-energy policies, with its trace lines. With
// busy_costs_more a busy zone costs (e + e) + a and a busy core twice the energy.
double lowest_energy_cost(Scheduler_interface& s, RZ* zone, const TaskImplementation& implementation,
                          bool busy_costs_more);

// Every mapping walks the compatible places the same way: write each zone
// line, skip a zone that is not a candidate, call on_zone(zone), then
// visit(i, zone, n, implementation) for each implementation of the request.
template <typename On_zone, typename Visit>
void walk_implementations(Scheduler_interface& s, SchedulerRequest& request, const std::vector<RZ*>& compatible,
                          const std::vector<Task_state>& states, On_zone on_zone, Visit visit) {
  const int zone_count = static_cast<int>(compatible.size());
  for (int i = 0; i < zone_count; i++) {
    RZ* zone = compatible.at(i);
    write_zone_line(s, zone);
    if (!zone_is_candidate(s, zone, states)) continue;
    on_zone(zone);
    std::vector<TaskImplementation> implementations = zone->getTaskImplementationVector();
    const int implementation_count = static_cast<int>(implementations.size());
    for (int n = 0; n < implementation_count; n++) {
      TaskImplementation implementation = implementations.at(n);
      if (!request.has_implementation(implementation)) continue;
      visit(i, zone, n, implementation);
    }
  }
}

template <typename Visit>
void walk_implementations(Scheduler_interface& s, SchedulerRequest& request, const std::vector<RZ*>& compatible,
                          const std::vector<Task_state>& states, Visit visit) {
  walk_implementations(s, request, compatible, states, [](RZ*) {}, visit);
}

// ---- Support routines ----

void blanking_algo(Scheduler_interface& s);
int currentTaskInWaitingList(Scheduler_interface* s, RZ* z, TaskImplementation i);
int implementedTaskInWaitingList(Scheduler_interface* s, RZ* z);
void printOperatingPoints(Scheduler_interface* s, RZ* z);

// ---- Policies ----

void waiting_queue_handler_Static(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_Static(Scheduler_interface& s);
void waiting_queue_handler_scheduling_Static(Scheduler_interface& s);

void waiting_queue_handler_Smart_Static(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_Smart_Static(Scheduler_interface& s);
void waiting_queue_handler_scheduling_Smart_Static(Scheduler_interface& s);

#include "user_scheduling_policies.h"

#endif
