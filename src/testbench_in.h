/*
 * TestbenchIn takes packets on Ni input sockets through the non-blocking TLM protocol and answers
 * each one itself. A thread spawned at construction runs the body function given to the
 * constructor, which uses the Testbench_in_interface services. A request passes from
 * nb_transport_fw into a payload event queue. At BEGIN_REQ, peq_targ_callback holds it on its
 * input and wakes that input's send_end_req_method, which copies the data and sends END_REQ. An
 * internal phase then answers with BEGIN_RESP response_delay later, and at END_RESP a successful
 * transaction reaches the body through transaction_received_event and new_transactions. Connection
 * names must be added in socket order before packet sizes or timings are set by name.
 */
#ifndef TARVEL_TESTBENCH_IN_H
#define TARVEL_TESTBENCH_IN_H

// Sink of an application: accepts the packets of the application's last tasks,
// answers each one itself after a fixed delay, and lets its body tell the
// manager when the application is complete.

#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <systemc>
#include <tlm>
#include <tlm_utils/multi_passthrough_target_socket.h>
#include <tlm_utils/peq_with_cb_and_phase.h>

#include "connection_config.h"
#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"
#include "socket_index_check.h"
#include "testbench_phase.h"
#include "trace.h"
#include "utils.h"

// Ni appears in no member, so it only keeps the interface types of sinks of different sizes apart.
template <int Ni>
class Testbench_in_interface : public sc_core::sc_interface {
 public:
  virtual const char* TB_IF_name() const = 0;
  virtual std::string TB_IF_get_instance_name() const = 0;
  virtual std::string TB_IF_get_instance_top_application_name() const = 0;
  virtual const sc_core::sc_event& TB_IF_transaction_received_event() const = 0;
  virtual int TB_IF_get_nb_transactions_received_per_socket(int i) const = 0;
  virtual int TB_IF_get_nb_transactions_received_per_socket(std::string connection) const = 0;
  virtual int TB_IF_get_nb_transactions_received() const = 0;
  virtual int* TB_IF_get_data_in_ptr(int i) const = 0;
  virtual int* TB_IF_get_data_in_ptr(std::string connection) const = 0;
  virtual void TB_IF_notify_simulation_controller(bool ok) = 0;
  virtual int TB_IF_get_packet_size(int i) const = 0;
  virtual int TB_IF_get_input_socket_id(std::string connection) const = 0;
  virtual std::string TB_IF_get_connection_name(int i) const = 0;
  virtual std::vector<int> TB_IF_get_sockets_with_new_transactions() = 0;
  virtual std::ofstream& get_logfile() = 0;
};

// run_body calls the body once, with the sink itself as its interface.
template <int Ni>
using Testbench_in_function = void (*)(Testbench_in_interface<Ni>&);

template <int Ni>
class TestbenchIn : public sc_core::sc_module, public Testbench_in_interface<Ni> {
 public:
  virtual tlm::tlm_sync_enum nb_transport_fw(int i, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase,
                                             sc_core::sc_time& delay);

  // Testbench_in_interface.
  const char* TB_IF_name() const override;
  std::string TB_IF_get_instance_name() const override;
  std::string TB_IF_get_instance_top_application_name() const override;
  const sc_core::sc_event& TB_IF_transaction_received_event() const override;
  int TB_IF_get_nb_transactions_received_per_socket(int i) const override;
  int TB_IF_get_nb_transactions_received_per_socket(std::string connection) const override;
  int TB_IF_get_nb_transactions_received() const override;
  int* TB_IF_get_data_in_ptr(int i) const override;
  int* TB_IF_get_data_in_ptr(std::string connection) const override;
  void TB_IF_notify_simulation_controller(bool ok) override;
  int TB_IF_get_packet_size(int i) const override;
  int TB_IF_get_input_socket_id(std::string connection) const override;
  std::string TB_IF_get_connection_name(int i) const override;
  std::vector<int> TB_IF_get_sockets_with_new_transactions() override;
  std::ofstream& get_logfile() override;

  // The socket allows up to 32 bindings, but verify_bindings requires exactly Ni.
  tlm_utils::multi_passthrough_target_socket<TestbenchIn, 32> input_socket;

 protected:
  tlm_utils::peq_with_cb_and_phase<TestbenchIn> target_peq;
  // The payload event queue's callback receives no socket index, so the index is recorded here
  // before every notify.
  std::map<tlm::tlm_generic_payload*, unsigned int> target_socket_of_payload;
  sc_core::sc_event transaction_received_event;
  // This is the request held on each input, cleared only by the end of that same payload's
  // transaction.
  tlm::tlm_generic_payload* received_payload[Ni];
  // It is shown in the trace as transaction_pending, next to received_payload.
  tlm::tlm_generic_payload* pending_payload[Ni];
  // The buffers belong to the sink and hold 16 ints until set_packet_size replaces them.
  int* data_in[Ni];
  unsigned long long address_in[Ni];
  // The count rises when a request is accepted at END_REQ, not when its response ends.
  int nb_transactions_received[Ni];
  int packet_size_in[Ni];
  sc_core::sc_time end_req_time[Ni];
  sc_core::sc_time begin_resp_time[Ni];
  // This delay is added after the END_REQ delay before the internal phase sends the response.
  sc_core::sc_time response_delay;
  sc_core::sc_event end_req_phase_event[Ni];
  sc_core::sc_event begin_resp_phase_event[Ni];
  std::ofstream* logfile;
  sc_core::sc_trace_file* trace_file;
  trace_packet_testbench_t<Ni, 0> trace_packet;
  std::vector<std::string> input_connection_names;
  std::set<int> priority_channels_in;
  // The count is 1 while a non-priority input holds the shared channel and drops back to 0 through
  // the release method.
  int shared_channel_requests;
  sc_core::sc_event shared_channel_release_event;
  sc_core::sc_event shared_channel_in_ready_event;
  sc_core::sc_event send_end_req_event[Ni];

 public:
  std::string application_name;

 protected:
  Testbench_in_function<Ni> testbench_function;
  // These are input indices in END_RESP order, possibly repeated, and are drained by
  // TB_IF_get_sockets_with_new_transactions.
  std::vector<int> new_transactions;
  // The request held on the input has been accepted (END_REQ sent).
  bool request_accepted[Ni];

 public:
  TestbenchIn(sc_core::sc_module_name name, Testbench_in_function<Ni> body, std::ofstream& log,
              sc_core::sc_trace_file* tf);
  virtual ~TestbenchIn();

  TestbenchIn(const TestbenchIn&) = delete;
  TestbenchIn& operator=(const TestbenchIn&) = delete;

  // Elaboration.
  void add_preceding_module_connection_name(std::string name);
  void set_packet_size(std::string connection, int words);
  void set_end_req_time(std::string connection, sc_core::sc_time t);
  void set_begin_resp_time(std::string connection, sc_core::sc_time t);
  void verify_bindings();
  void info();

 protected:
  void before_end_of_elaboration() override;
  int get_input_socket_id(std::string connection) const;
  void peq_targ_callback(tlm::tlm_generic_payload& payload, const tlm::tlm_phase& phase);
  void send_end_req_method(int i);
  tlm::tlm_sync_enum send_end_req(int i, tlm::tlm_generic_payload& payload);
  void send_response(int i, tlm::tlm_generic_payload& payload);
  void decrement_nb_non_priority_channels_requests_in_method();
  void set_target_phase_end_req(int i);
  void set_target_phase_begin_resp(int i);
  void update_target_packet(int i);
  void update_target_packet(int i, tlm::tlm_phase phase);
  void add_timing_info(tlm::tlm_phase_enum phase, std::string connection, sc_core::sc_time t);

 private:
  // Position of an input's connection name; -1 with an error line when the
  // name names no input of this sink.
  int find_input_for_configuration(const std::string& connection, const char* operation,
                                   const char* check = nullptr) const;
  void log_verbose(const std::string& text);
  void run_body();
};

// ---------------------------------------------------------------------------

template <int Ni>
TestbenchIn<Ni>::TestbenchIn(sc_core::sc_module_name name, Testbench_in_function<Ni> body, std::ofstream& log,
                             sc_core::sc_trace_file* tf)
    : sc_core::sc_module(name),
      input_socket("input_socket"),
      target_peq(this, &TestbenchIn::peq_targ_callback),
      response_delay(500, sc_core::SC_US),
      logfile(&log),
      trace_file(tf),
      shared_channel_requests(0),
      testbench_function(body) {
  for (int i = 0; i < Ni; i++) {
    received_payload[i] = nullptr;
    pending_payload[i] = nullptr;
    // The buffer is value-initialised to 16 zeros, matching the default packet size of 16 words.
    data_in[i] = new int[16]();
    address_in[i] = 0;
    nb_transactions_received[i] = 0;
    packet_size_in[i] = 16;
    end_req_time[i] = sc_core::SC_ZERO_TIME;
    // BEGIN_RESP defaults to 50 us and END_REQ to zero delay, until changed by connection name.
    begin_resp_time[i] = sc_core::sc_time(50, sc_core::SC_US);
    request_accepted[i] = false;
    transaction_packet_t& transaction = trace_packet.target_packets[i].transaction;
    transaction_packet_t& pending = trace_packet.target_packets[i].transaction_pending;
    for (transaction_packet_t* packet : {&transaction, &pending}) {
      // Both trace packets start with the ASCII form of "NULL" as command and status.
      packet->command = static_cast<int>(Utils::string_to_ascii("NULL").to_int64());
      packet->address = 0;
      packet->data = 0;
      packet->status = static_cast<int>(Utils::string_to_ascii("NULL").to_int64());
    }
  }
  // The body thread is spawned during construction, so it starts with the simulation.
  sc_core::sc_spawn(sc_bind(&TestbenchIn::run_body, this), "testbench_in_thread");

  sc_core::sc_spawn_options release_options;
  release_options.spawn_method();
  // Because of dont_initialize, the release method does not run at start-up; it runs only when
  // shared_channel_release_event fires.
  release_options.dont_initialize();
  release_options.set_sensitivity(&shared_channel_release_event);
  sc_core::sc_spawn(sc_bind(&TestbenchIn::decrement_nb_non_priority_channels_requests_in_method, this),
                    "decrement_nb_non_priority_channels_requests_in_method", &release_options);

  // Spawns one method per input, sensitive to that input's event, with the index appended to its
  // name, for example "set_target_phase_end_req_process_0".
  auto spawn_method = [this](void (TestbenchIn::*method)(int), int index, sc_core::sc_event& event,
                             const std::string& prefix) {
    sc_core::sc_spawn_options options;
    options.spawn_method();
    options.dont_initialize();
    options.set_sensitivity(&event);
    sc_core::sc_spawn(sc_bind(method, this, index), (prefix + Utils::itoa(index)).c_str(), &options);
  };
  for (int i = 0; i < Ni; i++) {
    spawn_method(&TestbenchIn::set_target_phase_end_req, i, end_req_phase_event[i], "set_target_phase_end_req_process_");
    spawn_method(&TestbenchIn::set_target_phase_begin_resp, i, begin_resp_phase_event[i],
                 "set_target_phase_begin_resp_process_");
    spawn_method(&TestbenchIn::send_end_req_method, i, send_end_req_event[i], "set_end_req_process_process_");
  }

  sc_trace(trace_file, trace_packet, std::string(this->name()));
}

template <int Ni>
void TestbenchIn<Ni>::before_end_of_elaboration() {
  // Registered once the bindings are made: a registration before them creates a
  // binder of its own, and an unbound socket would then count one binding.
  input_socket.register_nb_transport_fw(this, &TestbenchIn::nb_transport_fw);
}

template <int Ni>
TestbenchIn<Ni>::~TestbenchIn() {
  for (int i = 0; i < Ni; i++) delete[] data_in[i];
}

template <int Ni>
void TestbenchIn<Ni>::run_body() {
  Simulation_controller::runBody([this] { testbench_function(*this); });
}

template <int Ni>
void TestbenchIn<Ni>::log_verbose(const std::string& text) {
  // Lines are written only when log generation is on and a log file is set.
  if (generate_logfile() && logfile != nullptr) *logfile << text << std::endl;
}

// ---------------------------------------------------------------------------
// Body services

template <int Ni>
const char* TestbenchIn<Ni>::TB_IF_name() const {
  return this->name();
}

template <int Ni>
std::string TestbenchIn<Ni>::TB_IF_get_instance_name() const {
  std::string full = this->name();
  // The instance name is what follows the first '/', so "app/sink" gives "sink". A name without a
  // slash is returned whole.
  std::size_t slash = full.find('/');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

template <int Ni>
std::string TestbenchIn<Ni>::TB_IF_get_instance_top_application_name() const {
  std::size_t slash = application_name.find('/');
  return slash == std::string::npos ? application_name : application_name.substr(slash + 1);
}

template <int Ni>
const sc_core::sc_event& TestbenchIn<Ni>::TB_IF_transaction_received_event() const {
  return transaction_received_event;
}

template <int Ni>
int TestbenchIn<Ni>::TB_IF_get_nb_transactions_received_per_socket(int i) const {
  // An index outside 0..Ni-1 ends the program instead of reading past the array.
  require_socket_index(i, Ni, Socket_side::Input, this->name(), "TB_IF_get_nb_transactions_received_per_socket");
  return nb_transactions_received[i];
}

template <int Ni>
int TestbenchIn<Ni>::TB_IF_get_nb_transactions_received_per_socket(std::string connection) const {
  // An unknown connection name ends the program inside get_input_socket_id.
  return this->TB_IF_get_nb_transactions_received_per_socket(get_input_socket_id(connection));
}

template <int Ni>
int TestbenchIn<Ni>::TB_IF_get_nb_transactions_received() const {
  int total = 0;
  for (int i = 0; i < Ni; i++) total += nb_transactions_received[i];
  return total;
}

template <int Ni>
int* TestbenchIn<Ni>::TB_IF_get_data_in_ptr(int i) const {
  require_socket_index(i, Ni, Socket_side::Input, this->name(), "TB_IF_get_data_in_ptr");
  // The buffer itself is returned: each newly accepted request on that input overwrites it.
  return data_in[i];
}

template <int Ni>
int* TestbenchIn<Ni>::TB_IF_get_data_in_ptr(std::string connection) const {
  return this->TB_IF_get_data_in_ptr(get_input_socket_id(connection));
}

template <int Ni>
void TestbenchIn<Ni>::TB_IF_notify_simulation_controller(bool ok) {
  // The application is reported complete under its full name, with the body's verdict.
  Reconfiguration_manager_base::endApplication(std::string(application_name), ok);
}

template <int Ni>
int TestbenchIn<Ni>::TB_IF_get_packet_size(int i) const {
  require_socket_index(i, Ni, Socket_side::Input, this->name(), "TB_IF_get_packet_size");
  return packet_size_in[i];
}

template <int Ni>
int TestbenchIn<Ni>::TB_IF_get_input_socket_id(std::string connection) const {
  return get_input_socket_id(connection);
}

template <int Ni>
std::string TestbenchIn<Ni>::TB_IF_get_connection_name(int i) const {
  // A bad index throws std::out_of_range here instead of ending the program.
  return input_connection_names.at(i);
}

template <int Ni>
std::vector<int> TestbenchIn<Ni>::TB_IF_get_sockets_with_new_transactions() {
  // The list is copied and then cleared, so each call reports only the inputs completed since the
  // previous call.
  std::vector<int> result = new_transactions;
  new_transactions.clear();
  return result;
}

template <int Ni>
std::ofstream& TestbenchIn<Ni>::get_logfile() {
  return *logfile;
}

template <int Ni>
int TestbenchIn<Ni>::get_input_socket_id(std::string connection) const {
  // Names are added in socket order, so the position of the first matching name is the socket
  // index. An unknown name ends the program with status 3.
  for (std::size_t k = 0; k < input_connection_names.size(); k++)
    if (input_connection_names[k] == connection) return static_cast<int>(k);
  Simulation_controller::exitForError("Error: Testbench unable to retrieve input socket ID via connection name", 3);
}

// ---------------------------------------------------------------------------
// Elaboration

template <int Ni>
void TestbenchIn<Ni>::add_preceding_module_connection_name(std::string name) {
  // The order of these calls fixes which socket index each connection name refers to.
  input_connection_names.push_back(name);
}

template <int Ni>
int TestbenchIn<Ni>::find_input_for_configuration(const std::string& connection, const char* operation,
                                                  const char* check) const {
  return find_configured_connection(input_connection_names, Ni, Socket_side::Input, connection, this->name(),
                                    operation, check);
}

template <int Ni>
void TestbenchIn<Ni>::set_packet_size(std::string connection, int words) {
  int k = find_input_for_configuration(connection, "set_packet_size", "socketID < Ni");
  // An unknown connection leaves the buffer and the packet size unchanged.
  if (k < 0) return;
  replace_packet_buffer(data_in[k], packet_size_in[k], words, this->name());
}

template <int Ni>
void TestbenchIn<Ni>::set_end_req_time(std::string connection, sc_core::sc_time t) {
  add_timing_info(tlm::END_REQ, connection, t);
}

template <int Ni>
void TestbenchIn<Ni>::set_begin_resp_time(std::string connection, sc_core::sc_time t) {
  add_timing_info(tlm::BEGIN_RESP, connection, t);
}

template <int Ni>
void TestbenchIn<Ni>::add_timing_info(tlm::tlm_phase_enum phase, std::string connection, sc_core::sc_time t) {
  // Only END_REQ and BEGIN_RESP timings are kept; any other phase is reported and ignored.
  if (phase != tlm::END_REQ && phase != tlm::BEGIN_RESP) {
    std::cerr << "ERROR: Phase not recognized!" << std::endl;
    return;
  }
  int k = find_input_for_configuration(connection, "add_timing_info");
  if (k < 0) return;
  if (phase == tlm::END_REQ)
    end_req_time[k] = t;
  else
    begin_resp_time[k] = t;
}

template <int Ni>
void TestbenchIn<Ni>::verify_bindings() {
  // Anything other than exactly Ni bindings ends the program with status -1.
  if (input_socket.size() != Ni) {
    std::cerr << "ERROR: Incorrect bindings for module " << this->name() << "! Exiting..." << std::endl;
    Simulation_controller::exitProcess(-1);
  }
}

template <int Ni>
void TestbenchIn<Ni>::info() {
  if (!generate_logfile()) return;
  std::ostream& log = *logfile;
  log << std::endl;
  log << "Testbench " << this->name() << ":" << std::endl;
  for (int i = 0; i < Ni; i++) {
    // An input that has no connection name is listed with an empty name.
    std::string connection = i < static_cast<int>(input_connection_names.size()) ? input_connection_names[i] : "";
    log << "Input socket " << i << " (Connection " << connection << "):" << std::endl;
    if (priority_channels_in.count(i)) log << "  Priority channel" << std::endl;
    log << "  Packet size: " << packet_size_in[i] << std::endl;
    log << "  END_REQ time: " << end_req_time[i] << std::endl;
    log << "  BEGIN_RESP time: " << begin_resp_time[i] << std::endl;
  }
}

// ---------------------------------------------------------------------------
// Target side of the data protocol

template <int Ni>
tlm::tlm_sync_enum TestbenchIn<Ni>::nb_transport_fw(int i, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase,
                                                    sc_core::sc_time& delay) {
  require_socket_index(i, Ni, Socket_side::Input, this->name(), "nb_transport_fw");
  // Byte enables are refused at once: the call returns TLM_COMPLETED with an error status and
  // nothing is queued.
  if (payload.get_byte_enable_ptr() != nullptr) {
    payload.set_response_status(tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE);
    return tlm::TLM_COMPLETED;
  }
  // Capacity is in bytes: 16 words give 64. A negative size counts as 0, so every non-empty
  // payload is refused.
  unsigned int capacity = 4u * static_cast<unsigned int>(packet_size_in[i] > 0 ? packet_size_in[i] : 0);
  // Both the buffer and the streaming width bound the length: 64 bytes with a width of 32 gives a
  // burst error.
  if (payload.get_data_length() > std::min(payload.get_streaming_width(), capacity)) {
    payload.set_response_status(tlm::TLM_BURST_ERROR_RESPONSE);
    return tlm::TLM_COMPLETED;
  }
  target_socket_of_payload[&payload] = i;
  target_peq.notify(payload, phase, delay);
  // TLM_ACCEPTED means the transaction continues later on the backward path.
  return tlm::TLM_ACCEPTED;
}

template <int Ni>
void TestbenchIn<Ni>::peq_targ_callback(tlm::tlm_generic_payload& payload, const tlm::tlm_phase& phase) {
  int i = target_socket_of_payload[&payload];
  if (phase == tlm::BEGIN_REQ) {
    // The acquire is matched by a release at END_RESP, or when the initiator answers
    // TLM_COMPLETED.
    payload.acquire();
    // A request not yet accepted is never dropped for a newer one.
    if (received_payload[i] != nullptr && !request_accepted[i]) {
      // The newer request is answered at once with a command error and never stored, so the held
      // request keeps the input.
      payload.set_response_status(tlm::TLM_COMMAND_ERROR_RESPONSE);
      send_response(i, payload);
      return;
    }
    // The notification is immediate: the method runs later in the same evaluation phase, once this
    // callback has returned, so it sees the payload stored on the next lines.
    send_end_req_event[i].notify();
    received_payload[i] = &payload;
    request_accepted[i] = false;
    update_target_packet(i, tlm::BEGIN_REQ);
  } else if (phase == tlm::END_REQ || phase == tlm::BEGIN_RESP) {
    // A target must never receive END_REQ or BEGIN_RESP on the forward path.
    SC_REPORT_FATAL("TLM-2", "Illegal transaction phase received by target");
  } else if (phase == tlm::END_RESP) {
    // Only the end of this payload's own transaction clears the input: a newer
    // request may already be held there.
    if (received_payload[i] == &payload) received_payload[i] = nullptr;
    // Only responses that succeeded are reported to the body.
    if (payload.is_response_ok()) {
      new_transactions.push_back(i);
      transaction_received_event.notify();
    }
    update_target_packet(i, tlm::END_RESP);
    payload.release();
  } else if (phase == internal_ph_tb) {
    // The internal phase comes response_delay after END_REQ and always answers OK.
    payload.set_response_status(tlm::TLM_OK_RESPONSE);
    send_response(i, payload);
    update_target_packet(i);
  }
}

template <int Ni>
void TestbenchIn<Ni>::send_end_req_method(int i) {
  tlm::tlm_generic_payload* payload = received_payload[i];
  if (payload == nullptr || request_accepted[i]) {
    // With no arguments, next_trigger restores the static sensitivity to send_end_req_event.
    sc_core::next_trigger();
    return;
  }
  if (priority_channels_in.count(i) == 0) {
    // While another non-priority request holds the channel, the method waits on the ready event
    // instead of its own event.
    if (shared_channel_requests != 0) {
      log_verbose(sc_core::sc_time_stamp().to_string() + ": " + this->name() +
                  ": (I) request already in progress in shared channel, waiting for shared_channel_in_ready_event");
      sc_core::next_trigger(shared_channel_in_ready_event);
      return;
    }
    // This input now holds the shared channel until the release event lowers the count.
    shared_channel_requests = 1;
  }
  address_in[i] = payload->get_address();
  if (payload->get_data_ptr() != nullptr && data_in[i] != nullptr)
    std::memcpy(data_in[i], payload->get_data_ptr(), payload->get_data_length());
  // The flag is set before END_REQ is sent, so a later wake-up does not accept the same request
  // twice.
  request_accepted[i] = true;
  send_end_req(i, *payload);
  sc_core::next_trigger();
}

template <int Ni>
tlm::tlm_sync_enum TestbenchIn<Ni>::send_end_req(int i, tlm::tlm_generic_payload& payload) {
  tlm::tlm_phase phase = tlm::END_REQ;
  sc_core::sc_time delay = end_req_time[i];
  tlm::tlm_sync_enum status = input_socket[i]->nb_transport_bw(payload, phase, delay);
  if (status == tlm::TLM_COMPLETED) {
    // The initiator has ended the transaction: free the input and the channel.
    if (received_payload[i] == &payload) received_payload[i] = nullptr;
    if (priority_channels_in.count(i) == 0) shared_channel_release_event.notify(delay);
    payload.release();
    return status;
  }
  end_req_phase_event[i].notify(delay);
  // With end_req_time 0 and the 500 us response_delay, the response phase and the channel release
  // both come 500 us after END_REQ.
  sc_core::sc_time t = delay + response_delay;
  target_socket_of_payload[&payload] = i;
  target_peq.notify(payload, internal_ph_tb, t);
  if (priority_channels_in.count(i) == 0) shared_channel_release_event.notify(t);
  // Counted only on this path: a request the initiator completes at END_REQ is not counted.
  nb_transactions_received[i] += 1;
  return status;
}

template <int Ni>
void TestbenchIn<Ni>::decrement_nb_non_priority_channels_requests_in_method() {
  // The count never drops below zero. Reaching zero wakes any non-priority input that is waiting.
  if (shared_channel_requests <= 0) return;
  shared_channel_requests -= 1;
  if (shared_channel_requests == 0) shared_channel_in_ready_event.notify();
}

template <int Ni>
void TestbenchIn<Ni>::send_response(int i, tlm::tlm_generic_payload& payload) {
  tlm::tlm_phase phase = tlm::BEGIN_RESP;
  sc_core::sc_time delay = begin_resp_time[i];
  tlm::tlm_sync_enum status = input_socket[i]->nb_transport_bw(payload, phase, delay);
  begin_resp_phase_event[i].notify(delay);
  // TLM_UPDATED means the initiator moved the phase to END_RESP, which is queued so the END_RESP
  // branch runs after the delay.
  if (status == tlm::TLM_UPDATED) {
    target_socket_of_payload[&payload] = i;
    target_peq.notify(payload, phase, delay);
  } else if (status == tlm::TLM_COMPLETED) {
    if (received_payload[i] == &payload) received_payload[i] = nullptr;
    payload.release();
  }
}

// ---------------------------------------------------------------------------
// Trace

template <int Ni>
void TestbenchIn<Ni>::set_target_phase_end_req(int i) {
  require_socket_index(i, Ni, Socket_side::Input, this->name(), "set_target_phase_end_req", "id < Ni");
  trace_packet.target_packets[i].phase = tlm_phase_to_ascii(tlm::END_REQ);
}

template <int Ni>
void TestbenchIn<Ni>::set_target_phase_begin_resp(int i) {
  require_socket_index(i, Ni, Socket_side::Input, this->name(), "set_target_phase_begin_resp", "id < Ni");
  trace_packet.target_packets[i].phase = tlm_phase_to_ascii(tlm::BEGIN_RESP);
}

template <int Ni>
void TestbenchIn<Ni>::update_target_packet(int i) {
  require_socket_index(i, Ni, Socket_side::Input, this->name(), "update_target_packet", "id < Ni");
  // The trace shows the payloads held right now; an input that has been cleared traces a null
  // payload.
  trace_packet.target_packets[i].transaction.update_transaction(received_payload[i]);
  trace_packet.target_packets[i].transaction_pending.update_transaction(pending_payload[i]);
}

template <int Ni>
void TestbenchIn<Ni>::update_target_packet(int i, tlm::tlm_phase phase) {
  update_target_packet(i);
  trace_packet.target_packets[i].phase = tlm_phase_to_ascii(phase);
}

#endif
