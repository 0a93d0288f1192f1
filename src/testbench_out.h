/*
 * Models the output side of an application in a SystemC/TLM-2 simulation: a user body, run in its
 * own thread, fills per-output word buffers and asks for them to be sent. A send first asks the
 * manager, over a blocking socket, whether the destination is ready. The manager answers through
 * the target socket, which wakes one method per waiting output. That method then drives a
 * four-phase nonblocking write whose later phases come back through a payload event queue.
 * Non-priority outputs share one channel, counted in shared_channel_requests, so only one of them
 * can be in its request phase at a time. Commands the body queues with a delay go to the manager
 * when they fall due.
 */
#ifndef TARVEL_TESTBENCH_OUT_H
#define TARVEL_TESTBENCH_OUT_H

// Source of an application: its body fills the output buffers and asks for
// sends; each send waits for the manager to make the destination ready, then
// goes out as a four-phase transaction. Algorithm-mode commands queued by the
// body are forwarded to the manager when they fall due.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <queue>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <systemc>
#include <tlm>
#include <tlm_utils/multi_passthrough_initiator_socket.h>
#include <tlm_utils/peq_with_cb_and_phase.h>
#include <tlm_utils/simple_initiator_socket.h>
#include <tlm_utils/simple_target_socket.h>

#include "connection_config.h"
#include "algorithm_mode_command.h"
#include "memory_manager.h"
#include "simulation_controller.h"
#include "socket_index_check.h"
#include "trace.h"
#include "utils.h"

// Services a testbench body may call on its source, with No as the number of output sockets;
// outputs can be named either by index or by connection name.
template <int No>
class Testbench_out_interface : public sc_core::sc_interface {
 public:
  virtual const char* TB_IF_name() const = 0;
  virtual std::string TB_IF_get_instance_name() const = 0;
  virtual std::string TB_IF_get_instance_top_application_name() const = 0;
  virtual int* TB_IF_get_data_out_ptr(int o) const = 0;
  virtual int* TB_IF_get_data_out_ptr(std::string connection) const = 0;
  virtual void TB_IF_nb_send_data(int o) = 0;
  virtual void TB_IF_nb_send_data(std::string connection) = 0;
  virtual void TB_IF_nb_send_all_data() = 0;
  virtual const sc_core::sc_event& TB_IF_all_responses_received_event() const = 0;
  virtual void TB_IF_increment_current_transaction_id() = 0;
  virtual std::string TB_IF_getApplicationName() = 0;
  virtual sc_core::sc_time TB_IF_get_period() const = 0;
  virtual void TB_IF_add_execution_mode_command_to_queue(std::string target_module, std::string command,
                                                         sc_core::sc_time delay) = 0;
  virtual int TB_IF_get_packet_size(int o) const = 0;
  virtual int TB_IF_get_packet_size(std::string connection) const = 0;
  virtual int TB_IF_get_output_socket_id(std::string connection) const = 0;
  virtual std::ofstream& get_logfile() = 0;
};

// Signature of the user body; it gets the source as its interface and runs inside the source's own
// thread.
template <int No>
using Testbench_out_function = void (*)(Testbench_out_interface<No>&);

// A command waiting in the source's queue: it leaves at its due time (time of
// queueing plus its delay), first queued first among equal due times.
struct QueuedAlgorithmModeCommand {
  // Simulation time at which the command should leave: queueing time plus its delay.
  sc_core::sc_time due;
  // Running count at queueing, so equal due times keep the order the commands were queued in.
  unsigned long long sequence;
  AlgorithmModeCommand command;
};

// Puts the command due first on top of the queue.
struct AlgorithmModeCommandComparison {
  // std::priority_queue keeps the element that compares greatest on top, so "greater than"
  // ordering puts the smallest due time, then the smallest sequence, on top. Example: due 12 ns
  // beats due 15 ns; two commands due at 12 ns leave in sequence order.
  bool operator()(const QueuedAlgorithmModeCommand& a, const QueuedAlgorithmModeCommand& b) const {
    if (a.due != b.due) return a.due > b.due;
    return a.sequence > b.sequence;
  }
};

template <int No>
class TestbenchOut : public sc_core::sc_module, public Testbench_out_interface<No> {
 public:
  // Backward path of the output sockets; o is the index of the socket the target answered on.
  virtual tlm::tlm_sync_enum nb_transport_bw(int o, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase,
                                             sc_core::sc_time& delay);

  // Testbench_out_interface.
  const char* TB_IF_name() const override;
  std::string TB_IF_get_instance_name() const override;
  std::string TB_IF_get_instance_top_application_name() const override;
  int* TB_IF_get_data_out_ptr(int o) const override;
  int* TB_IF_get_data_out_ptr(std::string connection) const override;
  void TB_IF_nb_send_data(int o) override;
  void TB_IF_nb_send_data(std::string connection) override;
  void TB_IF_nb_send_all_data() override;
  const sc_core::sc_event& TB_IF_all_responses_received_event() const override;
  void TB_IF_increment_current_transaction_id() override;
  std::string TB_IF_getApplicationName() override;
  sc_core::sc_time TB_IF_get_period() const override;
  void TB_IF_add_execution_mode_command_to_queue(std::string target_module, std::string command,
                                                 sc_core::sc_time delay) override;
  int TB_IF_get_packet_size(int o) const override;
  int TB_IF_get_packet_size(std::string connection) const override;
  int TB_IF_get_output_socket_id(std::string connection) const override;
  std::ofstream& get_logfile() override;

  // One binding per output; verify_bindings requires exactly No bindings.
  tlm_utils::multi_passthrough_initiator_socket<TestbenchOut, 32> output_initiator_socket;
  // Blocking link used for readiness requests and algorithm-mode commands sent to the manager.
  tlm_utils::simple_initiator_socket<TestbenchOut, 32> manager_initiator_socket;
  // Receives the manager's readiness notices, handled by b_transport_manager.
  tlm_utils::simple_target_socket<TestbenchOut, 32> manager_target_socket;

 protected:
  // Delays backward-path and TLM_UPDATED phases until their annotated time, then calls
  // peq_callback.
  tlm_utils::peq_with_cb_and_phase<TestbenchOut> initiator_peq;
  // Remembers the output socket of each payload so that peq_callback, which only gets the payload,
  // can find it.
  std::map<tlm::tlm_generic_payload*, unsigned int> initiator_socket_of_payload;
  sc_core::sc_event all_responses_received_event;
  // Notified when the manager reports the destination of output o ready; wakes that output's
  // transfer method.
  sc_core::sc_event channel_ready[No];
  // Notified on each response of output o, so a send waiting behind an in-flight request can
  // retry.
  sc_core::sc_event end_of_response_channel[No];
  // Payload whose request phase is still open on output o, or null; at most one per output.
  tlm::tlm_generic_payload* sent_payload[No];
  Memory_manager payload_pool;
  // Heap word buffers the body writes into; their length in words is in packet_size_out.
  int* data_out[No];
  int packet_size_out[No];
  sc_core::sc_time begin_req_time[No];
  sc_core::sc_time end_resp_time[No];
  sc_core::sc_event begin_req_phase_event[No];
  sc_core::sc_event end_resp_phase_event[No];
  std::ofstream* logfile;
  sc_core::sc_trace_file* trace_file;
  trace_packet_testbench_t<0, No> trace_packet;
  std::vector<int> following_modules_list;
  std::vector<int> following_list;
  std::vector<std::string> output_connection_names;
  // Counts responses on all outputs together; resets after reaching No.
  int nb_responses_received;
  // Sent as the address of each data transaction; only the body advances it.
  int current_transaction_id;
  std::set<int> priority_channels_out;
  // Number of non-priority outputs with an open request; a new non-priority request only starts at
  // zero.
  int shared_channel_requests;
  sc_core::sc_event shared_channel_ready;

 public:
  std::string application_name;

 protected:
  Testbench_out_function<No> testbench_function;

 public:
  sc_core::sc_time period;

 protected:
  // Destination module id to the outputs waiting for it to become ready, in the order their sends
  // were made.
  std::map<int, std::vector<int>> pending_outputs;
  // Gives one wake-up to launch_algorithm_command per queued command, at that command's delay.
  sc_core::sc_event_queue event_queue;
  std::priority_queue<QueuedAlgorithmModeCommand, std::vector<QueuedAlgorithmModeCommand>,
                      AlgorithmModeCommandComparison>
      command_queue;
  unsigned long long commands_queued;

 public:
  TestbenchOut(sc_core::sc_module_name name, Testbench_out_function<No> body, std::ofstream& log,
               sc_core::sc_trace_file* tf);
  virtual ~TestbenchOut();

  TestbenchOut(const TestbenchOut&) = delete;
  TestbenchOut& operator=(const TestbenchOut&) = delete;

  // Elaboration.
  void set_following_modules_list(std::vector<int>& list);
  void add_following_module_connection_name(std::string name);
  void set_application_offset(int first_task_id);
  void set_packet_size(std::string connection, int words);
  void set_begin_req_time(std::string connection, sc_core::sc_time t);
  void set_end_resp_time(std::string connection, sc_core::sc_time t);
  void verify_bindings();
  void info();

 protected:
  int get_output_socket_id(std::string connection) const;
  bool is_priority_channel_out(int o);
  void manager_b_transport(int module);
  void send_algorithm_command_to_manager(AlgorithmModeCommand* command);
  // One 4-byte blocking call to the manager with this testbench's pool.
  void send_to_manager(tlm::tlm_command command, sc_dt::uint64 address, unsigned char* data);
  void b_transport_manager(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay);
  void dynamic_transfer_process_method(int o);
  void initiator_process(int o);
  void peq_callback(tlm::tlm_generic_payload& payload, const tlm::tlm_phase& phase);
  void update_initiator_packet(int o, tlm::tlm_generic_payload* payload, tlm::tlm_phase phase);
  void set_initiator_phase_begin_req(int o);
  void set_initiator_phase_end_resp(int o);
  void add_timing_info(tlm::tlm_phase_enum phase, std::string connection, sc_core::sc_time t);
  void launch_algorithm_command();

 private:
  int find_output_for_configuration(const std::string& connection, const char* operation) const;
  void log_verbose(const std::string& text);
  std::string now_text() const;
  void run_body();
  // Ends the request phase of output o: its shared channel is given back.
  void end_request(int o);
};

// ---------------------------------------------------------------------------

template <int No>
TestbenchOut<No>::TestbenchOut(sc_core::sc_module_name name, Testbench_out_function<No> body, std::ofstream& log,
                               sc_core::sc_trace_file* tf)
    : sc_core::sc_module(name),
      output_initiator_socket("output_initiator_socket"),
      manager_initiator_socket("manager_initiator_socket"),
      manager_target_socket("manager_target_socket"),
      initiator_peq(this, &TestbenchOut::peq_callback),
      logfile(&log),
      trace_file(tf),
      nb_responses_received(0),
      current_transaction_id(0),
      shared_channel_requests(0),
      testbench_function(body),
      period(sc_core::SC_ZERO_TIME),
      event_queue("event_queue"),
      commands_queued(0) {
  for (int o = 0; o < No; o++) {
    sent_payload[o] = nullptr;
    data_out[o] = new int[16]();
    packet_size_out[o] = 16;
    // Both phase delays default to 1 us until set_begin_req_time or set_end_resp_time overrides
    // them.
    begin_req_time[o] = sc_core::sc_time(1, sc_core::SC_US);
    end_resp_time[o] = sc_core::sc_time(1, sc_core::SC_US);
    transaction_packet_t& transaction = trace_packet.initiator_packets[o].transaction;
    // The trace shows a fixed ASCII-encoded marker for command and status until a real transaction
    // is recorded.
    transaction.command = static_cast<int>(Utils::string_to_ascii("NULL").to_int64());
    transaction.address = 0;
    transaction.data = 0;
    transaction.status = static_cast<int>(Utils::string_to_ascii("NULL").to_int64());
  }
  output_initiator_socket.register_nb_transport_bw(this, &TestbenchOut::nb_transport_bw);
  manager_target_socket.register_b_transport(this, &TestbenchOut::b_transport_manager);

  // The body runs as a thread, so it may wait on events such as the all-responses event.
  sc_core::sc_spawn(sc_bind(&TestbenchOut::run_body, this), "testbench_out_thread");

  sc_core::sc_spawn_options command_options;
  command_options.spawn_method();
  // dont_initialize keeps the command method from running at time zero with an empty queue; it
  // runs only when event_queue fires.
  command_options.dont_initialize();
  command_options.set_sensitivity(&event_queue.default_event());
  sc_core::sc_spawn(sc_bind(&TestbenchOut::launch_algorithm_command, this), "launch_algorithm_command",
                    &command_options);

  // Spawns a method for output index that runs only when event notifies, named prefix plus index,
  // e.g. "Dynamic_process_2".
  auto spawn_method = [this](void (TestbenchOut::*method)(int), int index, sc_core::sc_event& event,
                             const std::string& prefix) {
    sc_core::sc_spawn_options options;
    options.spawn_method();
    options.dont_initialize();
    options.set_sensitivity(&event);
    sc_core::sc_spawn(sc_bind(method, this, index), (prefix + Utils::itoa(index)).c_str(), &options);
  };
  for (int o = 0; o < No; o++) {
    spawn_method(&TestbenchOut::dynamic_transfer_process_method, o, channel_ready[o], "Dynamic_process_");
    spawn_method(&TestbenchOut::set_initiator_phase_begin_req, o, begin_req_phase_event[o],
                 "set_initiator_phase_begin_req_process_");
    spawn_method(&TestbenchOut::set_initiator_phase_end_resp, o, end_resp_phase_event[o],
                 "set_initiator_phase_end_resp_process_");
  }

  // Traces the whole packet under the module's full name; the methods below keep its per-output
  // entries current.
  sc_trace(trace_file, trace_packet, std::string(this->name()));
}

template <int No>
TestbenchOut<No>::~TestbenchOut() {
  // Only the word buffers are freed here; payloads come from payload_pool.
  for (int o = 0; o < No; o++) delete[] data_out[o];
}

template <int No>
void TestbenchOut<No>::run_body() {
  Simulation_controller::runBody([this] { testbench_function(*this); });
}

template <int No>
void TestbenchOut<No>::log_verbose(const std::string& text) {
  // Writes only when log generation is on and a log stream was given.
  if (generate_logfile() && logfile != nullptr) *logfile << text << std::endl;
}

template <int No>
std::string TestbenchOut<No>::now_text() const {
  return sc_core::sc_time_stamp().to_string();
}

// ---------------------------------------------------------------------------
// Body services

template <int No>
const char* TestbenchOut<No>::TB_IF_name() const {
  return this->name();
}

template <int No>
std::string TestbenchOut<No>::TB_IF_get_instance_name() const {
  // Drops everything up to and including the first '/'. Example: "app/sub/tb" gives "sub/tb"; a
  // name without '/' is returned whole.
  std::string full = this->name();
  std::size_t slash = full.find('/');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

template <int No>
std::string TestbenchOut<No>::TB_IF_get_instance_top_application_name() const {
  // Same stripping as the instance name, applied to application_name.
  std::size_t slash = application_name.find('/');
  return slash == std::string::npos ? application_name : application_name.substr(slash + 1);
}

template <int No>
int* TestbenchOut<No>::TB_IF_get_data_out_ptr(int o) const {
  // Stops with an error for an index outside 0..No-1 before touching the buffer array.
  require_socket_index(o, No, Socket_side::Output, this->name(), "TB_IF_get_data_out_ptr");
  return data_out[o];
}

template <int No>
int* TestbenchOut<No>::TB_IF_get_data_out_ptr(std::string connection) const {
  return this->TB_IF_get_data_out_ptr(get_output_socket_id(connection));
}

template <int No>
void TestbenchOut<No>::TB_IF_nb_send_data(int o) {
  require_socket_index(o, No, Socket_side::Output, this->name(), "TB_IF_nb_send_data");
  // at() throws std::out_of_range if the following list has no entry for o.
  int destination = following_modules_list.at(o);
  log_verbose("Module ID: " + Utils::itoa(destination));
  // Only the first pending send to a destination asks the manager; later sends to it just join the
  // list. Example: outputs 0 and 2 both feed module 7: send(0) stores [0] and asks, send(2) makes
  // it [0,2] without asking, and one readiness notice for 7 wakes both.
  std::vector<int>& queued = pending_outputs[destination];
  bool first = queued.empty();
  queued.push_back(o);
  if (first) manager_b_transport(destination);
}

template <int No>
void TestbenchOut<No>::TB_IF_nb_send_data(std::string connection) {
  this->TB_IF_nb_send_data(get_output_socket_id(connection));
}

template <int No>
void TestbenchOut<No>::TB_IF_nb_send_all_data() {
  // Requests every output, in index order, each through the same manager handshake.
  for (int o = 0; o < No; o++) this->TB_IF_nb_send_data(o);
}

template <int No>
const sc_core::sc_event& TestbenchOut<No>::TB_IF_all_responses_received_event() const {
  return all_responses_received_event;
}

template <int No>
void TestbenchOut<No>::TB_IF_increment_current_transaction_id() {
  current_transaction_id++;
}

template <int No>
std::string TestbenchOut<No>::TB_IF_getApplicationName() {
  return application_name;
}

template <int No>
sc_core::sc_time TestbenchOut<No>::TB_IF_get_period() const {
  return period;
}

template <int No>
void TestbenchOut<No>::TB_IF_add_execution_mode_command_to_queue(std::string target_module, std::string command,
                                                                 sc_core::sc_time delay) {
  // Due time is now plus delay. Example: at 10 ns, A with delay 5 ns and then B with delay 2 ns
  // give B due at 12 ns and A at 15 ns.
  command_queue.push(QueuedAlgorithmModeCommand{sc_core::sc_time_stamp() + delay, commands_queued++,
                                                AlgorithmModeCommand(target_module, command, delay)});
  // One event_queue notification per command, so each command gets its own wake-up at its due
  // time.
  event_queue.notify(delay);
}

template <int No>
int TestbenchOut<No>::TB_IF_get_packet_size(int o) const {
  require_socket_index(o, No, Socket_side::Output, this->name(), "TB_IF_get_packet_size");
  return packet_size_out[o];
}

template <int No>
int TestbenchOut<No>::TB_IF_get_packet_size(std::string connection) const {
  return this->TB_IF_get_packet_size(get_output_socket_id(connection));
}

template <int No>
int TestbenchOut<No>::TB_IF_get_output_socket_id(std::string connection) const {
  return get_output_socket_id(connection);
}

template <int No>
std::ofstream& TestbenchOut<No>::get_logfile() {
  return *logfile;
}

template <int No>
int TestbenchOut<No>::get_output_socket_id(std::string connection) const {
  // Index is the position at which add_following_module_connection_name was called, so names must
  // be added in socket order; the first matching name wins.
  for (std::size_t k = 0; k < output_connection_names.size(); k++)
    if (output_connection_names[k] == connection) return static_cast<int>(k);
  // An unknown name stops the simulation with exit code 3.
  Simulation_controller::exitForError("Error: Testbench unable to retrieve output socket ID via connection name", 3);
}

template <int No>
bool TestbenchOut<No>::is_priority_channel_out(int o) {
  return priority_channels_out.count(o) != 0;
}

// ---------------------------------------------------------------------------
// Elaboration

template <int No>
void TestbenchOut<No>::set_following_modules_list(std::vector<int>& list) {
  // following_modules_list maps output index to destination; following_list keeps each destination
  // once, in first-seen order. Example: [4, 4, 7] gives following_list [4, 7].
  following_modules_list = list;
  following_list.clear();
  for (int d : list)
    if (std::find(following_list.begin(), following_list.end(), d) == following_list.end()) following_list.push_back(d);
}

template <int No>
void TestbenchOut<No>::add_following_module_connection_name(std::string name) {
  output_connection_names.push_back(name);
}

template <int No>
void TestbenchOut<No>::set_application_offset(int first_task_id) {
  // Shifts every id except -1 by the first task id. Example: offset 10 turns [0, -1, 3] into [10,
  // -1, 13]. Call it after set_following_modules_list, which overwrites both lists, and only once,
  // since each call adds again.
  for (std::vector<int>* list : {&following_list, &following_modules_list})
    for (int& id : *list)
      if (id != -1) id += first_task_id;
}

template <int No>
int TestbenchOut<No>::find_output_for_configuration(const std::string& connection, const char* operation) const {
  return find_configured_connection(output_connection_names, No, Socket_side::Output, connection, this->name(),
                                    operation);
}

template <int No>
void TestbenchOut<No>::set_packet_size(std::string connection, int words) {
  int k = find_output_for_configuration(connection, "set_packet_size");
  // A negative index means the connection was not found; the setting is then skipped.
  if (k < 0) return;
  // The buffer of output k is replaced to hold words entries, and packet_size_out[k] follows the
  // new size.
  replace_packet_buffer(data_out[k], packet_size_out[k], words, this->name());
}

template <int No>
void TestbenchOut<No>::set_begin_req_time(std::string connection, sc_core::sc_time t) {
  add_timing_info(tlm::BEGIN_REQ, connection, t);
}

template <int No>
void TestbenchOut<No>::set_end_resp_time(std::string connection, sc_core::sc_time t) {
  add_timing_info(tlm::END_RESP, connection, t);
}

template <int No>
void TestbenchOut<No>::add_timing_info(tlm::tlm_phase_enum phase, std::string connection, sc_core::sc_time t) {
  // Only the two phases the initiator times itself are configurable; others are reported and
  // ignored.
  if (phase != tlm::BEGIN_REQ && phase != tlm::END_RESP) {
    std::cerr << "ERROR: Phase not recognized!" << std::endl;
    return;
  }
  int k = find_output_for_configuration(connection, "add_timing_info");
  if (k < 0) return;
  if (phase == tlm::BEGIN_REQ)
    begin_req_time[k] = t;
  else
    end_resp_time[k] = t;
}

template <int No>
void TestbenchOut<No>::verify_bindings() {
  // Each output index must have exactly one bound target, or the process exits with -1.
  if (output_initiator_socket.size() != No) {
    std::cerr << "ERROR: Incorrect bindings for module " << this->name() << "! Exiting..." << std::endl;
    Simulation_controller::exitProcess(-1);
  }
}

template <int No>
void TestbenchOut<No>::info() {
  if (!generate_logfile()) return;
  std::ostream& log = *logfile;
  log << std::endl;
  log << "Testbench " << this->name() << ":" << std::endl;
  log << "Period: " << period << std::endl;
  for (int o = 0; o < No; o++) {
    // Outputs without a configured connection name are listed with an empty name.
    std::string connection = o < static_cast<int>(output_connection_names.size()) ? output_connection_names[o] : "";
    log << "Output socket " << o << " (Connection " << connection << "):" << std::endl;
    if (is_priority_channel_out(o)) log << "  Priority channel" << std::endl;
    log << "  Packet size: " << packet_size_out[o] << std::endl;
    log << "  BEGIN_REQ time: " << begin_req_time[o] << std::endl;
    log << "  END_RESP time: " << end_resp_time[o] << std::endl;
  }
  log << "Following list: ";
  for (int f : following_list) log << f << " ";
  log << std::endl;
}

// ---------------------------------------------------------------------------
// Manager link

template <int No>
void TestbenchOut<No>::manager_b_transport(int module) {
  // The destination id goes as a 4-byte read at address 0, a readiness request.
  int data = module;
  send_to_manager(tlm::TLM_READ_COMMAND, 0, reinterpret_cast<unsigned char*>(&data));
}

template <int No>
void TestbenchOut<No>::send_algorithm_command_to_manager(AlgorithmModeCommand* command) {
  // Address 1 marks a command write; the data pointer is the command object itself, passed with
  // length 4.
  send_to_manager(tlm::TLM_WRITE_COMMAND, 1, reinterpret_cast<unsigned char*>(command));
}

template <int No>
void TestbenchOut<No>::send_to_manager(tlm::tlm_command command, sc_dt::uint64 address, unsigned char* data) {
  // Takes a payload from this module's pool and holds a reference on it while the blocking call
  // runs.
  tlm::tlm_generic_payload* payload = payload_pool.allocate();
  payload->acquire();
  prepare_payload(*payload, command, address, data, 4);
  // Blocking call with zero annotated delay; any time spent belongs to the manager.
  sc_core::sc_time delay = sc_core::SC_ZERO_TIME;
  manager_initiator_socket->b_transport(*payload, delay);
  if (payload->get_response_status() != tlm::TLM_OK_RESPONSE)
    SC_REPORT_ERROR("TLM-2", "Response error from TB b_transport");
  Utils::check_transaction(*payload);
}

template <int No>
void TestbenchOut<No>::b_transport_manager(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
  (void)delay;
  // Only address 0 carries notices; any other address ends the simulation.
  if (payload.get_address() != 0) {
    Simulation_controller::endSimulation(
        now_text() + ": " + this->name() + ": ERROR: Address contained a wrong command",
        Simulation_controller::ErrorLine::Stamped);
    return;
  }
  // Low 16 bits give the notice kind and the upper bits the task id. Example: word 327681 gives
  // kind 1, task 5, read as "module 5 ready".
  int word = *reinterpret_cast<int*>(payload.get_data_ptr());
  int kind = word & 0xFFFF;
  int task = word >> 16;
  if (kind == 1) {
    log_verbose(now_text() + ": " + this->name() + ": Module " + Utils::itoa(task) + " ready");
    // Wakes every output waiting on that module, then empties its list so the next send to it asks
    // the manager again.
    std::vector<int>& outputs = pending_outputs[task];
    for (int o : outputs) {
      log_verbose(now_text() + ": " + this->name() + ": Channel " + Utils::itoa(o) + " ready");
      channel_ready[o].notify();
    }
    outputs.clear();
  }
  // Every notice at address 0 is acknowledged OK, including kinds other than 1.
  payload.set_response_status(tlm::TLM_OK_RESPONSE);
}

// ---------------------------------------------------------------------------
// Initiator side of the data protocol

template <int No>
void TestbenchOut<No>::dynamic_transfer_process_method(int o) {
  log_verbose(now_text() + ": Module " + this->name() + ": Channel " + Utils::itoa(o) + " ready! Launching initiator");
  if (is_priority_channel_out(o))
    log_verbose(now_text() + ": Module " + this->name() + ": Priority channel!");
  else
    log_verbose(now_text() + ": Module " + this->name() + ": Non priority channel!");
  // An unfinished request on this output waits for its response, after which the method runs again
  // and re-checks.
  if (sent_payload[o] != nullptr) {
    log_verbose(now_text() + ": " + this->name() + ": request already in progress in channel " + Utils::itoa(o) +
                ", waiting for end_of_response_channel_event");
    sc_core::next_trigger(end_of_response_channel[o]);
  } else if (is_priority_channel_out(o) || shared_channel_requests == 0) {
    initiator_process(o);
    // Clears the temporary trigger so the method goes back to waiting on channel_ready[o].
    sc_core::next_trigger();
  } else {
    log_verbose(now_text() + ": " + this->name() +
                ": request already in progress in shared channel, waiting for shared_channel_ready");
    // Several waiting outputs may wake on this event; the first to run raises the count, and the
    // rest see it non-zero and wait again.
    sc_core::next_trigger(shared_channel_ready);
  }
}

template <int No>
void TestbenchOut<No>::initiator_process(int o) {
  tlm::tlm_phase phase = tlm::BEGIN_REQ;
  // Claims the shared channel; end_request gives it back when the request phase ends.
  if (!is_priority_channel_out(o)) shared_channel_requests += 1;
  tlm::tlm_generic_payload* payload = payload_pool.allocate();
  payload->acquire();
  if (generate_logfile()) {
    log_verbose("");
    log_verbose(now_text() + ": " + this->name() + " creates transaction " + Utils::itoa(current_transaction_id) +
                " for socket " + Utils::itoa(o));
    log_verbose("Address: " + Utils::itoa(current_transaction_id));
  }
  // Write of the whole buffer, 4 bytes per word, addressed by the current transaction id.
  prepare_payload(*payload, tlm::TLM_WRITE_COMMAND,
                  static_cast<sc_dt::uint64>(static_cast<long long>(current_transaction_id)),
                  reinterpret_cast<unsigned char*>(data_out[o]), 4 * packet_size_out[o]);
  sent_payload[o] = payload;
  sc_core::sc_time delay = begin_req_time[o];
  // begin_req_time[o] is passed as the annotated delay; the target may raise it.
  tlm::tlm_sync_enum status = output_initiator_socket[o]->nb_transport_fw(*payload, phase, delay);
  // Marks BEGIN_REQ in the trace once the returned delay has passed.
  begin_req_phase_event[o].notify(delay);
  // TLM_UPDATED means the target moved the phase forward, so the new phase is handled through the
  // event queue at the returned delay.
  if (status == tlm::TLM_UPDATED) {
    initiator_socket_of_payload[payload] = o;
    initiator_peq.notify(*payload, phase, delay);
  } else if (status == tlm::TLM_COMPLETED) {
    sent_payload[o] = nullptr;
    end_request(o);
    Utils::check_transaction(*payload);
  }
}

template <int No>
void TestbenchOut<No>::end_request(int o) {
  // Priority outputs never claimed the shared channel, so they have nothing to give back.
  if (is_priority_channel_out(o)) return;
  // The count never goes below zero, and reaching zero wakes shared senders waiting on
  // shared_channel_ready.
  if (shared_channel_requests > 0) shared_channel_requests -= 1;
  if (shared_channel_requests == 0) shared_channel_ready.notify();
}

template <int No>
tlm::tlm_sync_enum TestbenchOut<No>::nb_transport_bw(int o, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase,
                                                     sc_core::sc_time& delay) {
  require_socket_index(o, No, Socket_side::Output, this->name(), "nb_transport_bw");
  // Records the socket before queueing so peq_callback can map the payload back to its output.
  initiator_socket_of_payload[&payload] = o;
  initiator_peq.notify(payload, phase, delay);
  // Every backward phase is accepted and handled later by peq_callback.
  return tlm::TLM_ACCEPTED;
}

template <int No>
void TestbenchOut<No>::peq_callback(tlm::tlm_generic_payload& payload, const tlm::tlm_phase& phase) {
  int o = initiator_socket_of_payload[&payload];
  // A BEGIN_RESP that arrives while the request is still open also ends the request phase.
  if (phase == tlm::END_REQ || (phase == tlm::BEGIN_RESP && sent_payload[o] == &payload)) {
    update_initiator_packet(o, &payload, phase);
    // A repeated END_REQ must not give the shared channel back twice.
    if (sent_payload[o] == &payload) {
      sent_payload[o] = nullptr;
      end_request(o);
    }
  } else if (phase == tlm::BEGIN_REQ || phase == tlm::END_RESP) {
    // BEGIN_REQ and END_RESP only travel forward from the initiator, so receiving one is fatal.
    SC_REPORT_FATAL("TLM-2", "Illegal transaction phase received by initiator (testbench)");
  }
  if (phase == tlm::BEGIN_RESP) {
    // Traced before the payload can go back to the pool.
    update_initiator_packet(o, &payload, tlm::BEGIN_RESP);
    Utils::check_transaction(payload);
    tlm::tlm_phase end_phase = tlm::END_RESP;
    sc_core::sc_time delay = end_resp_time[o];
    // Completes the four phases with END_RESP after end_resp_time[o]; the target's return value is
    // not used.
    output_initiator_socket[o]->nb_transport_fw(payload, end_phase, delay);
    end_resp_phase_event[o].notify(delay);
    // Lets a send held back on this output retry now that its response has come.
    end_of_response_channel[o].notify();
    if (sent_payload[o] == &payload) sent_payload[o] = nullptr;
    nb_responses_received += 1;
    // Fires after No responses in total, then starts counting again. Example: with No = 3 the
    // third response notifies the event at the END_RESP delay and resets the count to 0.
    if (nb_responses_received == No) {
      nb_responses_received = 0;
      all_responses_received_event.notify(delay);
    }
  }
}

// ---------------------------------------------------------------------------
// Commands

template <int No>
void TestbenchOut<No>::launch_algorithm_command() {
  // A wake-up with nothing queued does nothing.
  if (command_queue.empty()) return;
  // Copied before pop, since the top reference is no longer valid afterwards; the copy lives until
  // the blocking send returns.
  AlgorithmModeCommand command = command_queue.top().command;
  std::cout << this->name() << ": Popping command " << command.get_command() << " for module "
            << command.get_target_module() << " at t=" << sc_core::sc_time_stamp() << std::endl;
  command_queue.pop();
  // Each wake-up sends exactly one command, the one due first.
  send_algorithm_command_to_manager(&command);
}

// ---------------------------------------------------------------------------
// Trace

template <int No>
void TestbenchOut<No>::update_initiator_packet(int o, tlm::tlm_generic_payload* payload, tlm::tlm_phase phase) {
  require_socket_index(o, No, Socket_side::Output, this->name(), "update_initiator_packet", "id < No");
  // Records the phase and the payload's transaction fields in this output's trace entry.
  trace_packet.initiator_packets[o].phase = tlm_phase_to_ascii(phase);
  trace_packet.initiator_packets[o].transaction.update_transaction(payload);
}

template <int No>
void TestbenchOut<No>::set_initiator_phase_begin_req(int o) {
  require_socket_index(o, No, Socket_side::Output, this->name(), "set_initiator_phase_begin_req", "id < No");
  // Runs when begin_req_phase_event[o] fires, so the trace shows BEGIN_REQ once the request delay
  // has passed.
  trace_packet.initiator_packets[o].phase = tlm_phase_to_ascii(tlm::BEGIN_REQ);
}

template <int No>
void TestbenchOut<No>::set_initiator_phase_end_resp(int o) {
  require_socket_index(o, No, Socket_side::Output, this->name(), "set_initiator_phase_end_resp", "id < No");
  // Runs when end_resp_phase_event[o] fires, so the trace shows END_RESP after end_resp_time[o].
  trace_packet.initiator_packets[o].phase = tlm_phase_to_ascii(tlm::END_RESP);
}

#endif
