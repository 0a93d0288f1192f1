// The manager's messages to task modules and source testbenches (downlink).

#include <cstdint>
#include <stdexcept>

#include "reconfiguration_manager_base.h"
#include "utils.h"

using sc_core::sc_time;
using sc_core::SC_ZERO_TIME;

namespace {

// (task << 16) + 1, built unsigned: the shift of a signed id is not defined
// for every value.
int ready_word(int task) { return static_cast<int>((static_cast<std::uint32_t>(task) << 16) + 1u); }

const int RESUME_WORD = 0;

// One downlink message: a pooled payload, sent by blocking transport on the
// binding of the receiver, then checked and given back to the pool.
template <typename Socket>
void send_downlink(Memory_manager& pool, Socket& socket, int receiver, sc_dt::uint64 address, unsigned char* data) {
  if (receiver < 0 || receiver >= static_cast<int>(socket.size()))
    throw std::out_of_range("manager link: no receiver bound at index " + Utils::itoa(receiver));
  tlm::tlm_generic_payload* payload = pool.allocate();
  payload->acquire();
  prepare_payload(*payload, tlm::TLM_WRITE_COMMAND, address, data, 4);
  sc_time delay = SC_ZERO_TIME;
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
// Downlink senders

void Reconfiguration_manager_base::send_next_module_ready(int owner, int task) {
  int word = ready_word(task);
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

void Reconfiguration_manager_base::Scheduler_send_update_parameters_to_module(RZ* zone) {
  int task = Scheduler_get_current_module_ID(zone);
  if (task == RZ_TASK_BLANK) return;
  if (!Scheduler_exist_rz_properties(zone)) return;
  RZ_config* properties = Scheduler_get_rz_properties(zone);
  if (properties->domain == nullptr) return;
  send_update_parameters(task, new Algorithm_Parameters{zone, properties});
}
