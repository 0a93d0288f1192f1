/*
 * Simulates one task as a SystemC module with Ni input and No output sockets, each backed by a
 * heap buffer of 32-bit words. The constructor spawns a reconfiguration thread, which waits for
 * configuration_updated and starts the current implementation's body. That body drives the task
 * through the User_algorithm_interface services: waiting for its period and its data, spending
 * time with compute, stopping at preemption points and sending its outputs. Each of these steps is
 * reported to the manager. Questions go up on Module_MI_socket with a numeric kind. Answers and
 * operating points come down on Module_MT_socket through b_transport_conf. Events tie the body to
 * the two manager threads and to the per-socket method processes spawned in init. nb_activations,
 * period and offset fix when each activation may start.
 */
#ifndef TARVEL_MODULE_H
#define TARVEL_MODULE_H

// Task module: runs the current implementation's body of one task, reports to
// the reconfiguration manager and moves data to its successors.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <systemc>
#include <tlm>
#include <tlm_utils/multi_passthrough_initiator_socket.h>
#include <tlm_utils/multi_passthrough_target_socket.h>
#include <tlm_utils/peq_with_cb_and_phase.h>
#include <tlm_utils/simple_initiator_socket.h>
#include <tlm_utils/simple_target_socket.h>

#include "algorithm_parameters.h"
#include "memory_manager.h"
#include "module_implementation.h"
#include "connection_config.h"
#include "module_interfaces.h"
#include "module_trace.h"
#include "reconfigurable_zone.h"
#include "rz_config.h"
#include "simulation_controller.h"
#include "socket_index_check.h"
#include "states.h"
#include "task_implementation.h"
#include "trace.h"
#include "utils.h"

// Signature of the thread that swaps bodies; it receives the same module through both of its
// interfaces.
template <int Ni, int No>
using Reconf_thread_function = void (*)(Reconf_thread_interface&, User_algorithm_interface<Ni, No>&);

template <int Ni, int No>
class Module : public sc_core::sc_module,
               public Reconf_thread_interface,
               public User_algorithm_interface<Ni, No>,
               public Manager_interface {
 protected:
  // Arrays are sized at least 1 so that a module with no inputs or no outputs still declares legal
  // arrays. Loops run only to Ni or No.
  static constexpr int NI = Ni > 0 ? Ni : 1;
  static constexpr int NO = No > 0 ? No : 1;

 public:
  SC_HAS_PROCESS(Module);

  // Initiator-side phase handler of the data protocol.
  virtual void peq_callback(tlm::tlm_generic_payload& payload, const tlm::tlm_phase& phase);

  // Data sockets. The target socket receives from predecessors and the initiator socket sends to
  // successors. verify_bindings requires exactly Ni and No bindings.
  tlm_utils::multi_passthrough_target_socket<Module, 32> Module_T_Socket;
  tlm_utils::multi_passthrough_initiator_socket<Module, 32> Module_I_Socket;
  // Manager link. MT receives the manager's downlink in b_transport_conf, and MI carries the
  // questions sent by question_manager_b_transport. Each must be bound once.
  tlm_utils::simple_target_socket<Module, 32> Module_MT_socket;
  tlm_utils::simple_initiator_socket<Module, 32> Module_MI_socket;

 protected:
  // Payloads for uplink questions are taken from this pool and released when the call ends.
  Memory_manager payload_pool;
  tlm_utils::peq_with_cb_and_phase<Module> initiator_peq;
  tlm_utils::peq_with_cb_and_phase<Module> target_peq;
  std::map<tlm::tlm_generic_payload*, unsigned int> target_socket_of_payload;
  std::map<tlm::tlm_generic_payload*, unsigned int> initiator_socket_of_payload;

 public:
  std::vector<ModuleImplementation> implementation_vector;

 protected:
  // Addresses carried with the data, per input and per output.
  unsigned long long address_in[NI];
  unsigned long long address_out[NO];
  // Owned buffers of packet_size_in and packet_size_out words. init allocates them,
  // set_packet_size replaces them and the destructor frees them.
  int* data_in[NI];
  int* data_out[NO];
  int nb_processed_transactions;
  bool transfer_in_progress[NO];
  tlm::tlm_generic_payload* responded_payload[NI];
  tlm::tlm_generic_payload* received_payload[NI];
  tlm::tlm_generic_payload* sent_payload[NO];
  sc_core::sc_event end_of_response_channel[NO];
  sc_core::sc_event configuration_updated_event;
  sc_core::sc_event channel_ready[NO];
  sc_core::sc_event end_computation_event;
  sc_core::sc_event preemption_event;
  sc_core::sc_event configuration_finished_event;
  sc_core::sc_event manager_ack_event;
  sc_core::sc_event shared_channel_ready;
  sc_core::sc_event release_input_channel[NI];
  sc_core::sc_event send_end_req_event[NI];
  sc_core::sc_event start_algorithm_event;
  sc_core::sc_event parameters_updated_event;
  // Operating-point record received on downlink address 1. It is owned by the module: compute
  // consumes it, and replace_algorithm_parameters frees it.
  Algorithm_Parameters* algorithm_parameters;
  sc_core::sc_event target_phase_idle[NI];
  sc_core::sc_event initiator_phase_idle[NO];
  sc_core::sc_time begin_req_time[NO];
  sc_core::sc_time end_req_time[NI];
  sc_core::sc_time begin_resp_time[NI];
  sc_core::sc_time end_resp_time[NO];

 public:
  sc_core::sc_time task_deadline;

 protected:
  // Absolute deadline of the current activation, computed by set_request_time.
  sc_core::sc_time deadline_time;
  int packet_size_in[NI];
  int packet_size_out[NO];

 public:
  std::vector<int> preceding_list;

 protected:
  // following_list holds the distinct destination task ids. following_modules_list keeps one id
  // per output in the order given, duplicates included.
  std::vector<int> following_list;
  std::vector<int> following_modules_list;
  std::vector<std::string> output_connection_names;
  std::vector<std::string> input_connection_names;
  std::string application_name;

 public:
  bool static_task;
  int priority;

 protected:
  std::ofstream* logfile;
  sc_core::sc_trace_file* trace_file;
  trace_packet_t<Ni, No> trace_packet;
  std::map<std::string, ModuleInterface> interfaces;
  // Index into implementation_vector; -1 until an implementation is set.
  int current_implementation_id;
  // Free physical channels per interface type for the current implementation, rebuilt on every
  // set_current_implementation.
  std::map<std::string, int> free_physical_channels;

 public:
  sc_core::sc_time period;
  sc_core::sc_time offset;

 protected:
  // Cleared by end_of_algorithm after the first activation.
  bool first_activation;
  sc_core::sc_event update_user_algorithm_event;
  // Set only when set_current_implementation picks a different implementation, and cleared by
  // end_of_algorithm. kill_user_algorithm returns it by reference, so the body sees a change
  // requested after its last end.
  bool reconfiguration_requested;
  // Outputs waiting for a destination task to be ready, keyed by destination id.
  // release_pending_outputs notifies them and empties the entry.
  std::map<int, std::vector<int>> pending_outputs;
  sc_core::sc_buffer<bool> data_received_buffer[NI];
  sc_core::sc_event data_received_update[NI];
  bool data_available[NI];
  sc_core::sc_buffer<bool> data_sent_buffer[NO];
  sc_core::sc_event data_sent_update[NO];
  bool data_sent[NO];
  bool nothing_sent_yet[NO];
  bool end_of_activation_signalled;
  int nb_pending_sends;
  // Completed activations, starting at 0. It drives period start times and deadlines.
  int nb_activations;
  std::string algorithm_execution_mode;
  // Set by send_start_algorithm_event and cleared by end_of_algorithm. It lets a body skip the
  // start waits for a start that was signalled before it began waiting.
  bool algorithm_started;
  // The request last answered on each input, copied for the trace: the payload
  // itself goes back to its sender's pool once the response has ended.
  tlm::tlm_generic_payload responded_copy[NI];
  int responded_copy_word[NI];

 public:
  // Takes the body-swapping thread to run. logfile is kept by address, so the stream must outlive
  // the module.
  Module(sc_core::sc_module_name name, Reconf_thread_function<Ni, No> reconf_thread, std::ofstream& logfile,
         sc_core::sc_trace_file* trace_file, std::string application_name);
  virtual ~Module();

  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  void init();

  // Elaboration API.
  void set_packet_size(std::string connection, int words);
  void set_begin_req_time(std::string connection, sc_core::sc_time t);
  void set_end_req_time(std::string connection, sc_core::sc_time t);
  void set_begin_resp_time(std::string connection, sc_core::sc_time t);
  void set_end_resp_time(std::string connection, sc_core::sc_time t);
  void add_timing_info(tlm::tlm_phase_enum phase, std::string connection, sc_core::sc_time t);
  void set_following_modules_list(std::vector<int>& destinations);
  void add_following_module_connection_name(std::string name);
  void add_preceding_module_connection_name(std::string name);
  void add_interface(ModuleInterface interface);
  void verify_bindings();
  void before_end_of_elaboration() override;
  void info();
  void activate_trace();
  void display_physical_channels_map();

  // Names.
  const char* get_name() const override;
  std::string getName() const override;
  std::string get_top_application_name() const override;
  std::ofstream& get_logfile() override;

  // Manager_interface.
  sc_core::sc_time get_deadline_time() const override;
  sc_core::sc_time get_task_deadline() const override;
  sc_core::sc_time get_task_period() const override;
  sc_core::sc_time get_task_offset() const override;
  int get_task_priority() const override;
  bool has_implementation(TaskImplementation& implementation) const override;
  bool fits(RZ* zone) override;
  sc_core::sc_time get_new_period_start_time() const override;
  void set_task_priority(int priority) override;
  ModuleImplementation get_current_implementation() override;
  bool has_current_implementation() override;
  std::vector<int> getFollowingList() const override;
  std::vector<int> getPrecedingList() const override;
  std::vector<ModuleImplementation> get_implementation_vector() const override;
  void set_current_implementation(std::string implementation_name) override;
  std::string get_current_implementation_fullname() override;
  bool is_static() const override;
  void set_request_time() override;
  int get_nb_processed_transactions() const override;
  void updateLists(int first_task_id) override;
  void update_algorithm_execution_mode(std::string mode) override;
  bool use_context_switch_mode(std::string implementation_name) override;
  void send_start_algorithm_event() override;
  int get_nb_transient_channels() override;

  // Reconf_thread_interface.
  const sc_core::sc_event& configuration_updated() const override;
  void finish_configuration() override;
  int get_current_implementation_id() override;
  std::vector<ModuleImplementation> get_implementation_vector() override;

  // Execution services of User_algorithm_interface.
  sc_core::sc_time get_WCET() const override;
  sc_core::sc_time get_BCET() const override;
  int get_nb_preemption_points() override;
  void end_of_algorithm() override;
  void preemption_point() override;
  void b_execution_requested() override;
  void compute(sc_core::sc_time duration) override;
  void set_algorithm_running() override;
  void set_algorithm_idle() override;
  void set_algorithm_waiting() override;
  const sc_core::sc_event& update_user_algorithm() const override;
  void wait_for_update_user_algorithm() override;
  bool& kill_user_algorithm() override;
  std::string get_algorithm_execution_mode() override;
  bool is_algorithm_execution_mode(std::string mode) override;
  void wait_until_next_period() override;

  // Data services of User_algorithm_interface (defined in module_data_transfer.h).
  int* get_data_in_ptr(int i) override;
  int* get_data_in_ptr(std::string connection) override;
  int* get_data_out_ptr(int o) override;
  int* get_data_out_ptr(std::string connection) override;
  unsigned long long get_address_in(int i) const override;
  unsigned long long get_address_in(std::string connection) const override;
  void set_address_out(int o, unsigned long long address) override;
  void set_address_out(std::string connection, unsigned long long address) override;
  int get_data_in_length(int i) const override;
  int get_data_in_length(std::string connection) const override;
  int get_data_out_length(int o) const override;
  int get_data_out_length(std::string connection) const override;
  int get_input_socket_id(std::string connection) const override;
  int get_output_socket_id(std::string connection) const override;
  void b_data_received(std::string connection) override;
  void b_data_received(int i) override;
  void b_all_data_received() override;
  bool nb_data_received(std::string connection) override;
  bool nb_data_received(int i) override;
  bool nb_all_data_received() override;
  void nb_send_data(std::string connection) override;
  void nb_send_data(int o) override;
  void nb_send_all_data() override;
  void b_send_data(std::string connection) override;
  void b_send_data(int o) override;
  void b_send_all_data() override;
  void b_data_sent(int o) override;
  void b_data_sent(std::string connection) override;
  void b_all_data_sent() override;
  bool nb_data_sent(int o) override;
  bool nb_data_sent(std::string connection) override;
  bool nb_all_data_sent() override;
  void start_new_transaction_sequence(int o) override;
  void start_new_transaction_sequence(std::string connection) override;
  void start_new_transaction_sequence() override;
  bool is_channel_transient(std::string connection) override;
  bool is_channel_transient(int i) override;
  void release_input_socket(int i) override;
  void release_input_socket(std::string connection) override;
  void release_all_input_sockets() override;

  // Manager link.
  void question_manager_b_transport(int kind, int value);
  void b_transport_conf(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay);
  void question_manager_task_end_computation_thread();
  void question_manager_task_preemption_thread();
  void trace_update_algorithm_execution_mode();

  // Data transfer protocol and channel accounting (defined in module_data_transfer.h).
  tlm::tlm_sync_enum nb_transport_fw(int id, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase,
                                     sc_core::sc_time& delay);
  tlm::tlm_sync_enum nb_transport_bw(int id, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase,
                                     sc_core::sc_time& delay);
  void peq_targ_callback(tlm::tlm_generic_payload& payload, const tlm::tlm_phase& phase);
  void dynamic_transfer_process_method(int o);
  void initiator_process(int o);
  void send_end_req_method(int i);
  void send_response(int i, tlm::tlm_generic_payload& payload);
  void send_error_response(int i, tlm::tlm_generic_payload& payload);
  void release_physical_channels_method(int i);
  void update_socket_data_sent_buffer(int o);
  void update_socket_data_received_buffer(int i);
  void set_initiator_phase(int o, tlm::tlm_phase& phase);
  void set_target_phase(int i, tlm::tlm_phase& phase);
  void set_initiator_phase_idle(int o);
  void set_target_phase_idle(int i);
  bool is_physical_channel_available(std::string connection);
  void acquire_physical_channel(std::string connection);
  void release_physical_channel(std::string connection);
  bool are_priority_channels_respected(std::string type);
  void remove_priority_channels_from_physical_channel_map();
  std::string get_input_connection_name(int i);
  std::string get_output_connection_name(int o);

  // Trace record.
  void update_trace_packet();
  void update_target_packet(int id, tlm::tlm_phase phase);
  void update_initiator_packet(int id, tlm::tlm_generic_payload* payload);
  void update_initiator_packet(int id, tlm::tlm_generic_payload* payload, tlm::tlm_phase phase);
  void init_packet();

 protected:
  // Lets the outputs queued for a destination start their transfers.
  void release_pending_outputs(int destination);
  // A verbose log line, written as given.
  void log_verbose(const std::string& text);
  std::string time_text() const;
  // Replaces the held operating-point record, freeing the previous one.
  void replace_algorithm_parameters(Algorithm_Parameters* parameters);
  // Rebuilds the free physical channels for the current implementation.
  void rebuild_free_physical_channels();
};

// ---------------------------------------------------------------------------
// Construction and elaboration

template <int Ni, int No>
Module<Ni, No>::Module(sc_core::sc_module_name name, Reconf_thread_function<Ni, No> reconf_thread,
                       std::ofstream& logfile, sc_core::sc_trace_file* trace_file, std::string application_name)
    : sc_core::sc_module(name),
      Module_T_Socket("Module_T_Socket"),
      Module_I_Socket("Module_I_Socket"),
      Module_MT_socket("Module_MT_socket"),
      Module_MI_socket("Module_MI_socket"),
      initiator_peq(this, &Module::peq_callback),
      target_peq(this, &Module::peq_targ_callback),
      address_in(),
      address_out(),
      data_in(),
      data_out(),
      algorithm_parameters(nullptr),
      application_name(application_name),
      logfile(&logfile),
      trace_file(trace_file) {
  // init runs before the reconfiguration thread is spawned, so buffers, events and method
  // processes exist when it first runs.
  init();
  // The thread sees this module through both interfaces and runs under
  // Simulation_controller::runBody.
  sc_core::sc_spawn([this, reconf_thread] {
    Simulation_controller::runBody([this, reconf_thread] {
      Reconf_thread_interface& thread_interface = *this;
      User_algorithm_interface<Ni, No>& algorithm_interface = *this;
      reconf_thread(thread_interface, algorithm_interface);
    });
  });
}

// Frees exactly what init and set_packet_size allocated, plus any operating-point record still
// held.
template <int Ni, int No>
Module<Ni, No>::~Module() {
  for (int i = 0; i < Ni; i++) delete[] data_in[i];
  for (int o = 0; o < No; o++) delete[] data_out[o];
  delete algorithm_parameters;
}

// Sets every per-socket default and spawns the manager threads and the per-socket method
// processes. It is called once, from the constructor.
template <int Ni, int No>
void Module<Ni, No>::init() {
  for (int i = 0; i < Ni; i++) {
    received_payload[i] = nullptr;
    responded_payload[i] = nullptr;
    data_received_buffer[i].write(false);
    data_available[i] = false;
    end_req_time[i] = sc_core::SC_ZERO_TIME;
    begin_resp_time[i] = sc_core::SC_ZERO_TIME;
    // Each socket starts with a zeroed buffer of 16 words until set_packet_size replaces it.
    packet_size_in[i] = 16;
    data_in[i] = new int[16]();
  }
  for (int o = 0; o < No; o++) {
    sent_payload[o] = nullptr;
    transfer_in_progress[o] = false;
    data_sent_buffer[o].write(false);
    data_sent[o] = false;
    nothing_sent_yet[o] = true;
    begin_req_time[o] = sc_core::SC_ZERO_TIME;
    end_resp_time[o] = sc_core::SC_ZERO_TIME;
    packet_size_out[o] = 16;
    data_out[o] = new int[16]();
  }
  algorithm_started = false;
  nb_processed_transactions = 0;
  priority = 1;
  period = sc_core::SC_ZERO_TIME;
  offset = sc_core::SC_ZERO_TIME;
  first_activation = true;
  reconfiguration_requested = false;
  current_implementation_id = -1;
  end_of_activation_signalled = false;
  nb_pending_sends = 0;
  static_task = false;
  nb_activations = 0;
  algorithm_execution_mode = "Default";
  task_deadline = sc_core::SC_ZERO_TIME;
  deadline_time = sc_core::SC_ZERO_TIME;

  // Downlink requests from the manager arrive in b_transport_conf.
  Module_MT_socket.register_b_transport(this, &Module::b_transport_conf);

  init_packet();

  // The end and preemption reports run in their own threads, so the body only notifies an event
  // and does not block in the uplink itself.
  sc_core::sc_spawn(sc_bind(&Module::question_manager_task_end_computation_thread, this),
                    "question_manager_task_end_computation_thread");
  sc_core::sc_spawn(sc_bind(&Module::question_manager_task_preemption_thread, this),
                    "question_manager_task_preemption_thread");

  // Spawns one method process per socket index. Each process is sensitive only to the given event
  // and named prefix + index.
  auto spawn_method = [this](void (Module::*method)(int), int index, sc_core::sc_event& event,
                             const std::string& prefix) {
    sc_core::sc_spawn_options options;
    options.spawn_method();
    // The process must not run at time zero; it runs only when its event fires.
    options.dont_initialize();
    options.set_sensitivity(&event);
    sc_core::sc_spawn(sc_bind(method, this, index), (prefix + Utils::itoa(index)).c_str(), &options);
  };
  // One process each per input or output, woken by that socket's event.
  for (int i = 0; i < Ni; i++)
    spawn_method(&Module::release_physical_channels_method, i, release_input_channel[i],
                 "decrement_nb_physical_channels_method_");
  for (int o = 0; o < No; o++)
    spawn_method(&Module::dynamic_transfer_process_method, o, channel_ready[o], "Dynamic_process_");
  for (int i = 0; i < Ni; i++)
    spawn_method(&Module::set_target_phase_idle, i, target_phase_idle[i], "set_target_phase_idle_process_");
  for (int o = 0; o < No; o++)
    spawn_method(&Module::set_initiator_phase_idle, o, initiator_phase_idle[o], "set_initiator_phase_idle_process_");
  for (int i = 0; i < Ni; i++)
    spawn_method(&Module::send_end_req_method, i, send_end_req_event[i], "send_end_req_process_");
  for (int i = 0; i < Ni; i++)
    spawn_method(&Module::update_socket_data_received_buffer, i, data_received_update[i],
                 "update_data_received_buffer_process_");
  for (int o = 0; o < No; o++)
    spawn_method(&Module::update_socket_data_sent_buffer, o, data_sent_update[o], "update_data_sent_buffer_process_");
}

template <int Ni, int No>
void Module<Ni, No>::set_packet_size(std::string connection, int words) {
  // Input names are searched first. A name on both sides resizes only the input buffer.
  int index = connection_position(input_connection_names, connection);
  if (index >= 0) {
    require_configured_socket(index, Ni, Socket_side::Input, connection, name(), "set_packet_size");
    replace_packet_buffer(data_in[index], packet_size_in[index], words, name());
    return;
  }
  index = connection_position(output_connection_names, connection);
  if (index >= 0) {
    // A listed name whose position is past the socket count stops the program before any buffer
    // changes.
    require_configured_socket(index, No, Socket_side::Output, connection, name(), "set_packet_size");
    replace_packet_buffer(data_out[index], packet_size_out[index], words, name());
    return;
  }
  // An unknown name is reported and no buffer changes.
  report_unknown_connection(name(), connection);
}

template <int Ni, int No>
void Module<Ni, No>::set_begin_req_time(std::string connection, sc_core::sc_time t) {
  add_timing_info(tlm::BEGIN_REQ, connection, t);
}

template <int Ni, int No>
void Module<Ni, No>::set_end_req_time(std::string connection, sc_core::sc_time t) {
  add_timing_info(tlm::END_REQ, connection, t);
}

template <int Ni, int No>
void Module<Ni, No>::set_begin_resp_time(std::string connection, sc_core::sc_time t) {
  add_timing_info(tlm::BEGIN_RESP, connection, t);
}

template <int Ni, int No>
void Module<Ni, No>::set_end_resp_time(std::string connection, sc_core::sc_time t) {
  add_timing_info(tlm::END_RESP, connection, t);
}

template <int Ni, int No>
void Module<Ni, No>::add_timing_info(tlm::tlm_phase_enum phase, std::string connection, sc_core::sc_time t) {
  // Request-start and response-end delays belong to outputs, the other two to
  // inputs: the name is resolved on that side only.
  sc_core::sc_time* delays;
  int index;
  switch (phase) {
    case tlm::BEGIN_REQ:
    case tlm::END_RESP:
      index = find_configured_connection(output_connection_names, No, Socket_side::Output, connection, name(),
                                         "add_timing_info");
      delays = phase == tlm::BEGIN_REQ ? begin_req_time : end_resp_time;
      break;
    case tlm::END_REQ:
    case tlm::BEGIN_RESP:
      index = find_configured_connection(input_connection_names, Ni, Socket_side::Input, connection, name(),
                                         "add_timing_info");
      delays = phase == tlm::END_REQ ? end_req_time : begin_resp_time;
      break;
    default:
      std::cerr << "ERROR: Phase not recognized!" << std::endl;
      return;
  }
  // An unknown name gives -1 and nothing is stored.
  if (index >= 0) delays[index] = t;
}

template <int Ni, int No>
void Module<Ni, No>::set_following_modules_list(std::vector<int>& destinations) {
  // For example, destinations {3, 5, 3} keep {3, 5, 3} per output and give the distinct list {3,
  // 5}.
  following_modules_list = destinations;
  following_list.clear();
  for (int d : destinations) {
    bool seen = false;
    for (int f : following_list) seen = seen || f == d;
    if (!seen) following_list.push_back(d);
  }
}

// The k-th name added becomes output socket k, since lookups use the list position as the socket
// index.
template <int Ni, int No>
void Module<Ni, No>::add_following_module_connection_name(std::string name) {
  output_connection_names.push_back(name);
}

// The k-th name added becomes input socket k.
template <int Ni, int No>
void Module<Ni, No>::add_preceding_module_connection_name(std::string name) {
  input_connection_names.push_back(name);
}

template <int Ni, int No>
void Module<Ni, No>::add_interface(ModuleInterface interface) {
  // map::insert keeps the first interface when a name is added twice.
  interfaces.insert(std::make_pair(interface.get_name(), interface));
}

// Registering a multi-socket callback creates a binder, which size() then
// counts: done after the bindings, an unbound socket still reads as unbound.
template <int Ni, int No>
void Module<Ni, No>::before_end_of_elaboration() {
  Module_I_Socket.register_nb_transport_bw(this, &Module::nb_transport_bw);
  Module_T_Socket.register_nb_transport_fw(this, &Module::nb_transport_fw);
}

template <int Ni, int No>
void Module<Ni, No>::verify_bindings() {
  // Any mismatch ends the process with -1.
  if (Module_T_Socket.size() != Ni || Module_I_Socket.size() != No || Module_MT_socket.size() != 1 ||
      Module_MI_socket.size() != 1) {
    std::cerr << "ERROR: Incorrect bindings for module " << name() << "! Exiting..." << std::endl;
    Simulation_controller::exitProcess(-1);
  }
}

template <int Ni, int No>
void Module<Ni, No>::info() {
  if (!generate_logfile()) return;
  std::ostream& log = *logfile;
  log << std::endl;
  log << "Module " << name() << (static_task ? " (static)" : "") << ":" << std::endl;
  for (int o = 0; o < No; o++) {
    std::string connection = o < (int)output_connection_names.size() ? output_connection_names[o] : "";
    log << "Output socket " << o << " (Connection " << connection << "):" << std::endl;
    // operator[] adds a default entry for a name not yet in interfaces, including the empty name.
    // The map that rebuild_free_physical_channels walks can therefore grow here.
    if (interfaces[connection].is_priority_channel()) log << "  Priority channel" << std::endl;
    log << "  Packet size: " << packet_size_out[o] << std::endl;
    log << "  BEGIN_REQ time: " << begin_req_time[o] << std::endl;
    log << "  END_RESP time: " << end_resp_time[o] << std::endl;
  }
  for (int i = 0; i < Ni; i++) {
    std::string connection = i < (int)input_connection_names.size() ? input_connection_names[i] : "";
    log << "Input socket " << i << " (Connection " << connection << "):" << std::endl;
    if (interfaces[connection].is_priority_channel()) log << "  Priority channel" << std::endl;
    log << "  Packet size: " << packet_size_in[i] << std::endl;
    log << "  END_REQ time: " << end_req_time[i] << std::endl;
    log << "  BEGIN_RESP time: " << begin_resp_time[i] << std::endl;
  }
  log << "Deadline time: " << task_deadline << std::endl;
  log << "Following list: ";
  for (int f : following_list) log << f << " ";
  log << std::endl;
  log << "Preceding list: ";
  for (int p : preceding_list) log << p << " ";
  log << std::endl;
  log << "Algorithm implementations:" << std::endl;
  for (const ModuleImplementation& implementation : implementation_vector) implementation.info(log);
}

template <int Ni, int No>
void Module<Ni, No>::display_physical_channels_map() {
  if (!generate_logfile()) return;
  *logfile << "Physical channel map state" << std::endl;
  for (const auto& entry : free_physical_channels)
    *logfile << entry.first << ": " << entry.second << " channel(s) free" << std::endl;
}

// Turns task ids local to the application into global ones by adding first_task_id, leaving -1
// entries as they are. For example, 10 turns {0, 2, -1} into {10, 12, -1}. A second call would
// shift the ids again.
template <int Ni, int No>
void Module<Ni, No>::updateLists(int first_task_id) {
  for (std::vector<int>* list : {&following_list, &following_modules_list, &preceding_list})
    for (int& id : *list)
      if (id != -1) id += first_task_id;
}

// ---------------------------------------------------------------------------
// Names and simple queries

template <int Ni, int No>
const char* Module<Ni, No>::get_name() const {
  return name();
}

template <int Ni, int No>
std::string Module<Ni, No>::getName() const {
  return name();
}

template <int Ni, int No>
std::string Module<Ni, No>::get_top_application_name() const {
  // Only the first slash counts: "a/b/c" gives "b/c", and a name without a slash is returned
  // whole.
  std::size_t slash = application_name.find('/');
  if (slash == std::string::npos) return application_name;
  return application_name.substr(slash + 1);
}

template <int Ni, int No>
std::ofstream& Module<Ni, No>::get_logfile() {
  return *logfile;
}

template <int Ni, int No>
sc_core::sc_time Module<Ni, No>::get_deadline_time() const {
  return deadline_time;
}

template <int Ni, int No>
sc_core::sc_time Module<Ni, No>::get_task_deadline() const {
  return task_deadline;
}

template <int Ni, int No>
sc_core::sc_time Module<Ni, No>::get_task_period() const {
  return period;
}

template <int Ni, int No>
sc_core::sc_time Module<Ni, No>::get_task_offset() const {
  return offset;
}

template <int Ni, int No>
int Module<Ni, No>::get_task_priority() const {
  return priority;
}

template <int Ni, int No>
void Module<Ni, No>::set_task_priority(int priority) {
  this->priority = priority;
}

template <int Ni, int No>
std::vector<int> Module<Ni, No>::getFollowingList() const {
  return following_list;
}

template <int Ni, int No>
std::vector<int> Module<Ni, No>::getPrecedingList() const {
  return preceding_list;
}

template <int Ni, int No>
bool Module<Ni, No>::is_static() const {
  return static_task;
}

template <int Ni, int No>
int Module<Ni, No>::get_nb_processed_transactions() const {
  return nb_processed_transactions;
}

// Counts the inputs that is_channel_transient reports as transient.
template <int Ni, int No>
int Module<Ni, No>::get_nb_transient_channels() {
  int count = 0;
  for (int i = 0; i < Ni; i++)
    if (this->is_channel_transient(i)) count++;
  return count;
}

// ---------------------------------------------------------------------------
// Timing

template <int Ni, int No>
void Module<Ni, No>::set_request_time() {
  // Without a period, the deadline is taken from the current time. With a period, it is taken from
  // the nominal start period × nb_activations. For example, a period of 10 ms, 3 activations, an
  // offset of 2 ms and a deadline of 5 ms give 30 + 2 + 5 = 37 ms.
  if (period == sc_core::SC_ZERO_TIME) {
    deadline_time = offset + task_deadline + sc_core::sc_time_stamp();
  } else {
    // The product is computed in double and rounded to the nearest time unit.
    auto start = static_cast<sc_dt::uint64>(static_cast<double>(period.value()) * nb_activations + 0.5);
    deadline_time = offset + task_deadline + sc_core::sc_time::from_value(start);
  }
}

// Gives the next start time, or zero when that start is not in the future. For example, with a
// period of 10 ms and 2 activations, the result is 20 ms at 15 ms and zero at 25 ms. A zero period
// always gives zero after the first activation.
template <int Ni, int No>
sc_core::sc_time Module<Ni, No>::get_new_period_start_time() const {
  sc_core::sc_time now = sc_core::sc_time_stamp();
  // Before the first activation, the start is the offset.
  if (nb_activations == 0) return offset > now ? offset : sc_core::SC_ZERO_TIME;
  auto next = sc_core::sc_time::from_value(
      static_cast<sc_dt::uint64>(static_cast<double>(period.value()) * nb_activations + 0.5));
  return now < next ? next : sc_core::SC_ZERO_TIME;
}

// The first activation waits until the offset. Each later one waits until period × nb_activations,
// which does not add the offset. Without a period, later activations start at once.
template <int Ni, int No>
void Module<Ni, No>::wait_until_next_period() {
  sc_core::sc_time now = sc_core::sc_time_stamp();
  if (nb_activations == 0) {
    // A zero offset means the first activation starts immediately.
    if (offset == sc_core::SC_ZERO_TIME) return;
    sc_core::sc_time d = offset > now ? offset - now : sc_core::SC_ZERO_TIME;
    log_verbose(time_text() + ": " + name() + ": Time to wait before offset is verified: " + d.to_string());
    if (d != sc_core::SC_ZERO_TIME) sc_core::wait(d);
    return;
  }
  // Aperiodic tasks do not wait between activations.
  if (period == sc_core::SC_ZERO_TIME) return;
  auto next = sc_core::sc_time::from_value(
      static_cast<sc_dt::uint64>(static_cast<double>(period.value()) * nb_activations + 0.5));
  sc_core::sc_time d = next > now ? next - now : sc_core::SC_ZERO_TIME;
  log_verbose(time_text() + ": " + name() + ": Time to wait before beginning of next period: " + d.to_string());
  if (d != sc_core::SC_ZERO_TIME) sc_core::wait(d);
}

// ---------------------------------------------------------------------------
// Execution

template <int Ni, int No>
void Module<Ni, No>::b_execution_requested() {
  // Static tasks never wait for a start. algorithm_started covers a start that was signalled
  // before this call.
  if (static_task || algorithm_started) return;
  sc_core::wait(start_algorithm_event);
}

// Blocks the body until the manager acknowledges. The acknowledgement comes from an uplink answer
// of 0 or from a downlink kind-0 message.
template <int Ni, int No>
void Module<Ni, No>::preemption_point() {
  if (static_task) return;
  // Immediate notification wakes the preemption thread, which is already waiting and sends kind 0
  // to the manager.
  preemption_event.notify();
  sc_core::wait(manager_ack_event);
}

// Wakes the end thread, which reports kind 1 to the manager, then closes the activation's
// bookkeeping.
template <int Ni, int No>
void Module<Ni, No>::end_of_algorithm() {
  log_verbose(time_text() + ": Module " + name() + ": User process finished");
  end_computation_event.notify();
  nb_processed_transactions++;
  first_activation = false;
  // Clearing the request here means that kill_user_algorithm later sees only a change requested
  // after this end.
  reconfiguration_requested = false;
  end_of_activation_signalled = true;
  nb_activations++;
  algorithm_started = false;
}

// Kind 3 reports the body's state to the manager.
template <int Ni, int No>
void Module<Ni, No>::set_algorithm_running() {
  question_manager_b_transport(3, RUNNING);
}

template <int Ni, int No>
void Module<Ni, No>::set_algorithm_idle() {
  question_manager_b_transport(3, IDLE);
}

template <int Ni, int No>
void Module<Ni, No>::set_algorithm_waiting() {
  question_manager_b_transport(3, WAITING);
}

template <int Ni, int No>
const sc_core::sc_event& Module<Ni, No>::update_user_algorithm() const {
  return update_user_algorithm_event;
}

template <int Ni, int No>
void Module<Ni, No>::wait_for_update_user_algorithm() {
  // A start signalled since end_of_algorithm was notified before this wait
  // began; waiting for it again would hang the body.
  if (static_task || algorithm_started) return;
  sc_core::wait(update_user_algorithm_event);
}

template <int Ni, int No>
bool& Module<Ni, No>::kill_user_algorithm() {
  return reconfiguration_requested;
}

template <int Ni, int No>
std::string Module<Ni, No>::get_algorithm_execution_mode() {
  return algorithm_execution_mode;
}

template <int Ni, int No>
bool Module<Ni, No>::is_algorithm_execution_mode(std::string mode) {
  return algorithm_execution_mode == mode;
}

template <int Ni, int No>
void Module<Ni, No>::update_algorithm_execution_mode(std::string mode) {
  algorithm_execution_mode = mode;
  trace_update_algorithm_execution_mode();
}

template <int Ni, int No>
void Module<Ni, No>::trace_update_algorithm_execution_mode() {
  trace_packet.execution_mode = Utils::string_to_ascii(algorithm_execution_mode);
}

template <int Ni, int No>
void Module<Ni, No>::replace_algorithm_parameters(Algorithm_Parameters* parameters) {
  // Handing back the held pointer must not free it.
  if (algorithm_parameters != parameters) delete algorithm_parameters;
  algorithm_parameters = parameters;
}

// Spends t of nominal work, rescaled each time the manager sends a new operating point. Remaining
// time is divided by the old coefficient to recover the nominal work left, then multiplied by the
// new one. For example, with t = 10 ms and a first coefficient of 2, 20 ms remain. If a
// coefficient of 1 arrives after 5 ms, (20 − 5) / 2 = 7.5 ms of nominal work remain, which now
// take 7.5 ms.
template <int Ni, int No>
void Module<Ni, No>::compute(sc_core::sc_time t) {
  // A zero duration only yields one delta cycle.
  if (t == sc_core::SC_ZERO_TIME) {
    sc_core::wait(sc_core::SC_ZERO_TIME);
    return;
  }
  // Static tasks spend no time here.
  if (static_task) return;

  // A stale record is dropped before kind 4 asks the manager for scheduling and an operating
  // point.
  replace_algorithm_parameters(nullptr);
  question_manager_b_transport(4, 0);
  sc_dt::uint64 start = sc_core::sc_time_stamp().value();
  sc_dt::uint64 remaining = 0;
  bool first = true;
  float previous_coeff = 1.0f;

  while (true) {
    // Resumes on whichever comes first, the end of the remaining time or new parameters. On the
    // first pass the time is zero, so this waits only a delta cycle unless parameters arrive.
    sc_core::wait(sc_core::sc_time::from_value(remaining), parameters_updated_event);
    // No record means no answer came on the first pass, or the remaining time ran out on a later
    // pass.
    if (algorithm_parameters == nullptr) {
      if (first) {
        log_verbose(time_text() + " WARNING: No DVFS used !");
        sc_core::wait(t);
      }
      return;
    }

    // The coefficient stays 1 when the zone, its properties, the domain or the domain's point is
    // missing.
    float coeff = 1.0f;
    RZ* zone = algorithm_parameters->zone;
    RZ_config* properties = algorithm_parameters->properties;
    if (zone != nullptr && properties != nullptr && properties->domain != nullptr &&
        properties->domain->current_point != nullptr) {
      float f_dom = properties->domain->current_point->frequency;
      Config_fct_point* zone_point = zone->getConfigFctPoint();
      float f_rz = zone_point != nullptr ? zone_point->frequency : 0.0f;
      // A zero frequency on either side would divide by zero or stop time.
      if (f_dom == 0.0f || f_rz == 0.0f) {
        log_verbose(time_text() + "Warning: Frequency of " + zone->getName() + " is 0 MHz.");
        coeff = 1.0f;
      } else {
        coeff = f_dom / f_rz;
        std::ostringstream text;
        text << time_text() << " Acc Coeff : " << coeff;
        log_verbose(text.str());
      }
    }

    // Times are handled as raw time units.
    sc_dt::uint64 now = sc_core::sc_time_stamp().value();
    sc_dt::uint64 nominal;
    if (first) {
      nominal = t.value();
    } else {
      // Time left of the previous stretch, clamped at zero.
      sc_dt::uint64 left = start + remaining > now ? start + remaining - now : 0;
      nominal = static_cast<sc_dt::uint64>(static_cast<double>(left) / static_cast<double>(previous_coeff) + 0.5);
    }
    // The new duration is the nominal work scaled by the current coefficient, rounded to the
    // nearest unit.
    remaining = static_cast<sc_dt::uint64>(static_cast<double>(nominal) * static_cast<double>(coeff) + 0.5);
    start = now;
    replace_algorithm_parameters(nullptr);
    first = false;
    previous_coeff = coeff;
    // Nothing left to spend ends the computation.
    if (remaining == 0) return;
  }
}

// ---------------------------------------------------------------------------
// Manager link

template <int Ni, int No>
void Module<Ni, No>::question_manager_b_transport(int kind, int value) {
  // Log names for kinds 0 to 4, used only when the kind is in range.
  static const char* const texts[] = {"preemption point", "end computation", "check socket", "algo update",
                                      "scheduling/algo update"};
  if (kind >= 0 && kind <= 4)
    log_verbose(time_text() + ": " + name() + " sending a request to the manager using the uplink (" +
                texts[kind] + ")");
  else
    log_verbose(time_text() + ": " + name() + " cannot recognize address for manager b_transport (" +
                Utils::itoa(kind) + ")");

  // The payload is acquired here and released by Release's destructor on every exit path.
  tlm::tlm_generic_payload* payload = payload_pool.allocate();
  payload->acquire();
  // Given back however this call ends, also when the error report throws.
  struct Release {
    tlm::tlm_generic_payload* payload;
    ~Release() { payload->release(); }
  } release{payload};
  int data = value;
  // The address carries the kind and the data carries the 4-byte value. The manager writes its
  // answer into the same word.
  prepare_payload(*payload, tlm::TLM_READ_COMMAND, static_cast<sc_dt::uint64>(static_cast<long long>(kind)),
                  reinterpret_cast<unsigned char*>(&data), 4);
  sc_core::sc_time delay = sc_core::SC_ZERO_TIME;

  // Blocks until the manager answers.
  Module_MI_socket->b_transport(*payload, delay);

  if (payload->get_response_status() != tlm::TLM_OK_RESPONSE)
    SC_REPORT_ERROR("TLM-2", "Response error from manager b_transport");

  // An answer of 1 to a socket check means the destination task given as value is ready, so its
  // queued outputs may start.
  if (data == 1 && kind == 2) release_pending_outputs(value);
  // An answer of 0 to any kind wakes a body waiting in preemption_point.
  if (data == 0) manager_ack_event.notify();
}

template <int Ni, int No>
void Module<Ni, No>::release_pending_outputs(int destination) {
  // operator[] creates an empty entry for a destination never queued, so the call is harmless.
  std::vector<int>& outputs = pending_outputs[destination];
  for (int o : outputs) {
    log_verbose(time_text() + ": " + name() + ": Channel " + Utils::itoa(o) + " ready");
    // An index outside 0..No−1 is logged but not notified.
    if (o >= 0 && o < No) channel_ready[o].notify();
  }
  outputs.clear();
}

template <int Ni, int No>
void Module<Ni, No>::b_transport_conf(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
  (void)delay;
  // Downlink address 0 carries a readiness or acknowledgement word, and address 1 carries a new
  // operating point. Other addresses are refused.
  switch (payload.get_address()) {
    case 0: {
      // The low 16 bits hold the kind and the high bits hold a task id. For example, a word with
      // kind 1 and id 5 releases the outputs queued for task 5.
      int word = *reinterpret_cast<int*>(payload.get_data_ptr());
      int kind = word & 0xFFFF;
      int id = word >> 16;
      log_verbose(time_text() + ": " + name() + ": Module " + Utils::itoa(id) + " ready");
      if (kind == 1)
        release_pending_outputs(id);
      else if (kind == 0)
        manager_ack_event.notify();
      payload.set_response_status(tlm::TLM_OK_RESPONSE);
      break;
    }
    case 1: {
      // The data pointer itself is the record. Ownership passes to the module, which frees it on
      // the next replacement or in the destructor.
      Algorithm_Parameters* parameters = reinterpret_cast<Algorithm_Parameters*>(payload.get_data_ptr());
      if (parameters != nullptr && parameters->zone != nullptr && parameters->zone->getConfigFctPoint() != nullptr)
        log_verbose(time_text() + ": " + name() + ": updated parameters of RZ : " + parameters->zone->getName() +
                    ", pt = " + parameters->zone->getConfigFctPoint()->toString());
      // compute wakes on the event and reads the new record.
      replace_algorithm_parameters(parameters);
      parameters_updated_event.notify();
      payload.set_response_status(tlm::TLM_OK_RESPONSE);
      break;
    }
    default:
      // Nothing is sent on other addresses: tell the sender rather than pretend.
      payload.set_response_status(tlm::TLM_ADDRESS_ERROR_RESPONSE);
      break;
  }
}

// The manager's handling of an end or a preemption runs in these threads.
template <int Ni, int No>
void Module<Ni, No>::question_manager_task_end_computation_thread() {
  // Runs until simulation ends, sending one kind-1 report per end of activation.
  Simulation_controller::runBody([this] {
    while (true) {
      sc_core::wait(end_computation_event);
      question_manager_b_transport(1, 0);
    }
  });
}

template <int Ni, int No>
void Module<Ni, No>::question_manager_task_preemption_thread() {
  Simulation_controller::runBody([this] {
    while (true) {
      sc_core::wait(preemption_event);
      question_manager_b_transport(0, 0);
    }
  });
}

// ---------------------------------------------------------------------------
// Implementations

template <int Ni, int No>
std::vector<ModuleImplementation> Module<Ni, No>::get_implementation_vector() const {
  return implementation_vector;
}

template <int Ni, int No>
std::vector<ModuleImplementation> Module<Ni, No>::get_implementation_vector() {
  return implementation_vector;
}

template <int Ni, int No>
int Module<Ni, No>::get_current_implementation_id() {
  return current_implementation_id;
}

template <int Ni, int No>
ModuleImplementation Module<Ni, No>::get_current_implementation() {
  // at() throws when no implementation is set, since -1 converts to an out-of-range index.
  return implementation_vector.at(current_implementation_id);
}

template <int Ni, int No>
bool Module<Ni, No>::has_current_implementation() {
  return current_implementation_id != -1;
}

template <int Ni, int No>
std::string Module<Ni, No>::get_current_implementation_fullname() {
  return std::string(name()) + "." + implementation_vector.at(current_implementation_id).get_name();
}

template <int Ni, int No>
sc_core::sc_time Module<Ni, No>::get_WCET() const {
  return implementation_vector.at(current_implementation_id).get_worst_case_execution_time();
}

template <int Ni, int No>
sc_core::sc_time Module<Ni, No>::get_BCET() const {
  return implementation_vector.at(current_implementation_id).get_best_case_execution_time();
}

template <int Ni, int No>
int Module<Ni, No>::get_nb_preemption_points() {
  return implementation_vector.at(current_implementation_id).get_nb_preemption_points();
}

template <int Ni, int No>
bool Module<Ni, No>::has_implementation(TaskImplementation& implementation) const {
  // Matches by task name only.
  return getName() == implementation.getTaskName();
}

template <int Ni, int No>
bool Module<Ni, No>::fits(RZ* zone) {
  // The zone qualifies when it hosts any implementation of this task's name.
  std::vector<TaskImplementation> hosted = zone->getTaskImplementationVector();
  for (TaskImplementation& implementation : hosted)
    if (implementation.getTaskName() == getName()) return true;
  return false;
}

template <int Ni, int No>
bool Module<Ni, No>::use_context_switch_mode(std::string implementation_name) {
  for (ModuleImplementation& implementation : implementation_vector)
    if (implementation.get_name() == implementation_name) return implementation.use_context_switch_mode();
  // A name not in implementation_vector ends the simulation with code 3.
  Simulation_controller::exitForError(std::string(name()) +
                                          ": Unable to retrieve implementation by its name... Implementation name: " +
                                          implementation_name + ". Exiting",
                                      3);
}

// Looks the name up and stops with code 3 when it is not found. It then compares the result with
// the previous index and rebuilds the physical channel counts in every case.
template <int Ni, int No>
void Module<Ni, No>::set_current_implementation(std::string implementation_name) {
  int old_id = current_implementation_id;
  current_implementation_id = -1;
  for (std::size_t k = 0; k < implementation_vector.size(); k++) {
    if (implementation_vector[k].get_name() == implementation_name) {
      current_implementation_id = static_cast<int>(k);
      log_verbose(time_text() + ": Module " + name() + ": Changing current implementation to " + implementation_name +
                  " (" + Utils::itoa(current_implementation_id) + ")");
      break;
    }
  }
  if (current_implementation_id == -1) {
    // Nothing could run in the zone: stop like the other failed lookups.
    Simulation_controller::exitForError("ERROR: Implementation not found!", 3);
  }

  // Only a different implementation wakes the reconfiguration thread and marks the body for
  // replacement.
  if (current_implementation_id != old_id) {
    log_verbose(time_text() + ": " + name() + "Sending request to change conf");
    reconfiguration_requested = true;
    configuration_updated_event.notify();
  } else {
    // Choosing the same implementation withdraws any pending replacement.
    reconfiguration_requested = false;
  }
  rebuild_free_physical_channels();
}

template <int Ni, int No>
void Module<Ni, No>::rebuild_free_physical_channels() {
  // For each interface, in name order, the count comes from the implementation's map when it lists
  // the type. Otherwise a new type gets 1, or 2 for a priority channel, and each further priority
  // interface of that type adds one. For example, two priority "bus" interfaces absent from the
  // map give 3.
  free_physical_channels.clear();
  std::map<std::string, int> provided = implementation_vector.at(current_implementation_id).get_physical_channel_map();
  for (const auto& entry : interfaces) {
    const ModuleInterface& interface = entry.second;
    std::string type = interface.get_type();
    auto found = provided.find(type);
    // insert keeps the first value when a listed type appears on several interfaces.
    if (found != provided.end()) {
      log_verbose("Updating channel resources for interface " + type + " with value " + Utils::itoa(found->second));
      free_physical_channels.insert(std::make_pair(type, found->second));
    } else {
      log_verbose("Updating channel resources for interface " + type + " with module value");
      auto present = free_physical_channels.find(type);
      if (present == free_physical_channels.end())
        free_physical_channels.insert(std::make_pair(type, interface.is_priority_channel() ? 2 : 1));
      else if (interface.is_priority_channel())
        present->second++;
    }
  }
  display_physical_channels_map();
  // The map is logged before and after the priority channels are taken out.
  remove_priority_channels_from_physical_channel_map();
  display_physical_channels_map();
}

// Starts an activation, or lets a body that has just ended continue.
template <int Ni, int No>
void Module<Ni, No>::send_start_algorithm_event() {
  // Immediate notification wakes a body blocked in wait_for_update_user_algorithm.
  update_user_algorithm_event.notify();
  log_verbose(time_text() + ": " + name() + " send start algorithm request");
  // The flag is set before any body resumes, so a body reaching b_execution_requested later does
  // not wait for an event already past.
  algorithm_started = true;
  // Delta notification reaches a body already waiting in b_execution_requested.
  start_algorithm_event.notify(sc_core::SC_ZERO_TIME);
}

template <int Ni, int No>
const sc_core::sc_event& Module<Ni, No>::configuration_updated() const {
  return configuration_updated_event;
}

template <int Ni, int No>
void Module<Ni, No>::finish_configuration() {
  configuration_finished_event.notify();
}

// ---------------------------------------------------------------------------
// Trace record

template <int Ni, int No>
void Module<Ni, No>::activate_trace() {
  // Traces the whole packet under the module's name.
  sc_trace(trace_file, trace_packet, name());
}

template <int Ni, int No>
void Module<Ni, No>::update_trace_packet() {
  // An empty or missing buffer has no first word: trace 0.
  for (int i = 0; i < Ni; i++) {
    // Only the low 32 bits of each address are traced.
    trace_packet.address_in[i] = static_cast<int>(address_in[i] & 0xFFFFFFFFull);
    // The first word of each buffer stands for its data in the trace.
    trace_packet.data_in[i] = data_in[i] != nullptr && packet_size_in[i] > 0 ? data_in[i][0] : 0;
  }
  for (int o = 0; o < No; o++) {
    trace_packet.address_out[o] = static_cast<int>(address_out[o] & 0xFFFFFFFFull);
    trace_packet.data_out[o] = data_out[o] != nullptr && packet_size_out[o] > 0 ? data_out[o][0] : 0;
  }
}

template <int Ni, int No>
void Module<Ni, No>::update_target_packet(int id, tlm::tlm_phase phase) {
  // An index out of range stops the program.
  require_socket_index(id, Ni, Socket_side::Input, name(), "update_target_packet", "id < Ni");
  update_trace_packet();
  trace_packet.target_packets[id].transaction.update_transaction(responded_payload[id]);
  trace_packet.target_packets[id].transaction_pending.update_transaction(received_payload[id]);
  trace_packet.target_packets[id].phase = tlm_phase_to_ascii(phase);
}

template <int Ni, int No>
void Module<Ni, No>::update_initiator_packet(int id, tlm::tlm_generic_payload* payload) {
  require_socket_index(id, No, Socket_side::Output, name(), "update_initiator_packet", "id < No");
  update_trace_packet();
  trace_packet.initiator_packets[id].transaction.update_transaction(payload);
}

template <int Ni, int No>
void Module<Ni, No>::update_initiator_packet(int id, tlm::tlm_generic_payload* payload, tlm::tlm_phase phase) {
  require_socket_index(id, No, Socket_side::Output, name(), "update_initiator_packet", "id < No");
  trace_packet.initiator_packets[id].phase = tlm_phase_to_ascii(phase);
  update_initiator_packet(id, payload);
}

template <int Ni, int No>
void Module<Ni, No>::init_packet() {
  trace_packet.trace_execution_mode = false;
  trace_packet.execution_mode = Utils::string_to_ascii(algorithm_execution_mode);
  // Each input is traced with an empty phase until traffic arrives.
  for (int i = 0; i < Ni; i++) update_target_packet(i, tlm::tlm_phase());
  for (int o = 0; o < No; o++) {
    update_initiator_packet(o, nullptr, tlm::tlm_phase());
    // Every output starts in the "Idle" communication state.
    trace_packet.communication[o] = Utils::string_to_ascii("Idle").to_uint64();
  }
}

// ---------------------------------------------------------------------------
// Log helpers

template <int Ni, int No>
void Module<Ni, No>::log_verbose(const std::string& text) {
  // Written only when log files are enabled and a stream is set.
  if (generate_logfile() && logfile != nullptr) *logfile << text << std::endl;
}

template <int Ni, int No>
std::string Module<Ni, No>::time_text() const {
  return sc_core::sc_time_stamp().to_string();
}

// ---------------------------------------------------------------------------
// Reconfiguration thread

template <int Ni, int No>
void reconf_thread_standard(Reconf_thread_interface& thread_interface,
                            User_algorithm_interface<Ni, No>& algorithm_interface) {
  // The running body's handle, used to wait for the old body before a new one starts.
  sc_core::sc_process_handle body_process;
  while (true) {
    sc_core::wait(thread_interface.configuration_updated());
    // The old body leaves by itself once it sees the change; wait for it so
    // that no two bodies of the module ever run together.
    if (body_process.valid() && !body_process.terminated()) sc_core::wait(body_process.terminated_event());
    // Copied so that the body pointer is read from the implementation chosen by this update.
    std::vector<ModuleImplementation> implementations = thread_interface.get_implementation_vector();
    int id = thread_interface.get_current_implementation_id();
    // Bodies are stored type-erased; the detour through void (*)() is the
    // conversion the compiler accepts without a function-type warning.
    auto body = reinterpret_cast<Algorithm_function<Ni, No>>(
        reinterpret_cast<void (*)()>(implementations.at(id).get_algorithm_thread_ptr()));
    // An implementation without a body starts nothing, but the configuration is still reported
    // finished.
    if (body != nullptr)
      body_process = sc_core::sc_spawn(
          [body, &algorithm_interface] { Simulation_controller::runBody([&] { body(algorithm_interface); }); });
    // Notifies configuration_finished_event after each update, whether or not a body was started.
    thread_interface.finish_configuration();
  }
}

#include "module_data_transfer.h"
#include "generic_algorithms.h"

#endif
