/*
 * Builds the waveform records of the simulation: TLM transactions and phases packed into integers
 * for testbench ports, and the manager's record of unit, module and zone statuses, rates and
 * utilizations. Each sc_trace overload registers a record's fields with a trace file under dotted
 * names, so the record must stay alive at the same address while the file samples it.
 * trace_packet_manager_t sizes its arrays from the zone, module and unit counts it is given at
 * construction, and its sc_trace then names signals from the zone and module vectors it points to.
 * The name checks work out, before any tracing, whether each zone or resource name fits the
 * writer's declaration limits, measuring the same suffixes and prefixes that the manager's
 * sc_trace appends.
 */
#include "trace.h"

#include <algorithm>
#include <cstring>

#include "fpga.h"
#include "module_interfaces.h"
#include "reconfigurable_zone.h"
#include "utils.h"

namespace {

// Fill values for transaction_packet_t: NULL_TEXT as the command and ALL_BITS as address and data
// mark an absent payload, and OK_TEXT or ERR_TEXT is the status.
const int NULL_TEXT = 0x4E554C4C;  // "NULL"
const int OK_TEXT = 0x4F4B;        // "OK"
const int ERR_TEXT = 0x455252;     // "ERR"
const int ALL_BITS = -1;           // 0xFFFFFFFF

// The manager's signal names built from the platform's names.
const char* const ZONE_RATE_SUFFIXES[] = {"_occupation_rate", "_running_rate", "_mapped_rate", "_config_rate",
                                          "_blank_rate"};
// Shared by the manager's sc_trace and the name checks below, so what is measured is exactly what
// gets declared.
const std::string DEVICE_RESOURCE_PREFIX = "FPGA_";
const std::string RESOURCE_SUFFIX = "_utilization";

// e.g. zone "RZ0" and resource "LUT" give "RZ0_LUT_utilization".
std::string zone_resource_signal(const std::string& zone, const std::string& resource) {
  return zone + "_" + resource + RESOURCE_SUFFIX;
}

// Subtraction clamped at zero, since size_t would wrap: limit 10 and taken 12 give 0, not a huge
// value.
std::size_t room_left(std::size_t limit, std::size_t taken) { return taken < limit ? limit - taken : 0; }

}  // namespace

// Any other phase, including a default-constructed tlm_phase, falls through to the last word, and
// that is the start value of initiator and target packets.
unsigned long long tlm_phase_to_ascii(tlm::tlm_phase phase) {
  if (phase == tlm::BEGIN_REQ) return 0x425F524551ULL;     // "B_REQ"
  if (phase == tlm::END_REQ) return 0x455F524551ULL;       // "E_REQ"
  if (phase == tlm::BEGIN_RESP) return 0x425F52455350ULL;  // "B_RESP"
  if (phase == tlm::END_RESP) return 0x455F52455350ULL;    // "E_RESP"
  return 0x554E444546ULL;                                  // "UNDEF"
}

// A new packet starts in the absent-payload state.
transaction_packet_t::transaction_packet_t() { update_transaction(nullptr); }

void transaction_packet_t::update_transaction(tlm::tlm_generic_payload* payload) {
  if (payload == nullptr) {
    command = NULL_TEXT;
    address = ALL_BITS;
    data = ALL_BITS;
    status = ERR_TEXT;
    return;
  }
  // Only the low 32 bits of the 64-bit address are kept for the int field.
  address = static_cast<int>(static_cast<unsigned int>(payload->get_address() & 0xFFFFFFFFULL));
  command = payload->get_command() == tlm::TLM_WRITE_COMMAND ? 'W' : 'R';
  // Copies the first four bytes of the data buffer in host byte order; with a null data pointer
  // the field keeps all bits set.
  int word = ALL_BITS;
  if (payload->get_data_ptr() != nullptr) std::memcpy(&word, payload->get_data_ptr(), sizeof(word));
  data = word;
  // Every status other than TLM_OK_RESPONSE, incomplete included, shows as ERR_TEXT.
  status = payload->get_response_status() == tlm::TLM_OK_RESPONSE ? OK_TEXT : ERR_TEXT;
}

initiator_packet_t::initiator_packet_t() : phase(tlm_phase_to_ascii(tlm::tlm_phase())) {}

target_packet_t::target_packet_t() : phase(tlm_phase_to_ascii(tlm::tlm_phase())) {}

void sc_trace(sc_core::sc_trace_file* tf, const transaction_packet_t& packet, const std::string& name) {
  sc_core::sc_trace(tf, packet.command, name + ".command");
  sc_core::sc_trace(tf, packet.address, name + ".address");
  sc_core::sc_trace(tf, packet.data, name + ".data");
  sc_core::sc_trace(tf, packet.status, name + ".status");
}

void sc_trace(sc_core::sc_trace_file* tf, const initiator_packet_t& packet, const std::string& name) {
  // The phase word is traced 64 bits wide so that all of its packed characters are kept.
  sc_core::sc_trace(tf, packet.phase, name + ".phase", 64);
  sc_trace(tf, packet.transaction, name + ".transaction");
}

void sc_trace(sc_core::sc_trace_file* tf, const target_packet_t& packet, const std::string& name) {
  sc_core::sc_trace(tf, packet.phase, name + ".phase", 64);
  sc_trace(tf, packet.transaction, name + ".transaction");
  sc_trace(tf, packet.transaction_pending, name + ".transaction_pending");
}

// The arrays cover the zones and modules present now; the vectors are kept by pointer, which is
// why sc_trace clamps its loops to the stored counts.
trace_packet_manager_t::trace_packet_manager_t(std::vector<Manager_interface*>* modules, std::vector<RZ*>* zones,
                                               int nb_hw_units, int nb_sw_units, FPGA* device)
    : nb_rz(static_cast<int>(zones->size())),
      nb_modules(static_cast<int>(modules->size())),
      nb_calls_scheduler(0),
      nb_hw_reconfiguration_units(nb_hw_units),
      nb_sw_reconfiguration_units(nb_sw_units),
      debug_signals_enabled(false),
      processor_utilization(0),
      module_vector(modules),
      rz_vector(zones) {
  // A negative unit count allocates an empty array, but the raw count is stored, so the unit loops
  // in sc_trace then run zero times.
  const int hw = nb_hw_units > 0 ? nb_hw_units : 0;
  const int sw = nb_sw_units > 0 ? nb_sw_units : 0;
  hw_reconfiguration_unit_status = new sc_dt::sc_bigint<512>[hw];
  sw_reconfiguration_unit_status = new sc_dt::sc_bigint<512>[sw];
  hw_reconfiguration_unit_occupation_rate = new double[hw];
  sw_reconfiguration_unit_occupation_rate = new double[sw];
  module_status = new sc_dt::sc_bigint<512>[nb_modules];
  rz_status = new sc_dt::sc_bigint<512>[nb_rz];
  rz_occupation_rate = new double[nb_rz];
  rz_running_rate = new double[nb_rz];
  rz_mapped_rate = new double[nb_rz];
  rz_config_rate = new double[nb_rz];
  rz_blank_rate = new double[nb_rz];
  rz_utilization = new std::map<std::string, double>[nb_rz];

  const sc_dt::sc_bigint<512> idle = Utils::string_to_ascii("Idle");
  for (int u = 0; u < hw; u++) {
    hw_reconfiguration_unit_occupation_rate[u] = 0;
    hw_reconfiguration_unit_status[u] = idle;
  }
  for (int u = 0; u < sw; u++) {
    sw_reconfiguration_unit_occupation_rate[u] = 0;
    sw_reconfiguration_unit_status[u] = idle;
  }
  // The device-wide map gets one zero entry per device resource; without a device it stays empty
  // and no device utilization signal is traced.
  if (device != nullptr) {
    const Resources resources = device->get_resources();
    for (const auto& entry : resources.getResourceMap()) fpga_utilization[entry.first] = 0;
  }
  for (int i = 0; i < nb_rz; i++) {
    rz_occupation_rate[i] = rz_running_rate[i] = rz_mapped_rate[i] = rz_config_rate[i] = rz_blank_rate[i] = 0;
    rz_status[i] = Utils::string_to_ascii("BLANK");
    // One zero entry per zone resource; sc_trace declares these only for Hardware zones.
    for (const auto& entry : (*zones)[i]->get_resources_ptr()->getResourceMap()) rz_utilization[i][entry.first] = 0;
  }
  scheduler_status = idle;
  for (int m = 0; m < nb_modules; m++) module_status[m] = idle;
  hyperperiod_status = Utils::string_to_ascii("Offset");
}

trace_packet_manager_t::~trace_packet_manager_t() {
  delete[] hw_reconfiguration_unit_status;
  delete[] sw_reconfiguration_unit_status;
  delete[] hw_reconfiguration_unit_occupation_rate;
  delete[] sw_reconfiguration_unit_occupation_rate;
  delete[] module_status;
  delete[] rz_status;
  delete[] rz_occupation_rate;
  delete[] rz_running_rate;
  delete[] rz_mapped_rate;
  delete[] rz_config_rate;
  delete[] rz_blank_rate;
  delete[] rz_utilization;
}

// Signals are declared in this order: module statuses, unit statuses and rates, zone rates, device
// and processor utilization, zone utilizations, scheduler, call count, zone states, hyperperiod.
void sc_trace(sc_core::sc_trace_file* tf, const trace_packet_manager_t& packet, const std::string& prefix) {
  // The arrays were sized when the record was built; never trace past them.
  const std::vector<RZ*>& zones = *packet.rz_vector;
  const int nb_rz = std::min<int>(packet.nb_rz, static_cast<int>(zones.size()));
  const int nb_modules = std::min<int>(packet.nb_modules, static_cast<int>(packet.module_vector->size()));
  int nb_hw_zones = 0;
  int nb_sw_zones = 0;
  // The zone types are counted first because they decide whether the hardware and software unit
  // signals and the utilization signals are declared at all.
  for (int i = 0; i < nb_rz; i++) {
    if (zones[i]->get_implementation_type() == Hardware) nb_hw_zones++;
    else if (zones[i]->get_implementation_type() == Software) nb_sw_zones++;
  }

  for (int m = 0; m < nb_modules; m++)
    sc_core::sc_trace(tf, packet.module_status[m],
                      prefix + "." + (*packet.module_vector)[m]->getName() + TRACED_MODULE_STATUS_SUFFIX);
  // Hardware units are traced only when some zone is Hardware, however many units exist; the
  // software units follow the same rule.
  if (nb_hw_zones > 0) {
    for (int u = 0; u < packet.nb_hw_reconfiguration_units; u++) {
      const std::string unit = prefix + ".HW_reconfiguration_unit_" + Utils::itoa(u);
      sc_core::sc_trace(tf, packet.hw_reconfiguration_unit_status[u], unit);
      sc_core::sc_trace(tf, packet.hw_reconfiguration_unit_occupation_rate[u], unit + "_occupation_rate");
    }
  }
  if (nb_sw_zones > 0) {
    for (int u = 0; u < packet.nb_sw_reconfiguration_units; u++) {
      const std::string unit = prefix + ".SW_reconfiguration_unit_" + Utils::itoa(u);
      sc_core::sc_trace(tf, packet.sw_reconfiguration_unit_status[u], unit);
      sc_core::sc_trace(tf, packet.sw_reconfiguration_unit_occupation_rate[u], unit + "_occupation_rate");
    }
  }
  for (int i = 0; i < nb_rz; i++) {
    const std::string zone = prefix + "." + zones[i]->getName();
    const double* rates[] = {packet.rz_occupation_rate, packet.rz_running_rate, packet.rz_mapped_rate,
                             packet.rz_config_rate, packet.rz_blank_rate};
    // rates[r] pairs with ZONE_RATE_SUFFIXES[r], so both lists must keep the same order and
    // length.
    for (std::size_t r = 0; r < std::size(rates); r++) sc_core::sc_trace(tf, rates[r][i], zone + ZONE_RATE_SUFFIXES[r]);
  }
  if (nb_hw_zones > 0) {
    for (const auto& entry : packet.fpga_utilization)
      sc_core::sc_trace(tf, entry.second, prefix + "." + DEVICE_RESOURCE_PREFIX + entry.first + RESOURCE_SUFFIX);
  }
  // A single processor utilization covers all software zones.
  if (nb_sw_zones > 0) sc_core::sc_trace(tf, packet.processor_utilization, prefix + ".FPGA_Processor_utilization");
  for (int i = 0; i < nb_rz; i++) {
    if (zones[i]->get_implementation_type() != Hardware) continue;
    for (const auto& entry : packet.rz_utilization[i])
      sc_core::sc_trace(tf, entry.second, prefix + "." + zone_resource_signal(zones[i]->getName(), entry.first));
  }
  sc_core::sc_trace(tf, packet.scheduler_status, prefix + ".Scheduler");
  if (packet.debug_signals_enabled) sc_core::sc_trace(tf, packet.nb_calls_scheduler, prefix + ".NbCallsScheduler");
  // Each zone state goes under the bare zone name, beside its rate signals, which share that name
  // as a prefix.
  for (int i = 0; i < nb_rz; i++) sc_core::sc_trace(tf, packet.rz_status[i], prefix + "." + zones[i]->getName());
  sc_core::sc_trace(tf, packet.hyperperiod_status, prefix + ".Hyperperiod");
}

// e.g. "top.rz.RZ0" gives "RZ0"; a name that ends in a dot gives an empty leaf.
std::string traced_leaf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::optional<TracedNameFault> check_traced_zone_names(const std::string& zone,
                                                       const std::vector<std::string>& resources) {
  const std::size_t zone_length = traced_leaf(zone).size();
  std::size_t longest_rate = 0;
  for (const char* suffix : ZONE_RATE_SUFFIXES) longest_rate = std::max(longest_rate, std::strlen(suffix));
  // The zone's limit starts at the smaller of what the longest rate suffix leaves for a double and
  // the bigint limit for its state signal: "_occupation_rate" is 16 characters, so min(1964 - 16,
  // 1960) = 1948.
  TracedNameFault zone_fault{false, zone, zone_length,
                             std::min(room_left(MAX_TRACED_REAL_LEAF, longest_rate), MAX_TRACED_WIDE_LEAF), false};
  std::optional<TracedNameFault> resource_fault;
  for (const std::string& resource : resources) {
    // Only the leaf is measured, so a dot inside the resource name cuts the zone and everything
    // before that dot out of the measured part.
    const std::size_t signal_length = traced_leaf(zone_resource_signal(zone, resource)).size();
    // A resource without a dot shares the declaration leaf with the zone's name; one with a dot
    // contributes only its own leaf.
    const bool shared = resource.find('.') == std::string::npos;
    if (shared && resource.size() <= zone_length) {
      // The zone's name is the longer one: it takes what the resource leaves.
      const std::size_t limit = room_left(MAX_TRACED_REAL_LEAF, signal_length - zone_length);
      if (limit < zone_fault.limit) {
        zone_fault.limit = limit;
        zone_fault.shared_with_other_name = true;
      }
    } else if (signal_length > MAX_TRACED_REAL_LEAF && !resource_fault) {
      const std::size_t length = traced_leaf(resource).size();
      // Its limit is what the rest of the leaf leaves: resource "a.X" gives leaf "X_utilization"
      // (13) and length 1, so the limit is 1964 - 12 = 1952.
      resource_fault =
          TracedNameFault{true, resource, length, room_left(MAX_TRACED_REAL_LEAF, signal_length - length), shared};
    }
  }
  // A zone fault is reported ahead of any resource fault.
  if (zone_fault.length > zone_fault.limit) return zone_fault;
  return resource_fault;
}

std::optional<TracedNameFault> check_traced_device_resource_name(const std::string& resource) {
  // e.g. resource "DSP" gives leaf "FPGA_DSP_utilization" (20) and length 3, so the limit is 1964
  // - 17 = 1947.
  const std::size_t signal_length = traced_leaf(DEVICE_RESOURCE_PREFIX + resource + RESOURCE_SUFFIX).size();
  const std::size_t length = traced_leaf(resource).size();
  const std::size_t limit = room_left(MAX_TRACED_REAL_LEAF, signal_length - length);
  if (length <= limit) return std::nullopt;
  return TracedNameFault{true, resource, length, limit, false};
}

sc_dt::sc_bigint<512> join_text(const std::string& word, int zero_bytes, const std::string& name) {
  sc_dt::sc_bigint<512> text = Utils::string_to_ascii(word);
  // Example: word "Run", zero_bytes 1 and name "T1" shift the word left by 8 * (1 + 2) = 24 bits,
  // which leaves one zero byte between it and "T1" in the low bytes.
  const std::size_t shift = 8 * (static_cast<std::size_t>(zero_bytes) + name.size());
  // A shift of 512 bits or more would push the whole word out, so the word is dropped and only the
  // name remains.
  if (shift >= 512)
    text = 0;
  else
    text <<= static_cast<int>(shift);
  text += Utils::string_to_ascii(name);
  return text;
}
