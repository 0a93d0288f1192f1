#ifndef TARVEL_TESTS_FAKE_MANAGER_H
#define TARVEL_TESTS_FAKE_MANAGER_H

// Test stand-ins around task modules: a manager that records every uplink and
// replies as the real one does, a data peer that fills the data sockets, and
// a probe that opens a module's internals to the tests.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <systemc>
#include <tlm>
#include <tlm_utils/multi_passthrough_initiator_socket.h>
#include <tlm_utils/multi_passthrough_target_socket.h>

#include "algorithm_parameters.h"
#include "module.h"
#include "unlinked_log.h"

// One uplink as it arrived: `kind` is the payload address, `value` is the data word before any
// reply overwrote it, and `time` is the simulation time on arrival.
struct UplinkRecord {
  int task;
  int kind;
  int value;
  sc_core::sc_time time;
};

// Time is part of equality, so an expected record must give the exact arrival time.
inline bool operator==(const UplinkRecord& a, const UplinkRecord& b) {
  return a.task == b.task && a.kind == b.kind && a.value == b.value && a.time == b.time;
}

inline std::ostream& operator<<(std::ostream& out, const UplinkRecord& r) {
  return out << "{task " << r.task << ", kind " << r.kind << ", value " << r.value << ", at " << r.time << "}";
}

class FakeManager : public sc_core::sc_module {
  template <typename M>
  using target_socket =
      tlm_utils::multi_passthrough_target_socket<M, 32, tlm::tlm_base_protocol_types, 0, sc_core::SC_ZERO_OR_MORE_BOUND>;
  template <typename M>
  using initiator_socket = tlm_utils::multi_passthrough_initiator_socket<M, 32, tlm::tlm_base_protocol_types, 0,
                                                                         sc_core::SC_ZERO_OR_MORE_BOUND>;

 public:
  target_socket<FakeManager> Manager2Module_target_socket;
  target_socket<FakeManager> Manager2Testbench_target_socket;
  initiator_socket<FakeManager> Manager2Module_initiator_socket;
  initiator_socket<FakeManager> Manager2Testbench_initiator_socket;

  std::vector<UplinkRecord> uplinks;
  // Records from the testbench target socket. Their value is read only for address 0 and is 0
  // otherwise.
  std::vector<UplinkRecord> testbench_uplinks;
  // Operating point sent inside a kind-4 request, per task; none: no reply record.
  std::map<int, std::pair<RZ*, RZ_config*>> operating_points;

  explicit FakeManager(sc_core::sc_module_name name)
      : sc_core::sc_module(name),
        Manager2Module_target_socket("Manager2Module_target_socket"),
        Manager2Testbench_target_socket("Manager2Testbench_target_socket"),
        Manager2Module_initiator_socket("Manager2Module_initiator_socket"),
        Manager2Testbench_initiator_socket("Manager2Testbench_initiator_socket") {
    Manager2Module_target_socket.register_b_transport(this, &FakeManager::b_transport_module);
    Manager2Testbench_target_socket.register_b_transport(this, &FakeManager::b_transport_testbench);
  }

  // Each call takes the next index on both multi-sockets, so the first module bound is task 0, the
  // second task 1, and so on.
  template <int Ni, int No>
  void bind(Module<Ni, No>& module) {
    Manager2Module_initiator_socket.bind(module.Module_MT_socket);
    module.Module_MI_socket.bind(Manager2Module_target_socket);
  }

  // Downlink address 0 to the module bound at index task.
  tlm::tlm_response_status send_word(int task, int word) {
    int data = word;
    return send(task, 0, reinterpret_cast<unsigned char*>(&data));
  }
  // Packs the ready task into the upper 16 bits plus 1, e.g. task 2 gives (2 << 16) + 1 = 131073,
  // sent to the module at index `owner`.
  tlm::tlm_response_status send_ready(int owner, int task) { return send_word(owner, (task << 16) + 1); }
  tlm::tlm_response_status send_resume(int task) { return send_word(task, 0); }
  // Downlink address 1: the module owns the record from here on.
  tlm::tlm_response_status send_params(int task, RZ* zone, RZ_config* properties) {
    // The record is heap-allocated and never freed here.
    return send(task, 1, reinterpret_cast<unsigned char*>(new Algorithm_Parameters{zone, properties}));
  }

  // Always a 4-byte write. `task` must be an index already bound through `bind`. The status is
  // returned as the target left it, so `TLM_INCOMPLETE_RESPONSE` means the target never set one.
  tlm::tlm_response_status send(int task, sc_dt::uint64 address, unsigned char* data) {
    tlm::tlm_generic_payload payload;
    payload.set_command(tlm::TLM_WRITE_COMMAND);
    payload.set_address(address);
    payload.set_data_ptr(data);
    payload.set_data_length(4);
    payload.set_streaming_width(4);
    payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
    sc_core::sc_time delay = sc_core::SC_ZERO_TIME;
    Manager2Module_initiator_socket[task]->b_transport(payload, delay);
    return payload.get_response_status();
  }

  // Drops task and time, so a test can check only the order of kinds and values.
  std::vector<std::pair<int, int>> kinds_and_values() const {
    std::vector<std::pair<int, int>> result;
    for (const UplinkRecord& r : uplinks) result.emplace_back(r.kind, r.value);
    return result;
  }

 private:
  // Called with the index of the module's socket as `task`. The record is pushed before the
  // switch, so it keeps the word as sent. Kinds 1 and 3 get `TLM_OK_RESPONSE` with the word
  // unchanged. Any other kind outside 0–4, including a negative address cast to int, is still
  // recorded but gets `TLM_ADDRESS_ERROR_RESPONSE`.
  void b_transport_module(int task, tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    int* data = reinterpret_cast<int*>(payload.get_data_ptr());
    int kind = static_cast<int>(payload.get_address());
    uplinks.push_back({task, kind, *data, sc_core::sc_time_stamp()});
    switch (kind) {
      case 0:
        *data = 3;
        break;
      case 2:
        *data = *data == -1 ? 1 : 2;
        break;
      case 4: {
        auto point = operating_points.find(task);
        // The parameter downlink goes out inside the module's own uplink call, before that call
        // gets its response status. A task with no entry gets no downlink.
        if (point != operating_points.end()) send_params(task, point->second.first, point->second.second);
        break;
      }
      default:
        break;
    }
    payload.set_response_status(kind >= 0 && kind <= 4 ? tlm::TLM_OK_RESPONSE : tlm::TLM_ADDRESS_ERROR_RESPONSE);
    // Consumes the initiator's delay here, so the caller must be a thread. Even a zero delay costs
    // one delta cycle.
    sc_core::wait(delay);
  }

  // Unlike the module path, this returns without waiting.
  void b_transport_testbench(int testbench, tlm::tlm_generic_payload& payload, sc_core::sc_time&) {
    int value = payload.get_address() == 0 ? *reinterpret_cast<int*>(payload.get_data_ptr()) : 0;
    testbench_uplinks.push_back(
        {testbench, static_cast<int>(payload.get_address()), value, sc_core::sc_time_stamp()});
    payload.set_response_status(tlm::TLM_OK_RESPONSE);
  }
};

// Fills a module's data sockets so that the kernel accepts the design; a
// request sent to it is completed at once, so no payload stays in flight.
class DataPeer : public sc_core::sc_module {
 public:
  tlm_utils::multi_passthrough_initiator_socket<DataPeer, 32, tlm::tlm_base_protocol_types, 0,
                                                sc_core::SC_ZERO_OR_MORE_BOUND>
      out;
  tlm_utils::multi_passthrough_target_socket<DataPeer, 32, tlm::tlm_base_protocol_types, 0,
                                             sc_core::SC_ZERO_OR_MORE_BOUND>
      in;

  explicit DataPeer(sc_core::sc_module_name name) : sc_core::sc_module(name), out("out"), in("in") {
    out.register_nb_transport_bw(this, &DataPeer::transport);
    in.register_nb_transport_fw(this, &DataPeer::complete);
  }

  template <int Ni, int No>
  void bind(Module<Ni, No>& module) {
    // The module's input socket gets `Ni` bindings from `out`, and its output socket binds to `in`
    // `No` times, one per index.
    for (int i = 0; i < Ni; i++) out.bind(module.Module_T_Socket);
    for (int o = 0; o < No; o++) module.Module_I_Socket.bind(in);
  }

 private:
  // Accepts any backward call and leaves phase and delay untouched.
  tlm::tlm_sync_enum transport(int, tlm::tlm_generic_payload&, tlm::tlm_phase&, sc_core::sc_time&) {
    return tlm::TLM_ACCEPTED;
  }
  // Ends every forward call in one step with `TLM_OK_RESPONSE`, ignoring phase and delay.
  tlm::tlm_sync_enum complete(int, tlm::tlm_generic_payload& payload, tlm::tlm_phase&, sc_core::sc_time&) {
    payload.set_response_status(tlm::TLM_OK_RESPONSE);
    return tlm::TLM_COMPLETED;
  }
};

// A module whose internals the tests may read and set.
template <int Ni, int No>
struct ModuleProbe : public Module<Ni, No> {
  using Base = Module<Ni, No>;
  using Base::Base;
  using Base::address_in;
  using Base::address_out;
  using Base::algorithm_parameters;
  using Base::algorithm_started;
  using Base::begin_req_time;
  using Base::begin_resp_time;
  using Base::channel_ready;
  using Base::current_implementation_id;
  using Base::data_in;
  using Base::data_out;
  using Base::deadline_time;
  using Base::end_req_time;
  using Base::end_resp_time;
  using Base::first_activation;
  using Base::following_list;
  using Base::following_modules_list;
  using Base::free_physical_channels;
  using Base::interfaces;
  using Base::manager_ack_event;
  using Base::nb_activations;
  using Base::packet_size_in;
  using Base::packet_size_out;
  using Base::pending_outputs;
  using Base::reconfiguration_requested;
  using Base::trace_packet;
};

// A log file of the test's own, read back whole.
class TestLog : public UnlinkedLog {
 public:
  TestLog() : UnlinkedLog("tarvel_module_test_") {}
  // Splits `contents()` at newlines. A trailing newline adds no empty last entry, and an empty log
  // gives an empty vector.
  std::vector<std::string> lines() {
    std::vector<std::string> result;
    std::istringstream in(contents());
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
};

#endif
