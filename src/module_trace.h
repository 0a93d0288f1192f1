#ifndef TARVEL_MODULE_TRACE_H
#define TARVEL_MODULE_TRACE_H

// Waveform record of a task module: per input and output the address and first
// data word of the last packet, the socket phases and transactions, and the
// communication status of each output.

#include <string>

#include <systemc>

#include "trace.h"
#include "utils.h"

template <int Ni, int No>
struct trace_packet_t {
  // Zero-sized arrays are ill-formed; a module without inputs or outputs keeps
  // one unused element.
  static constexpr int NI = Ni > 0 ? Ni : 1;
  static constexpr int NO = No > 0 ? No : 1;

  // When true at registration the execution mode is traced too.
  bool trace_execution_mode = false;
  int address_in[NI] = {};
  int data_in[NI] = {};
  target_packet_t target_packets[NI];
  int address_out[NO] = {};
  int data_out[NO] = {};
  initiator_packet_t initiator_packets[NO];
  unsigned long long communication[NO] = {};
  sc_dt::sc_bigint<512> execution_mode;
};

template <int Ni, int No>
void sc_trace(sc_core::sc_trace_file* file, const trace_packet_t<Ni, No>& packet, const std::string& name) {
  for (int i = 0; i < Ni; i++) {
    sc_core::sc_trace(file, packet.address_in[i], name + ".address_in_" + Utils::itoa(i));
    sc_core::sc_trace(file, packet.data_in[i], name + ".data_in_" + Utils::itoa(i));
    sc_trace(file, packet.target_packets[i], name + ".target_" + Utils::itoa(i));
  }
  for (int o = 0; o < No; o++) {
    sc_core::sc_trace(file, packet.address_out[o], name + ".address_out_" + Utils::itoa(o));
    sc_core::sc_trace(file, packet.data_out[o], name + ".data_out_" + Utils::itoa(o));
    sc_trace(file, packet.initiator_packets[o], name + ".initiator_" + Utils::itoa(o));
    sc_core::sc_trace(file, packet.communication[o], name + ".communication_" + Utils::itoa(o));
  }
  if (packet.trace_execution_mode) sc_core::sc_trace(file, packet.execution_mode, name + ".execution_mode");
}

#endif
