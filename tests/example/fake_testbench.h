/*
 * Test doubles for the testbench interfaces, each with one socket. FakeSource copies its whole
 * words array into sends on every send request. It then spawns a process that fills in that
 * record's start time one delta later, and notifies its response event after response_delay(k).
 * FakeSink fires its received event only when the test calls deliver(), and records every
 * controller notification in order. Every socket id lookup returns 0. get_logfile hands out a
 * stream that is never opened, so writes to it produce nothing.
 */
#ifndef TARVEL_TESTS_FAKE_TESTBENCH_H
#define TARVEL_TESTS_FAKE_TESTBENCH_H

// Source and sink testbenches as their bodies see them: a source that records
// every send and answers it after a delay the test chooses, and a sink whose
// transactions the test delivers.

#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <systemc>
#include <vector>

#include "testbench_in.h"
#include "testbench_out.h"
#include "user_parameters.h"

// One recorded send: the simulation time of the request, a copy of all 20 words including the
// guard tail, tasks_execution_time at that moment, the start time filled in one delta later, and
// the transaction id then current.
struct FakeSend {
  sc_core::sc_time time;
  std::array<int, 20> words;
  int execution_mode;
  sc_core::sc_time start_time;
  int transaction_id;
};

class FakeSource : public Testbench_out_interface<1> {
 public:
  // Fill value for the whole words array. Words 16 to 19 lie beyond the default packet_size of 16,
  // so a body that writes past its packet changes them, and the copy kept in sends shows it.
  static constexpr int GUARD = -7;
  FakeSource(std::string name, std::string application) : name(std::move(name)), application(std::move(application)) {
    words.fill(GUARD);
  }

  std::string name, application;
  sc_core::sc_time period;
  int packet_size = 16;
  std::array<int, 20> words;  // 16 words and a guard beyond them
  // Delay of the answer to send number k.
  std::function<sc_core::sc_time(int)> response_delay = [](int) { return sc_core::sc_time(1, sc_core::SC_MS); };
  std::vector<FakeSend> sends;
  int transaction_id = 0;
  std::ofstream never_used;

  const char* TB_IF_name() const override { return name.c_str(); }
  std::string TB_IF_get_instance_name() const override { return name; }
  std::string TB_IF_get_instance_top_application_name() const override {
    // Returns the part after the first slash, e.g. "E2E/App0_0" gives "App0_0". With no slash,
    // find gives npos, npos + 1 wraps to 0, and the whole name is returned.
    return application.substr(application.find('/') + 1);
  }
  // Both overloads ignore the socket and hand out the same buffer, so all sockets share words. The
  // const_cast lets the const interface return a writable pointer into this object.
  int* TB_IF_get_data_out_ptr(int) const override { return const_cast<int*>(words.data()); }
  int* TB_IF_get_data_out_ptr(std::string) const override { return const_cast<int*>(words.data()); }
  void TB_IF_nb_send_data(int) override { TB_IF_nb_send_all_data(); }
  void TB_IF_nb_send_data(std::string) override { TB_IF_nb_send_all_data(); }
  void TB_IF_nb_send_all_data() override {
    // The body stamps the start time just after asking for the send.
    int k = static_cast<int>(sends.size());
    // The spawned process reaches the record through its index k rather than a reference, because
    // a later push_back may reallocate sends.
    sends.push_back({sc_core::sc_time_stamp(), words, tasks_execution_time, sc_core::SC_ZERO_TIME, transaction_id});
    sc_core::sc_spawn([this, k] {
      // Waiting one delta lets the body run past its send call first, so the value copied is the
      // start time set after the send, not the earlier one.
      sc_core::wait(sc_core::SC_ZERO_TIME);
      sends[k].start_time = application_start_time;
    });
    // A timed notify on an event that already has an earlier pending notification is dropped by
    // SystemC. Overlapping sends therefore fire once, at the earliest due answer.
    responses.notify(response_delay(k));
  }
  const sc_core::sc_event& TB_IF_all_responses_received_event() const override { return responses; }
  void TB_IF_increment_current_transaction_id() override { transaction_id++; }
  std::string TB_IF_getApplicationName() override { return application; }
  sc_core::sc_time TB_IF_get_period() const override { return period; }
  void TB_IF_add_execution_mode_command_to_queue(std::string, std::string, sc_core::sc_time) override {}
  int TB_IF_get_packet_size(int) const override { return packet_size; }
  int TB_IF_get_packet_size(std::string) const override { return packet_size; }
  int TB_IF_get_output_socket_id(std::string) const override { return 0; }
  std::ofstream& get_logfile() override { return never_used; }

 private:
  sc_core::sc_event responses;
};

class FakeSink : public Testbench_in_interface<1> {
 public:
  FakeSink(std::string name, std::string application) : name(std::move(name)), application(std::move(application)) {}

  std::string name, application;
  std::vector<bool> notifications;
  // Zero-initialised and returned for every input socket; tests fill it before calling deliver().
  int data[16] = {};
  std::ofstream never_used;

  // One transaction ends now.
  void deliver() { received.notify(sc_core::SC_ZERO_TIME); }

  const char* TB_IF_name() const override { return name.c_str(); }
  std::string TB_IF_get_instance_name() const override { return name; }
  std::string TB_IF_get_instance_top_application_name() const override {
    return application.substr(application.find('/') + 1);
  }
  const sc_core::sc_event& TB_IF_transaction_received_event() const override { return received; }
  // The counts stay 0 whatever has been delivered.
  int TB_IF_get_nb_transactions_received_per_socket(int) const override { return 0; }
  int TB_IF_get_nb_transactions_received_per_socket(std::string) const override { return 0; }
  int TB_IF_get_nb_transactions_received() const override { return 0; }
  int* TB_IF_get_data_in_ptr(int) const override { return const_cast<int*>(data); }
  int* TB_IF_get_data_in_ptr(std::string) const override { return const_cast<int*>(data); }
  // Appends each verdict in call order, so tests can check both how many were sent and which.
  void TB_IF_notify_simulation_controller(bool ok) override { notifications.push_back(ok); }
  int TB_IF_get_packet_size(int) const override { return 16; }
  int TB_IF_get_input_socket_id(std::string) const override { return 0; }
  std::string TB_IF_get_connection_name(int) const override { return "in"; }
  // No socket ever reports new transactions, so a body walking this list finds none.
  std::vector<int> TB_IF_get_sockets_with_new_transactions() override { return {}; }
  std::ofstream& get_logfile() override { return never_used; }

 private:
  sc_core::sc_event received;
};

#endif
