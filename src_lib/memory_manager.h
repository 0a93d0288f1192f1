#ifndef TARVEL_MEMORY_MANAGER_H
#define TARVEL_MEMORY_MANAGER_H

#include <tlm>

// Pool of generic payloads: a payload goes back to its pool when its reference
// count falls to zero, and the payload freed last is handed out first.
class Memory_manager : public tlm::tlm_mm_interface {
public:
  Memory_manager();
  Memory_manager(const Memory_manager&) = delete;
  Memory_manager& operator=(const Memory_manager&) = delete;

  // A free payload of this pool, else a new one bound to this pool. Fields are
  // not reset: senders set every field they rely on.
  tlm::tlm_generic_payload* allocate();
  // Called by the payload's release() when its count reaches zero.
  void free(tlm::tlm_generic_payload* payload) override;
  // Deletes the payloads that are back in the pool and the records; payloads
  // still held elsewhere are left to their holders.
  ~Memory_manager() override;

private:
  struct pool_record {
    tlm::tlm_generic_payload* payload;
    pool_record* next;  // towards the end of the free chain
    pool_record* prev;  // towards the spare records
  };

  pool_record* free_list;
  pool_record* empty_records;
};

#endif
