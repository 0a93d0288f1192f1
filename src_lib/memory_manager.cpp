#include "memory_manager.h"

tlm::tlm_generic_payload* Memory_manager::allocate() {
  if (!free_stack.empty()) {
    tlm::tlm_generic_payload* payload = free_stack.back();
    free_stack.pop_back();
    return payload;
  }
  created.push_back(std::make_unique<tlm::tlm_generic_payload>(this));
  return created.back().get();
}

void Memory_manager::free(tlm::tlm_generic_payload* payload) { free_stack.push_back(payload); }
