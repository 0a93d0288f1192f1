#include "memory_manager.h"

Memory_manager::Memory_manager() : free_list(nullptr), empty_records(nullptr) {}

tlm::tlm_generic_payload* Memory_manager::allocate() {
  if (free_list) {
    tlm::tlm_generic_payload* payload = free_list->payload;
    empty_records = free_list;
    free_list = free_list->next;
    return payload;
  }
  return new tlm::tlm_generic_payload(this);
}

void Memory_manager::free(tlm::tlm_generic_payload* payload) {
  if (!empty_records) {
    empty_records = new pool_record{nullptr, free_list, nullptr};
    if (free_list) free_list->prev = empty_records;
  }
  free_list = empty_records;
  free_list->payload = payload;
  empty_records = free_list->prev;
}

Memory_manager::~Memory_manager() {
  pool_record* first = empty_records ? empty_records : free_list;
  if (!first) return;
  while (first->prev) first = first->prev;
  bool is_free = false;
  for (pool_record* r = first; r;) {
    // Records from free_list onwards hold payloads that nobody references.
    if (r == free_list) is_free = true;
    if (is_free) delete r->payload;
    pool_record* next = r->next;
    delete r;
    r = next;
  }
}
