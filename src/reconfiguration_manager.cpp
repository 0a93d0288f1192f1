/*
 * Keeps the scheduler's queue of waiting requests together with a cursor, current_position, that
 * starts at -1, before the first request. The scheduler walks the queue by resetting the cursor,
 * calling Scheduler_next_task_waiting until Scheduler_last_task_waiting holds, and reading the
 * current request through the cursor. Erasing steps the cursor back so the walk continues with the
 * request that moved into the freed slot. The queue can also be written to the log file.
 */
#include "reconfiguration_manager.h"

#include "simulation_controller.h"

Reconfiguration_manager::Reconfiguration_manager(sc_core::sc_module_name name, std::vector<RZ*> zones,
                                                 std::vector<Task> tasks, Scheduling_function scheduling_function,
                                                 FPGA* device, std::ofstream& log, sc_core::sc_trace_file* trace_file,
                                                 std::map<std::string, RZ_config*>& operating_point_table)
    : Reconfiguration_manager_base(name, zones, tasks, scheduling_function, device, log, trace_file,
                                   operating_point_table),
      current_position(-1) {}

Reconfiguration_manager::~Reconfiguration_manager() { waiting_queue.clear(); }

bool Reconfiguration_manager::Scheduler_are_tasks_waiting() const { return !waiting_queue.empty(); }

SchedulerRequest* Reconfiguration_manager::Scheduler_current_task_waiting() {
  // After a reset the cursor is -1, so Scheduler_next_task_waiting must come first.
  return &waiting_queue.at(current_position);
}

int Reconfiguration_manager::Scheduler_get_waiting_queue_size() { return waiting_queue.size(); }

int Reconfiguration_manager::Scheduler_position_of_current_element() { return current_position; }

SchedulerRequest* Reconfiguration_manager::Scheduler_get_element(int position) { return &waiting_queue.at(position); }

void Reconfiguration_manager::Scheduler_update_queue() { waiting_queue.update_queue(); }

bool Reconfiguration_manager::Scheduler_last_task_waiting() const {
  // True once the cursor sits on the final request, so one more advance would pass the end.
  return current_position >= waiting_queue.size() - 1;
}

void Reconfiguration_manager::Scheduler_erase_current_task_waiting() {
  // With the cursor on no request there is nothing to erase.
  if (current_position < 0 || current_position >= waiting_queue.size()) return;
  waiting_queue.erase(current_position);
  // For example, erasing at cursor 2 leaves the cursor at 1, and the next advance reads slot 2,
  // which now holds the request that was at 3.
  current_position--;
}

SchedulerRequest Reconfiguration_manager::Scheduler_next_task_waiting() {
  // The cursor advances before the read, so the first call after a reset returns slot 0, by value.
  current_position++;
  return waiting_queue.at(current_position);
}

void Reconfiguration_manager::Scheduler_reset_current_position_in_waiting_queue() { current_position = -1; }

void Reconfiguration_manager::Scheduler_display_waiting_queue() const { display_waiting_queue(); }

void Reconfiguration_manager::display_waiting_queue() const {
  // Nothing is written unless log-file generation is on.
  if (!generate_logfile()) return;
  const sc_core::sc_time now = sc_core::sc_time_stamp();
  *output_stream << now << ": " << name() << ": Tasks waiting in the queue to be executed (size: "
                 << waiting_queue.size() << ")" << std::endl;
  *output_stream << now << ": Waiting queue size: " << waiting_queue.size();
  for (int i = 0; i < waiting_queue.size(); i++) {
    const SchedulerRequest& request = waiting_queue.at(i);
    *output_stream << " - " << request.getName() << " (" << request.get_request_owner() << ", "
                   << request.get_deadline_time() << ")";
  }
  *output_stream << std::endl;
}
