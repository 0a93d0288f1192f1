// The scheduler thread and the services a scheduling policy calls on the manager.

#include <algorithm>
#include <string>
#include <vector>

#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"
#include "utils.h"

using sc_core::sc_time;
using sc_core::SC_ZERO_TIME;

// ---------------------------------------------------------------------------
// Scheduler thread

void Reconfiguration_manager_base::scheduler_thread() {
  // The design's policy runs here: what it throws ends the run as an
  // exception out of a body does.
  Simulation_controller::runBody([this] {
    while (true) {
      wait(scheduler_event);
      notifyStartOfSchedulingEventMonitoringEvent();
      keep_wake_ups = false;
      wake_up_kept = false;
      if (scheduling_function != nullptr) scheduling_function(*this);
      keep_wake_ups = false;
      if (wake_up_kept) scheduler_event.notify(SC_ZERO_TIME);
      notifyEndOfSchedulingEventMonitoringEvent();
      set_scheduler_idle();
    }
  });
}

void Reconfiguration_manager_base::Scheduler_emulate_scheduler_behavior() {
  const sc_time execution_time = SCHEDULER_EXECUTION_TIME;
  const sc_time end = sc_core::sc_time_stamp() + execution_time;
  wait(execution_time, scheduler_event);
  // The scheduler thread is the one waiting here, so a wake-up that came
  // meanwhile would be lost: carry it over, also with an execution time of 0.
  bool woken = sc_core::sc_time_stamp() < end || scheduler_event.triggered();
  // The rest of the time, or one delta cycle when none is left: a wake-up
  // notified as the time ran out comes in that cycle.
  do {
    wait(end - sc_core::sc_time_stamp(), scheduler_event);
    woken = woken || scheduler_event.triggered();
  } while (sc_core::sc_time_stamp() < end);
  scheduler_time += execution_time;
  scheduler_energy += SCHEDULER_ENERGY_CONSUMPTION;
  nb_scheduler_calls++;
  if (trace_packet != nullptr) trace_packet->nb_calls_scheduler = static_cast<unsigned int>(nb_scheduler_calls);
  // A pass goes on with waits of its own, which would let a wake-up notified
  // now go by: when asked, it is held for the end of the pass.
  if (woken && keep_wake_ups)
    wake_up_kept = true;
  else if (woken)
    scheduler_event.notify(SC_ZERO_TIME);
}

void Reconfiguration_manager_base::Scheduler_keep_wake_ups_until_end_of_pass() { keep_wake_ups = true; }

void Reconfiguration_manager_base::Scheduler_set_scheduler_active(int task) {
  if (generate_logfile())
    *output_stream << sc_core::sc_time_stamp() << ": " << name() << " trying to allocate task " << task << " ("
                   << module_vector.at(task)->getName() << ")" << std::endl;
  set_scheduler_active(task);
}

void Reconfiguration_manager_base::set_scheduler_active(int task) {
  const std::string module_name = module_vector.at(task)->getName();
  if (trace_packet != nullptr) trace_packet->scheduler_status = join_text("Active ", 0, module_name);
}

void Reconfiguration_manager_base::set_scheduler_idle() {
  if (trace_packet != nullptr) trace_packet->scheduler_status = Utils::string_to_ascii("Idle");
}

// ---------------------------------------------------------------------------
// Tasks, zones and applications as the policies see them

Task_to_schedule_interface* Reconfiguration_manager_base::Scheduler_get_task_to_schedule_ptr(int task) {
  return module_vector.at(task);
}

std::vector<RZ*> Reconfiguration_manager_base::Scheduler_get_compatible_rz_vector(int task) {
  return compatible_rz_map[task];
}

std::vector<RZ*> Reconfiguration_manager_base::Scheduler_get_all_rz_vector() { return rz_vector; }

int Reconfiguration_manager_base::Scheduler_get_current_module_ID(RZ* zone) { return current_module_map[zone]; }

bool Reconfiguration_manager_base::Scheduler_is_RZ_blank(RZ* zone) {
  return current_module_map[zone] == RZ_TASK_BLANK;
}

void Reconfiguration_manager_base::Scheduler_set_current_task(RZ* zone, int task) { current_module_map[zone] = task; }

int Reconfiguration_manager_base::Scheduler_get_application_number() {
  return static_cast<int>(applicationVector.size());
}

Application_interface* Reconfiguration_manager_base::Scheduler_get_application_interface(int i) {
  return &applicationVector.at(i);
}

// ---------------------------------------------------------------------------
// Request owners

bool Reconfiguration_manager_base::Scheduler_has_task_already_requested_mapping(int task, int owner) {
  const std::vector<int>& owners = request_owner_lists.at(task);
  return std::find(owners.begin(), owners.end(), owner) != owners.end();
}

void Reconfiguration_manager_base::Scheduler_add_finished_precedence(int task, int owner) {
  request_owner_lists.at(task).push_back(owner);
}

void Reconfiguration_manager_base::Scheduler_print_finished_precedence_vector(int task) {
  const std::vector<int>& owners = request_owner_lists.at(task);
  if (!generate_logfile()) return;
  *output_stream << "Finished precedence list size for task " << task << ": " << owners.size() << std::endl;
  for (int owner : owners) *output_stream << owner << " - ";
  *output_stream << std::endl;
}

// ---------------------------------------------------------------------------
// Efforts, name and log

double Reconfiguration_manager_base::Scheduler_get_performance_effort() const { return SCHEDULER_PERFORMANCE_EFFORT; }

double Reconfiguration_manager_base::Scheduler_get_power_effort() const { return SCHEDULER_POWER_EFFORT; }

double Reconfiguration_manager_base::Scheduler_get_area_effort() const { return SCHEDULER_AREA_EFFORT; }

const char* Reconfiguration_manager_base::Scheduler_get_name() const { return name(); }

std::ofstream& Reconfiguration_manager_base::Scheduler_get_output_stream() { return *output_stream; }

void Reconfiguration_manager_base::Scheduler_display_task_state_table() const { display_task_state_table(); }

void Reconfiguration_manager_base::Scheduler_display_rz_current_module_table() const {}
