/*
 * Recycles generic payloads last-in first-out. allocate reuses the payload freed most recently or
 * creates a new one, and free only stacks the pointer, because the created list owns every
 * payload.
 */
#include "memory_manager.h"

tlm::tlm_generic_payload* Memory_manager::allocate() {
  if (!free_stack.empty()) {
    tlm::tlm_generic_payload* payload = free_stack.back();
    free_stack.pop_back();
    return payload;
  }
  // Constructing the payload with this makes its release() call this pool's free.
  created.push_back(std::make_unique<tlm::tlm_generic_payload>(this));
  return created.back().get();
}

void Memory_manager::free(tlm::tlm_generic_payload* payload) { free_stack.push_back(payload); }

void prepare_payload(tlm::tlm_generic_payload& payload, tlm::tlm_command command, sc_dt::uint64 address,
                     unsigned char* data, unsigned int length) {
  payload.set_command(command);
  payload.set_address(address);
  payload.set_data_ptr(data);
  payload.set_data_length(length);
  payload.set_streaming_width(length);
  payload.set_byte_enable_ptr(nullptr);
  payload.set_byte_enable_length(0);
  payload.set_dmi_allowed(false);
  payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
}
