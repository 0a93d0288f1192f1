// The manager link's uplink: requests from task modules and source
// testbenches. The messages back to them are sent by the base class.

#include <iostream>
#include <string>
#include <vector>

#include "algorithm_mode_command.h"
#include "reconfiguration_manager.h"
#include "simulation_controller.h"

using sc_core::sc_time;
using sc_core::sc_time_stamp;
using sc_core::SC_ZERO_TIME;

// ---------------------------------------------------------------------------
// Uplink callbacks

void Reconfiguration_manager::b_transport_module(int task, tlm::tlm_generic_payload& payload, sc_time& delay) {
  payload.set_response_status(tlm::TLM_OK_RESPONSE);
  int* argument = reinterpret_cast<int*>(payload.get_data_ptr());
  if (argument == nullptr) {
    // Every request kind carries its argument: without one there is nothing to read or answer.
    payload.set_response_status(tlm::TLM_GENERIC_ERROR_RESPONSE);
    wait(delay);
    return;
  }

  switch (payload.get_address()) {
    case 0: {
      // The running deadline is read once, so the log line and the queued request carry the same
      // value.
      const sc_time deadline = running_deadline(task);
      if (generate_logfile()) {
        *output_stream << sc_time_stamp() << ": " << name() << " preemption point reached for task " << task << " ("
                       << module_vector.at(task)->getName() << ")" << std::endl;
        *output_stream << sc_time_stamp() << ": " << name()
                       << " New deadline: " << deadline << std::endl;
      }
      // The task is recorded for preemption and marked PREEMPTED_MAPPED before the reply, so both
      // are in place when the scheduler next runs.
      add_task_to_preemption_list(task);
      set_task_state(task, get_hosting_rz_id(task), PREEMPTED_MAPPED);
      *argument = 3;
      // The task owns its own request here, so the scheduler's later notification resumes it with
      // RESUME_WORD rather than a ready word.
      push_waiting_request(task, task, deadline);
      break;
    }
    case 1: {
      if (!module_vector.at(task)->is_static()) set_task_state(task, get_hosting_rz_id(task), MAPPED);
      check_deadline(task);
      // Under the per-request rule, the owners kept for the finished task are cleared so that none
      // of them is notified again.
      if (!ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST) request_owner_lists.at(task).clear();
      scheduler_event.notify(SC_ZERO_TIME);
      break;
    }
    case 2: {
      int next = *argument;
      // -1 marks the end of the chain: the reply is 1 and nothing is queued.
      if (next == -1) {
        if (generate_logfile()) *output_stream << sc_time_stamp() << ": " << name() << " Last module reached" << std::endl;
        *argument = 1;
        break;
      }
      *argument = 2;
      // Here the deadline update is also given the requesting task.
      update_deadline(next, task);
      // A static successor skips the queue and is announced to its requester at once.
      if (prepare_if_static(next))
        send_next_module_ready(task, next);
      else
        request_task(next, task);
      break;
    }
    case 3: {
      int state = *argument;
      if (generate_logfile()) {
        *output_stream << sc_time_stamp() << ": " << name() << ": New algorithm state received for task " << task
                       << " (" << module_vector.at(task)->getName() << ")" << std::endl;
        *output_stream << sc_time_stamp() << ": " << name() << ": New state " << task_state_name(state) << std::endl;
      }
      set_task_state(task, get_hosting_rz_id(task), static_cast<Task_state>(state));
      // Owners are notified on a WAITING state only when both switches allow it. The list is
      // copied because the notifications run the receivers inside the loop.
      if (SEND_CONFIGURATION_NOTIFICATION_AFTER_IDLE_STATE && !ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST &&
          state == WAITING) {
        // A copy: the receivers run inside these calls.
        std::vector<int> owners = request_owner_lists.at(task);
        for (int owner : owners) notify_request_owner_module_ready(owner, task);
      }
      break;
    }
    case 4: {
      // A negative zone id means no zone hosts the task, so no parameters are sent.
      int zone = get_hosting_rz_id(task);
      // A task that no zone hosts has no operating point to be sent.
      if (zone >= 0) Scheduler_send_update_parameters_to_module(rz_vector.at(zone));
      break;
    }
    default:
      std::cerr << "Manager does not recognize the address coming from module " << task << std::endl;
      SC_REPORT_FATAL("TLM-2", "Manager does not recognize the address during uplink communication");
      break;
  }

  wait(delay);
}

void Reconfiguration_manager::b_transport_testbench(int testbench, tlm::tlm_generic_payload& payload, sc_time&) {
  if (payload.get_data_ptr() == nullptr) {
    payload.set_response_status(tlm::TLM_GENERIC_ERROR_RESPONSE);
    return;
  }

  switch (payload.get_address()) {
    case 0: {
      int next = *reinterpret_cast<int*>(payload.get_data_ptr());
      // The requester is passed as ~testbench, the same negative owner that request_task records.
      // Testbench 1 becomes -2.
      update_deadline(next, ~testbench);
      if (prepare_if_static(next))
        send_module_ready_to_testbench(testbench, next);
      else
        request_task(next, ~testbench);
      scheduler_event.notify(SC_ZERO_TIME);
      payload.set_response_status(tlm::TLM_OK_RESPONSE);
      break;
    }
    case 1: {
      const AlgorithmModeCommand* command = reinterpret_cast<const AlgorithmModeCommand*>(payload.get_data_ptr());
      std::string full_name = applicationVector.at(testbench).getFullModuleName(command->get_target_module());
      // An unknown module name ends the program with status 3 inside get_module_ID.
      int id = get_module_ID(full_name);
      if (generate_logfile())
        *output_stream << sc_time_stamp() << ": " << name() << ": New command received: " << command->get_command()
                       << " for module " << full_name << " (" << id << ") from testbench " << testbench << std::endl;
      module_vector.at(id)->update_algorithm_execution_mode(command->get_command());
      payload.set_response_status(tlm::TLM_OK_RESPONSE);
      break;
    }
    default:
      SC_REPORT_FATAL("TLM-2", "Manager does not recognize the address during uplink communication with TB");
      break;
  }
}

// ---------------------------------------------------------------------------
// Queueing a requested task

void Reconfiguration_manager::request_task(int task, int owner) {
  if (!ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST) {
    // The deadline is computed for this task and owner at push time.
    push_waiting_request(task, owner, requested_deadline(task, owner));
    return;
  }
  if (!Scheduler_has_task_already_requested_mapping(task, owner)) Scheduler_add_finished_precedence(task, owner);

  Manager_interface* module = module_vector.at(task);
  // The owner count is read after the owner may have been added above, so it includes the current
  // request.
  int recorded = static_cast<int>(request_owner_lists.at(task).size());
  int predecessors = static_cast<int>(module->getPrecedingList().size());
  // On its first activation a task does not wait for its transient inputs.
  int transients = module->get_nb_transient_channels();
  // On a first activation the transient channels are not awaited. With 4 predecessors and 2
  // transients, the task is pushed once 2 owners are recorded, and later activations wait for all
  // 4.
  if (recorded == predecessors ||
      (module->get_nb_processed_transactions() == 0 && predecessors - transients == recorded))
    push_waiting_request(task, owner, requested_deadline(task, owner));
}

// Unlike request_task, this function pushes with no dependency check, so every call queues exactly
// one request.
void Reconfiguration_manager::push_waiting_request(int task, int owner, const sc_time& deadline) {
  Manager_interface* module = module_vector.at(task);
  if (generate_logfile())
    *output_stream << sc_time_stamp() << ": " << name() << ": pushing element " << task << " (" << module->getName()
                   << ") into queue. Deadline " << deadline << std::endl;
  // A periodic request keeps its activation's deadline; any other reads the module's, as it moves.
  if (module->get_task_period() != SC_ZERO_TIME)
    waiting_queue.push(SchedulerRequest(module, owner, deadline));
  else
    waiting_queue.push(SchedulerRequest(module, owner));
  // The scheduler runs in the next delta cycle and sees the new request.
  scheduler_event.notify(SC_ZERO_TIME);
}

bool Reconfiguration_manager::prepare_if_static(int task) {
  Manager_interface* module = module_vector.at(task);
  if (!module->is_static()) return false;
  if (generate_logfile())
    *output_stream << sc_time_stamp() << ": " << name() << ": task " << task << " (" << module->getName()
                   << ") is static" << std::endl;
  std::vector<ModuleImplementation> implementations = module->get_implementation_vector();
  // With no implementation, at(0) throws std::out_of_range. Otherwise the first implementation
  // always becomes current.
  module->set_current_implementation(implementations.at(0).get_name());
  return true;
}
