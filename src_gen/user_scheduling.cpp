#include "user_scheduling.h"

#include <string>
#include <vector>

#include "user_parameters.h"

using namespace sc_core;

namespace {

const char* const SOURCE_FILE = "src_gen/user_scheduling.cpp";

// Applies the chosen point before the zone is configured. A shared-point
// (processor) domain moves every zone of the group, and only on a change; a
// zone with its own point (fabric) gets it and an update in every case.
void switch_operating_point(Scheduler_interface& s, RZ* zone, Config_fct_point* point) {
  if (point == nullptr || zone == nullptr || !s.Scheduler_exist_rz_properties(zone)) return;
  RZ_config* properties = s.Scheduler_get_rz_properties(zone);
  if (properties == nullptr || properties->domain == nullptr) return;

  if (properties->domain->shared_point == 0) {
    zone->setConfigFctPoint(point);
    s.Scheduler_send_update_parameters_to_module(zone);
    return;
  }
  Config_fct_point* current = zone->getConfigFctPoint();
  if (point->frequency == current->frequency && point->voltage == current->voltage) return;
  const std::string group = zone->getGroupDomainName();
  std::vector<RZ*> zones = s.Scheduler_get_all_rz_vector();
  for (RZ* z : zones) {
    if (z->getGroupDomainName() == group) {
      z->setConfigFctPoint(point);
      s.Scheduler_send_update_parameters_to_module(z);
    }
  }
}

// A preempted task resumes through its own request. Another task's request
// for it asks for its next activation: when the task's own request is queued
// too, that one is served. It is moved under the cursor, to be erased there,
// and the requests between move up by one, so the other request keeps its
// place. When the own request stood behind, the erase leaves the other one
// under the cursor again: it was visited in this walk already, so the cursor
// steps past it at once (requests appended while the walk waits go behind).
// The walk then goes on where it used to end at that request; a wake-up that
// comes during the rest of it is kept, so that a walk from the head follows.
struct Served {
  SchedulerRequest request;
  bool step_past_other;
  // Where the own request stood before it was moved; -1 when none was.
  int moved_from;
};

// Moves the request at from to to; the ones between move one place towards from.
void move_request(Scheduler_interface& s, int from, int to) {
  const SchedulerRequest moved = *s.Scheduler_get_element(from);
  const int step = from > to ? -1 : 1;
  for (int p = from; p != to; p += step) *s.Scheduler_get_element(p) = *s.Scheduler_get_element(p + step);
  *s.Scheduler_get_element(to) = moved;
}

Served own_request_if_preempted(Scheduler_interface& s, const SchedulerRequest& request, int id) {
  if (request.get_request_owner() == id || !s.Scheduler_is_task_preempted(id)) return {request, false, -1};
  const int cursor = s.Scheduler_position_of_current_element();
  const int size = s.Scheduler_get_waiting_queue_size();
  int own = -1;
  for (int p = 0; p < size && own < 0; p++) {
    const SchedulerRequest* queued = s.Scheduler_get_element(p);
    if (queued->get_request_owner() == id && queued->getName() == request.getName()) own = p;
  }
  if (own < 0) return {request, false, -1};
  move_request(s, own, cursor);
  return {*s.Scheduler_get_element(cursor), own > cursor, own};
}

// Nothing was served: the own request goes back to where it stood.
void put_back(Scheduler_interface& s, const Served& served) {
  if (served.moved_from >= 0) move_request(s, s.Scheduler_position_of_current_element(), served.moved_from);
}

void erase_served(Scheduler_interface& s, const Served& served) {
  s.Scheduler_erase_current_task_waiting();
  if (!served.step_past_other) return;
  s.Scheduler_next_task_waiting();
  s.Scheduler_keep_wake_ups_until_end_of_pass();
}

// The mapping reads the request under the cursor: it weighs the one to be
// served, a preempted task's own request with the deadline of the activation
// it resumes, not the next activation's.
void place_task(Scheduler_interface& s, Mapping_function mapping, SchedulerRequest& request, int id,
                bool& stop) {
  const Served served = own_request_if_preempted(s, request, id);
  MappingResult result = mapping(s);
  if (!result.found) {
    put_back(s, served);
    stop = result.stop_scan;
    s.Scheduler_emulate_scheduler_behavior();
    return;
  }
  switch_operating_point(s, result.rz, result.operating_point);
  erase_served(s, served);
  s.Scheduler_emulate_scheduler_behavior();
  s.Scheduler_configure_task(result.rz, id, result.implementation_index, served.request.get_request_owner());
}

void rerun_task(Scheduler_interface& s, SchedulerRequest& request, int id) {
  Served served = own_request_if_preempted(s, request, id);
  erase_served(s, served);
  s.Scheduler_emulate_scheduler_behavior();
  s.Scheduler_rerun_task(served.request);
}

// The task is already placed somewhere: answer or record the request's owner,
// or keep the request. A task ready for the data of a new activation is told
// at once; one that a configuration for a new activation is under way will
// tell its recorded owners at its end. Any other task (running, leaving its
// zone, done, or preempted and to resume where it stopped) needs this request
// for its next activation: it stays queued and ends the walk, as a request
// whose owner is already recorded does. Recording it instead would lose it
// when owners are recorded only as tasks are configured: the list is emptied
// at the end of the computation, and nothing configures or reruns a task
// that no queued request asks for.
void answer_busy_task(Scheduler_interface& s, SchedulerRequest& request, int id, bool& stop) {
  s.Scheduler_print_finished_precedence_vector(id);
  const int owner = request.get_request_owner();
  stop = s.Scheduler_has_task_already_requested_mapping(id, owner);
  if (stop) {
    s.Scheduler_emulate_scheduler_behavior();
    return;
  }
  if (owner == id) {
    stop = true;
    return;
  }
  s.Scheduler_emulate_scheduler_behavior();
  // The state may have changed during the emulation: read it again.
  const Task_state state = s.Scheduler_get_task_state(id);
  const bool preempted = s.Scheduler_is_task_preempted(id);
  if (!preempted && (state == IDLE || state == WAITING || state == CONTEXT_RESTORE)) {
    s.Scheduler_erase_current_task_waiting();
    s.Scheduler_notify_request_owner_module_ready(owner, id);
  } else if (!preempted && (state == QUEUED || state == CONFIG)) {
    s.Scheduler_erase_current_task_waiting();
    s.Scheduler_add_finished_precedence(id, owner);
  } else {
    stop = true;
  }
}

}  // namespace

MappingResult initial_mapping_result(bool stop_scan) {
  MappingResult result;
  result.found = false;
  result.stop_scan = stop_scan;
  result.rz = nullptr;
  result.implementation_index = -1;
  result.operating_point = nullptr;
  return result;
}

MappingResult chosen_mapping(RZ* zone, int implementation_index, bool stop_scan, Config_fct_point* operating_point) {
  MappingResult result;
  result.found = true;
  result.stop_scan = stop_scan;
  result.rz = zone;
  result.implementation_index = implementation_index;
  result.operating_point = operating_point;
  return result;
}

Mapping_request current_mapping_request(Scheduler_interface& s) {
  SchedulerRequest request = *s.Scheduler_current_task_waiting();
  const int task_id = s.Scheduler_get_module_ID(request);
  std::vector<RZ*> compatible = s.Scheduler_get_compatible_rz_vector(task_id);
  std::vector<RZ*> all_zones = s.Scheduler_get_all_rz_vector();
  return Mapping_request{request, task_id, compatible, all_zones};
}

void run_waiting_queue_handler(Scheduler_interface& s, Mapping_function mapping, bool blank_first) {
  if (blank_first) blanking_algo(s);

  s.Scheduler_reset_current_position_in_waiting_queue();
  bool stop = false;
  while (true) {
    // The queue may have grown while we waited: ask on every test.
    const bool last = s.Scheduler_last_task_waiting();
    stop = stop || last;
    if (stop) return;

    wait(SC_ZERO_TIME);
    s.Scheduler_display_waiting_queue();

    SchedulerRequest request = s.Scheduler_next_task_waiting();
    const int id = s.Scheduler_get_module_ID(request);
    s.Scheduler_set_scheduler_active(id);

    const int state = s.Scheduler_get_task_state(id);
    switch (state) {
      case INACTIVE:
      case PREEMPTED_INACTIVE:
        place_task(s, mapping, request, id, stop);
        break;
      case MAPPED:
      case PREEMPTED_MAPPED:
        rerun_task(s, request, id);
        break;
      case STATIC:
        sc_report_handler::report(SC_FATAL, "TLM-2.0",
                                  "Reconfiguration manager: Static state should not happen at this point!",
                                  SOURCE_FILE, __LINE__);
        answer_busy_task(s, request, id, stop);
        break;
      case QUEUED:
      case CONFIG:
      case RUNNING:
      case WAITING:
      case IDLE:
      case CONTEXT_SAVE:
      case CONTEXT_RESTORE:
        answer_busy_task(s, request, id, stop);
        break;
      default:
        sc_report_handler::report(SC_FATAL, "TLM-2", "Manager cannot recognize task state", SOURCE_FILE,
                                  __LINE__);
        break;
    }

    s.Scheduler_display_task_state_table();
    s.Scheduler_display_rz_current_module_table();
  }
}

// ---- Cost terms ----

double execution_energy(const TaskImplementation& implementation) {
  return implementation.getWorstCaseExecutionTime().to_seconds() * implementation.getPrun();
}

double area_reconfiguration_energy(RZ* zone) {
  const double slices = static_cast<double>(zone->get_resources_ptr()->getResourceCount("Slice"));
  return slices * 40.0 * 162.0 / 400.0 * 56.0 / 1000000.0;
}

double reconfiguration_time_energy(const TaskImplementation& implementation) {
  return implementation.getCompressedReconfigurationTime().to_seconds() * 56.0;
}

double software_energy(const TaskImplementation& implementation, bool busy_core) {
  return implementation.getWorstCaseExecutionTime().to_seconds() * (busy_core ? 2000.0 : 1000.0);
}

bool same_netlist(const TaskImplementation& implementation, RZ* zone) {
  const TaskImplementation current = zone->getCurrentImplementation();
  return implementation.hasSameNetlist(current);
}

bool zone_task_state_in(Scheduler_interface& s, RZ* zone, std::initializer_list<Task_state> states) {
  for (Task_state state : states) {
    if (s.Scheduler_get_task_state(zone) == state) return true;
  }
  return false;
}

bool busy_zone(Scheduler_interface& s, RZ* zone) {
  if (s.Scheduler_is_RZ_blank(zone)) return false;
  return !zone_task_state_in(s, zone, {MAPPED, PREEMPTED_MAPPED});
}

bool zone_is_candidate(Scheduler_interface& s, RZ* zone, std::initializer_list<Task_state> states) {
  return s.Scheduler_is_RZ_blank(zone) || zone_task_state_in(s, zone, states);
}

bool zone_is_candidate(Scheduler_interface& s, RZ* zone, const std::vector<Task_state>& states) {
  if (s.Scheduler_is_RZ_blank(zone)) return true;
  for (Task_state state : states) {
    if (s.Scheduler_get_task_state(zone) == state) return true;
  }
  return false;
}

double lowest_energy_cost(Scheduler_interface& s, RZ* zone, const TaskImplementation& implementation,
                          bool busy_costs_more) {
  std::ostream& out = s.Scheduler_get_output_stream();
  if (zone->get_implementation_type() != Hardware) {
    const double cost = software_energy(implementation, busy_costs_more && busy_zone(s, zone));
    out << "        soft energy : " << cost << "mJ" << std::endl;
    return cost;
  }
  const double execution = execution_energy(implementation);
  const double area = area_reconfiguration_energy(zone);
  out << "        resources : " << zone->get_resources_ptr()->getResourceCount("Slice") << std::endl;
  double cost;
  if (same_netlist(implementation, zone)) {
    cost = execution;
  } else if (!busy_costs_more || !busy_zone(s, zone)) {
    cost = execution + area;
  } else {
    cost = (execution + execution) + area;
  }
  out << "        hard energy : " << area << "mJ + " << execution << "mJ = " << cost << std::endl;
  return cost;
}

void write_zone_line(Scheduler_interface& s, RZ* zone) {
  std::ostream& out = s.Scheduler_get_output_stream();
  out << "    RZname: " << zone->getName() << " - RZState: ";
  if (s.Scheduler_is_RZ_blank(zone)) {
    out << "blank";
  } else {
    out << static_cast<int>(s.Scheduler_get_task_state(zone));
  }
  out << std::endl;
}

// ---- Support routines ----

void blanking_algo(Scheduler_interface& s) {
  const int waiting = s.Scheduler_get_waiting_queue_size();
  std::vector<RZ*> zones = s.Scheduler_get_all_rz_vector();

  bool core_running = false;
  for (RZ* z : zones) {
    if (z->get_implementation_type() != Hardware && !s.Scheduler_is_RZ_blank(z) &&
        s.Scheduler_get_task_state(z) == RUNNING) {
      core_running = true;
    }
  }
  if (!core_running) global_operating_point = 0;

  if (waiting != 0 || zones.empty()) return;

  std::ostream& out = s.Scheduler_get_output_stream();
  bool allowed = true;
  bool wrote = false;
  for (RZ* z : zones) {
    if (s.Scheduler_is_RZ_blank(z)) continue;
    if (s.Scheduler_get_task_state(z) == RUNNING) {
      allowed = false;
    } else if (s.Scheduler_get_task_state(z) == MAPPED) {
      out << "> " << z->getName() << " - WE CAN BLANK";
      wrote = true;
    } else {
      allowed = false;
    }
  }
  // The texts share one line; the next log line starts a line of its own.
  if (wrote) out << std::endl;
  if (allowed) {
    for (RZ* z : zones) s.Scheduler_set_blank(z);
  }
}

int currentTaskInWaitingList(Scheduler_interface* s, RZ* z, TaskImplementation i) {
  const int waiting = s->Scheduler_get_waiting_queue_size();
  if (waiting < 1) return 1;
  int count = 0;
  for (int j = 0; j < waiting; j++) {
    std::vector<TaskImplementation> implementations = z->getTaskImplementationVector();
    for (TaskImplementation& n : implementations) {
      SchedulerRequest* request = s->Scheduler_get_element(j);
      if (request->has_implementation(n) && n.hasSameNetlist(i)) count++;
    }
  }
  return count == 0 ? 1 : count;
}

int implementedTaskInWaitingList(Scheduler_interface* s, RZ* z) {
  const int waiting = s->Scheduler_get_waiting_queue_size();
  if (s->Scheduler_is_RZ_blank(z)) return 0;
  if (waiting < 1) return 0;
  int count = 0;
  for (int j = 0; j < waiting; j++) {
    std::vector<TaskImplementation> implementations = z->getTaskImplementationVector();
    for (TaskImplementation& n : implementations) {
      SchedulerRequest* request = s->Scheduler_get_element(j);
      if (request->has_implementation(n)) {
        const TaskImplementation current = z->getCurrentImplementation();
        if (n.hasSameNetlist(current)) count++;
      }
    }
  }
  return count;
}

void printOperatingPoints(Scheduler_interface* s, RZ* z) {
  // A zone outside the operating-point table has nothing to print.
  RZ_config* properties = s->Scheduler_get_rz_properties(z);
  if (properties == nullptr || properties->domain == nullptr) return;
  Config_domain* domain = properties->domain;
  Config_fct_point* current = s->Scheduler_get_current_fct_point(z);
  if (domain->current_point == nullptr || domain->points == nullptr || current == nullptr) return;

  std::ostream& out = s->Scheduler_get_output_stream();
  out << "  " << z->getName() << " operating points : " << std::endl;
  out << "   - nom : " << domain->current_point->toString() << std::endl;
  out << "   nb : " << domain->points->size() << std::endl;
  for (Config_fct_point* point : *domain->points) {
    if (point != nullptr) out << "   - add : " << point->toString() << std::endl;
  }
  out << "   + cur : " << current->toString() << std::endl;
}
