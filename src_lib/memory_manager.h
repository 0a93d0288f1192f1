#ifndef TARVEL_MEMORY_MANAGER_H
#define TARVEL_MEMORY_MANAGER_H

#include <memory>
#include <vector>

#include <tlm>

// Pool of generic payloads: a payload goes back to its pool when its reference
// count falls to zero, and the payload freed last is handed out first.
class Memory_manager : public tlm::tlm_mm_interface {
public:
  Memory_manager() = default;
  Memory_manager(const Memory_manager&) = delete;
  Memory_manager& operator=(const Memory_manager&) = delete;

  // A free payload of this pool, else a new one bound to this pool. Fields are
  // not reset: senders set every field they rely on.
  tlm::tlm_generic_payload* allocate();
  // Called by the payload's release() when its count reaches zero.
  void free(tlm::tlm_generic_payload* payload) override;
  // Deletes every payload the pool created, including those still held by a
  // transaction that the end of the run cut short: nothing runs after that.
  ~Memory_manager() override = default;

private:
  std::vector<std::unique_ptr<tlm::tlm_generic_payload>> created;
  std::vector<tlm::tlm_generic_payload*> free_stack;
};

// Sets every field a sender relies on: one beat of `length` bytes, no byte
// enables, no DMI, not answered yet.
void prepare_payload(tlm::tlm_generic_payload& payload, tlm::tlm_command command, sc_dt::uint64 address,
                     unsigned char* data, unsigned int length);

#endif
