// The manager link: requests from task modules and source testbenches
// (uplink) and the manager's messages back to them (downlink).

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "algorithm_mode_command.h"
#include "reconfiguration_manager.h"
#include "simulation_controller.h"
#include "utils.h"

using sc_core::sc_time;
using sc_core::sc_time_stamp;
using sc_core::SC_ZERO_TIME;

namespace {

// (task << 16) + 1, built unsigned: the shift of a signed id is not defined
// for every value.
int ready_word(int task) { return static_cast<int>((static_cast<std::uint32_t>(task) << 16) + 1u); }

// Sent by send_current_module_ready to a task that resumes after its own preemption point. It
// never equals a ready_word value, whose low 16 bits are always 1: task 3 gives (3 << 16) + 1 =
// 196609.
const int RESUME_WORD = 0;

// One downlink message: a pooled payload, sent by blocking transport on the
// binding of the receiver, then checked and given back to the pool.
template <typename Socket>
void send_downlink(Memory_manager& pool, Socket& socket, int receiver, sc_dt::uint64 address, unsigned char* data) {
  // The receiver is an index into the initiator socket's bindings, so an index with no bound
  // target throws std::out_of_range before any payload is taken from the pool.
  if (receiver < 0 || receiver >= static_cast<int>(socket.size()))
    throw std::out_of_range("manager link: no receiver bound at index " + Utils::itoa(receiver));
  tlm::tlm_generic_payload* payload = pool.allocate();
  // The acquire holds the pooled payload while the receiver runs.
  payload->acquire();
  // Every downlink message is a 4-byte write. The data pointer is borrowed for the call, so
  // callers pass the address of a word on their own stack.
  prepare_payload(*payload, tlm::TLM_WRITE_COMMAND, address, data, 4);
  sc_time delay = SC_ZERO_TIME;
  // Blocking transport returns only once the receiver has handled the message. The delay starts at
  // zero and whatever the receiver adds to it is not waited on here.
  socket[receiver]->b_transport(*payload, delay);
  try {
    Utils::check_transaction(*payload);
  } catch (...) {
    // The report threw before the release: the payload still goes back to the pool.
    payload->release();
    throw;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Uplink callbacks

void Reconfiguration_manager::b_transport_module(int task, tlm::tlm_generic_payload& payload, sc_time& delay) {
  // OK is set first, and only the missing-data path changes it, so every address that is
  // recognised answers OK.
  payload.set_response_status(tlm::TLM_OK_RESPONSE);
  // The same int is the request's argument and the manager's reply: cases 0 and 2 write their
  // answer back into it.
  int* argument = reinterpret_cast<int*>(payload.get_data_ptr());
  if (argument == nullptr) {
    // Every request kind carries its argument: without one there is nothing to read or answer.
    payload.set_response_status(tlm::TLM_GENERIC_ERROR_RESPONSE);
    // The caller's delay is consumed on the error path as well as on the normal one.
    wait(delay);
    return;
  }

  // Address 0 is a preemption point, 1 marks the task mapped again, 2 names the next task, 3
  // carries a new algorithm state and 4 asks for the zone's operating point.
  switch (payload.get_address()) {
    case 0: {
      if (generate_logfile()) {
        *output_stream << sc_time_stamp() << ": " << name() << " preemption point reached for task " << task << " ("
                       << module_vector.at(task)->getName() << ")" << std::endl;
        *output_stream << sc_time_stamp() << ": " << name()
                       << " New deadline: " << module_vector.at(task)->get_deadline_time() << std::endl;
      }
      add_task_to_preemption_list(task);
      // The task stays in its hosting zone while it is marked preempted.
      set_task_state(task, get_hosting_rz_id(task), PREEMPTED_MAPPED);
      *argument = 3;
      // The task is queued as its own owner. When the scheduler later notifies it,
      // notify_request_owner_module_ready sees owner == task and sends RESUME_WORD.
      push_waiting_request(task, task);
      break;
    }
    case 1: {
      // A static task's state is left alone: static tasks never go through the waiting queue.
      if (!module_vector.at(task)->is_static()) set_task_state(task, get_hosting_rz_id(task), MAPPED);
      check_deadline(task);
      // Without the all-dependencies rule, the owners recorded for this task are dropped at this
      // point.
      if (!ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST) request_owner_lists.at(task).clear();
      // The notification at zero time runs the scheduler in the next delta cycle, after this call
      // has returned.
      scheduler_event.notify(SC_ZERO_TIME);
      break;
    }
    case 2: {
      int next = *argument;
      // A next task of -1 means there is none. The reply is 1 for the last module and 2 when a
      // next task has been handled.
      if (next == -1) {
        if (generate_logfile()) *output_stream << sc_time_stamp() << ": " << name() << " Last module reached" << std::endl;
        *argument = 1;
        break;
      }
      *argument = 2;
      // The deadline is updated before the push, because push_waiting_request logs the module's
      // deadline as it stands at that moment.
      update_deadline(next);
      // A static next task is announced to the requester at once. Any other task goes through
      // request_task's queueing rule.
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
      if (SEND_CONFIGURATION_NOTIFICATION_AFTER_IDLE_STATE && !ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST &&
          state == WAITING) {
        // A copy: the receivers run inside these calls.
        std::vector<int> owners = request_owner_lists.at(task);
        // The owner's sign and value choose the message: a negative owner is a testbench, an owner
        // equal to the task resumes it, and any other owner gets a ready word.
        for (int owner : owners) notify_request_owner_module_ready(owner, task);
      }
      break;
    }
    case 4: {
      // A negative zone id means no zone hosts the task.
      int zone = get_hosting_rz_id(task);
      // A task that no zone hosts has no operating point to be sent.
      if (zone >= 0) Scheduler_send_update_parameters_to_module(rz_vector.at(zone));
      break;
    }
    default:
      std::cerr << "Manager does not recognize the address coming from module " << task << std::endl;
      // SC_REPORT_FATAL stops the simulation, so the break and the wait after it are not reached
      // for an unknown address.
      SC_REPORT_FATAL("TLM-2", "Manager does not recognize the address during uplink communication");
      break;
  }

  wait(delay);
}

// The testbench path ignores the annotated delay and never waits.
void Reconfiguration_manager::b_transport_testbench(int testbench, tlm::tlm_generic_payload& payload, sc_time&) {
  if (payload.get_data_ptr() == nullptr) {
    payload.set_response_status(tlm::TLM_GENERIC_ERROR_RESPONSE);
    return;
  }

  switch (payload.get_address()) {
    case 0: {
      int next = *reinterpret_cast<int*>(payload.get_data_ptr());
      // The testbench is recorded as owner ~testbench: testbench 0 becomes -1 and testbench 2
      // becomes -3. Every testbench owner is therefore negative, and
      // notify_request_owner_module_ready gets the index back with ~owner.
      update_deadline(next);
      if (prepare_if_static(next))
        send_module_ready_to_testbench(testbench, next);
      else
        request_task(next, ~testbench);
      scheduler_event.notify(SC_ZERO_TIME);
      payload.set_response_status(tlm::TLM_OK_RESPONSE);
      break;
    }
    case 1: {
      // For address 1 the payload's data is read as an AlgorithmModeCommand and not as an int.
      const AlgorithmModeCommand* command = reinterpret_cast<const AlgorithmModeCommand*>(payload.get_data_ptr());
      // The testbench index also selects its application, which expands the command's target into
      // a full module name.
      std::string full_name = applicationVector.at(testbench).getFullModuleName(command->get_target_module());
      // get_module_ID ends the program with status 3 if no module has that name.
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
  // Without the all-dependencies rule, every request is queued as soon as it arrives.
  if (!ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST) {
    push_waiting_request(task, owner);
    return;
  }
  // An owner is recorded only once, so a repeated request from the same owner does not count
  // twice.
  if (!Scheduler_has_task_already_requested_mapping(task, owner)) Scheduler_add_finished_precedence(task, owner);

  Manager_interface* module = module_vector.at(task);
  int recorded = static_cast<int>(request_owner_lists.at(task).size());
  int predecessors = static_cast<int>(module->getPrecedingList().size());
  // On its first activation a task does not wait for its transient inputs.
  int transients = module->get_nb_transient_channels();
  // Example: with 3 predecessors, 1 transient channel and no processed transactions yet, the task
  // is pushed when the second owner is recorded. On later activations it waits for all 3. The
  // request that completes the count is pushed with its own owner.
  if (recorded == predecessors ||
      (module->get_nb_processed_transactions() == 0 && predecessors - transients == recorded))
    push_waiting_request(task, owner);
}

void Reconfiguration_manager::push_waiting_request(int task, int owner) {
  Manager_interface* module = module_vector.at(task);
  if (generate_logfile())
    *output_stream << sc_time_stamp() << ": " << name() << ": pushing element " << task << " (" << module->getName()
                   << ") into queue. Deadline " << module->get_deadline_time() << std::endl;
  // With the FIFO comparator this request goes behind every request already waiting.
  waiting_queue.push(SchedulerRequest(module, owner));
  scheduler_event.notify(SC_ZERO_TIME);
}

bool Reconfiguration_manager::prepare_if_static(int task) {
  Manager_interface* module = module_vector.at(task);
  if (!module->is_static()) return false;
  if (generate_logfile())
    *output_stream << sc_time_stamp() << ": " << name() << ": task " << task << " (" << module->getName()
                   << ") is static" << std::endl;
  // implementations.at(0) throws std::out_of_range for a static module that has no implementation.
  // Otherwise the first one always becomes current.
  std::vector<ModuleImplementation> implementations = module->get_implementation_vector();
  module->set_current_implementation(implementations.at(0).get_name());
  return true;
}

// ---------------------------------------------------------------------------
// Downlink senders

void Reconfiguration_manager_base::send_next_module_ready(int owner, int task) {
  int word = ready_word(task);
  // The ready word goes to the owner's module socket, and it names the task that is ready.
  send_downlink(memory_manager, Manager2Module_initiator_socket, owner, 0, reinterpret_cast<unsigned char*>(&word));
}

void Reconfiguration_manager_base::send_current_module_ready(int task) {
  int word = RESUME_WORD;
  send_downlink(memory_manager, Manager2Module_initiator_socket, task, 0, reinterpret_cast<unsigned char*>(&word));
}

void Reconfiguration_manager_base::send_module_ready_to_testbench(int testbench, int task) {
  int word = ready_word(task);
  send_downlink(memory_manager, Manager2Testbench_initiator_socket, testbench, 0,
                reinterpret_cast<unsigned char*>(&word));
}

// Address 1 marks a parameter message; ready words use address 0. Here the data pointer is the
// parameters object itself.
void Reconfiguration_manager_base::send_update_parameters(int task, Algorithm_Parameters* parameters) {
  send_downlink(memory_manager, Manager2Module_initiator_socket, task, 1,
                reinterpret_cast<unsigned char*>(parameters));
}

void Reconfiguration_manager_base::notify_request_owner_module_ready(int owner, int task) {
  if (owner < 0)
    send_module_ready_to_testbench(~owner, task);
  else if (owner == task)
    send_current_module_ready(task);
  else
    send_next_module_ready(owner, task);
}

void Reconfiguration_manager_base::Scheduler_notify_request_owner_module_ready(int owner, int task) {
  notify_request_owner_module_ready(owner, task);
}

// Nothing is sent when the zone is blank, when it has no properties, or when the properties have
// no domain.
void Reconfiguration_manager_base::Scheduler_send_update_parameters_to_module(RZ* zone) {
  int task = Scheduler_get_current_module_ID(zone);
  if (task == RZ_TASK_BLANK) return;
  if (!Scheduler_exist_rz_properties(zone)) return;
  RZ_config* properties = Scheduler_get_rz_properties(zone);
  if (properties->domain == nullptr) return;
  // The message pairs the zone with its current properties in a newly allocated
  // Algorithm_Parameters.
  send_update_parameters(task, new Algorithm_Parameters{zone, properties});
}

// ---------------------------------------------------------------------------
// Lookups

int Reconfiguration_manager_base::get_module_ID(std::string name) {
  // This is a linear search by name, so if names repeat, the lowest index wins.
  for (std::size_t i = 0; i < module_vector.size(); i++)
    if (module_vector[i]->getName() == name) return static_cast<int>(i);
  std::cerr << "ERROR: Manager unable to retrieve module ID from module name! Exiting..." << std::endl;
  Simulation_controller::exitProcess(3);
}

// Zones are matched by pointer identity, not by contents.
int Reconfiguration_manager_base::getRZID(RZ* zone) {
  for (std::size_t i = 0; i < rz_vector.size(); i++)
    if (rz_vector[i] == zone) return static_cast<int>(i);
  std::cerr << "ERROR: Could not retrieve RZ ID from pointer!" << std::endl;
  Simulation_controller::exitProcess(3);
}
