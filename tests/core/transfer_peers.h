#ifndef TARVEL_TESTS_TRANSFER_PEERS_H
#define TARVEL_TESTS_TRANSFER_PEERS_H

// Bare protocol peers for the data transfer tests: an initiator that records
// what comes back on the backward path, and payloads of the test's own.

#include <vector>

#include <systemc>
#include <tlm>
#include <tlm_utils/multi_passthrough_initiator_socket.h>

struct BareInitiator : sc_core::sc_module {
  tlm_utils::multi_passthrough_initiator_socket<BareInitiator, 32> socket;
  struct Backward {
    int id;
    tlm::tlm_generic_payload* payload;
    tlm::tlm_phase phase;
    tlm::tlm_response_status status;
    sc_core::sc_time at;
  };
  std::vector<Backward> backward;

  explicit BareInitiator(sc_core::sc_module_name name) : sc_core::sc_module(name), socket("socket") {
    socket.register_nb_transport_bw(this, &BareInitiator::nb_transport_bw);
  }
  tlm::tlm_sync_enum send(int id, tlm::tlm_generic_payload& payload, tlm::tlm_phase phase,
                          sc_core::sc_time delay = sc_core::SC_ZERO_TIME) {
    return socket[id]->nb_transport_fw(payload, phase, delay);
  }
  tlm::tlm_sync_enum nb_transport_bw(int id, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase,
                                     sc_core::sc_time& delay) {
    backward.push_back({id, &payload, phase, payload.get_response_status(), sc_core::sc_time_stamp() + delay});
    if (phase == tlm::BEGIN_RESP) {  // ends the response at once, with its delay
      tlm::tlm_phase end = tlm::END_RESP;
      sc_core::sc_time d = delay;
      socket[id]->nb_transport_fw(payload, end, d);
    }
    return tlm::TLM_ACCEPTED;
  }
};

// Payloads of the test's own go back nowhere.
struct NoPool : tlm::tlm_mm_interface {
  void free(tlm::tlm_generic_payload*) override {}
};
inline NoPool no_pool;

struct OwnPayload {
  std::vector<int> data;
  tlm::tlm_generic_payload payload{&no_pool};
  explicit OwnPayload(int words, unsigned long long address = 0) : data(words, 7) {
    payload.set_command(tlm::TLM_WRITE_COMMAND);
    payload.set_address(address);
    payload.set_data_ptr(reinterpret_cast<unsigned char*>(data.data()));
    payload.set_data_length(4 * words);
    payload.set_streaming_width(4 * words);
    payload.set_byte_enable_ptr(nullptr);
    payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
  }
};

#endif
