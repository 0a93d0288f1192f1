#ifndef TRACE_H
#define TRACE_H

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <systemc>
#include <tlm>

#include "utils.h"

class Manager_interface;
class RZ;
class FPGA;

// Phase of a TLM transaction as an ASCII word for the waveform file.
unsigned long long tlm_phase_to_ascii(tlm::tlm_phase phase);

struct transaction_packet_t {
  int command;
  int address;
  int data;
  int status;

  transaction_packet_t();
  // A null payload shows as "no transaction".
  void update_transaction(tlm::tlm_generic_payload* payload);
};

struct initiator_packet_t {
  unsigned long long phase;
  transaction_packet_t transaction;

  initiator_packet_t();
};

struct target_packet_t {
  unsigned long long phase;
  transaction_packet_t transaction;
  transaction_packet_t transaction_pending;

  target_packet_t();
};

template <int Ni, int No>
struct trace_packet_testbench_t {
  // At least one element each: zero-sized arrays are not C++.
  target_packet_t target_packets[Ni > 0 ? Ni : 1];
  initiator_packet_t initiator_packets[No > 0 ? No : 1];
};

void sc_trace(sc_core::sc_trace_file* tf, const transaction_packet_t& packet, const std::string& name);
void sc_trace(sc_core::sc_trace_file* tf, const initiator_packet_t& packet, const std::string& name);
void sc_trace(sc_core::sc_trace_file* tf, const target_packet_t& packet, const std::string& name);

template <int Ni, int No>
void sc_trace(sc_core::sc_trace_file* tf, const trace_packet_testbench_t<Ni, No>& packet, const std::string& name) {
  for (int i = 0; i < Ni; i++) sc_trace(tf, packet.target_packets[i], name + ".target_" + Utils::itoa(i));
  for (int i = 0; i < No; i++) sc_trace(tf, packet.initiator_packets[i], name + ".initiator_" + Utils::itoa(i));
}

// The manager's waveform record: every value here is sampled by the trace file.
struct trace_packet_manager_t {
  int nb_rz;
  int nb_modules;
  unsigned int nb_calls_scheduler;
  int nb_hw_reconfiguration_units;
  int nb_sw_reconfiguration_units;
  bool debug_signals_enabled;
  sc_dt::sc_bigint<512>* hw_reconfiguration_unit_status;
  sc_dt::sc_bigint<512>* sw_reconfiguration_unit_status;
  sc_dt::sc_bigint<512> scheduler_status;
  sc_dt::sc_bigint<512>* module_status;
  sc_dt::sc_bigint<512>* rz_status;
  double* hw_reconfiguration_unit_occupation_rate;
  double* sw_reconfiguration_unit_occupation_rate;
  double* rz_occupation_rate;
  double* rz_running_rate;
  double* rz_mapped_rate;
  double* rz_config_rate;
  double* rz_blank_rate;
  double processor_utilization;
  std::map<std::string, double> fpga_utilization;
  std::map<std::string, double>* rz_utilization;
  std::vector<Manager_interface*>* module_vector;
  std::vector<RZ*>* rz_vector;
  sc_dt::sc_bigint<512> hyperperiod_status;

  trace_packet_manager_t(std::vector<Manager_interface*>* modules, std::vector<RZ*>* zones, int nb_hw_units,
                         int nb_sw_units, FPGA* device);
  ~trace_packet_manager_t();

  trace_packet_manager_t(const trace_packet_manager_t&) = delete;
  trace_packet_manager_t& operator=(const trace_packet_manager_t&) = delete;
};

void sc_trace(sc_core::sc_trace_file* tf, const trace_packet_manager_t& packet, const std::string& prefix);

// The kernel's VCD writer formats each declaration line in a fixed buffer and
// ends the program past it. The line holds only the part of a traced name
// after its last '.' (what comes before names scopes, which take any length),
// so the limits bound that part: the longest that fits, measured on the writer.
constexpr std::size_t MAX_TRACED_REAL_LEAF = 1964;  // a double
constexpr std::size_t MAX_TRACED_WIDE_LEAF = 1960;  // an sc_bigint<512>
// What the manager's record appends to a task module's name for its state.
constexpr const char* TRACED_MODULE_STATUS_SUFFIX = "_status";

// The part of a traced name that its declaration line holds.
std::string traced_leaf(const std::string& name);

// A name of the platform that the manager's record cannot declare: which one
// (a zone's or core's own name, or one of its resource names), how long its
// part in the declaration is, and the most that part can be there.
struct TracedNameFault {
  bool resource = false;
  std::string name;
  std::size_t length = 0;
  std::size_t limit = 0;
  // The limit is lowered by the other name of a "<zone>_<resource>" signal.
  bool shared_with_other_name = false;
};

// Checks the names of one zone or core against every signal the manager's
// record declares for it: its rates and its state, and for a hardware zone a
// utilization per resource (`resources`, in the order to report them). Of a
// zone and a resource whose names fit apart but not together, the longer
// takes the fault. The zone's own fault comes first.
std::optional<TracedNameFault> check_traced_zone_names(const std::string& zone,
                                                       const std::vector<std::string>& resources);

// Same for a device resource, traced as a device-wide utilization once the
// platform has a hardware zone.
std::optional<TracedNameFault> check_traced_device_resource_name(const std::string& resource);

// A status text of the manager's record: the word, `zero_bytes` zero bytes,
// then the name, in the low 512 bits.
sc_dt::sc_bigint<512> join_text(const std::string& word, int zero_bytes, const std::string& name);

#endif
