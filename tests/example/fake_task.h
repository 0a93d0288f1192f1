/*
 * Stands in for a task module as a user algorithm body sees it: FakeTask implements
 * User_algorithm_interface with 16-word buffers per input and output that the test fills and
 * reads, and ready flags per input that the test sets through deliver. Blocking receives wait on
 * an input's arrival event until its flag is set, release calls clear the flags again, and
 * end_of_algorithm counts activations and raises the kill flag once activations_before_kill is
 * reached. Connection names map to indices by their position in the input and output name lists.
 * Many services append a timestamped entry to calls, and each instance writes a log file in /tmp
 * that log_text reads back and the destructor removes.
 */
#ifndef TARVEL_TESTS_FAKE_TASK_H
#define TARVEL_TESTS_FAKE_TASK_H

// A task module as a body sees it: data buffers the test fills, inputs that
// become ready when the test says so, a record of every call with its time,
// and a log file the test reads back.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <systemc>
#include <vector>

#include "module_interfaces.h"

// A recorded service call: its name, with the connection or index when it has one, and the
// simulation time it was made.
struct FakeCall {
  std::string what;
  sc_core::sc_time time;
};

template <int Ni, int No>
class FakeTask : public User_algorithm_interface<Ni, No> {
 public:
  static constexpr int WORDS = 16;

  // Every buffer starts zeroed, every length at WORDS * 4 = 64, every address at 0 and every input
  // not ready.
  FakeTask(std::string name, std::vector<std::string> inputs, std::vector<std::string> outputs)
      : name(std::move(name)), input_names(std::move(inputs)), output_names(std::move(outputs)) {
    // Log names combine the process id with a counter that grows with each construction.
    static int counter = 0;
    log_path = "/tmp/tarvel_fake_task_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".log";
    log.open(log_path);
    for (int i = 0; i < Ni; i++) {
      for (int w = 0; w < WORDS; w++) in[i][w] = 0;
      in_length[i] = WORDS * 4;
      address_in[i] = 0;
      ready[i] = false;
    }
    for (int o = 0; o < No; o++) {
      for (int w = 0; w < WORDS; w++) out[o][w] = 0;
      out_length[o] = WORDS * 4;
      address_out[o] = 0;
    }
  }
  ~FakeTask() override { std::remove(log_path.c_str()); }

  // Makes input i ready now (as a received transaction would).
  void deliver(int i) {
    // The flag is set before the notification, so a waiter woken one delta later sees it; if
    // nobody waits yet, the flag alone lets the next receive pass.
    ready[i] = true;
    arrival[i].notify(sc_core::SC_ZERO_TIME);
  }
  std::string log_text() {
    log.flush();
    std::ifstream f(log_path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Prefix match, so "b_data_received" returns both the named and the indexed forms.
  std::vector<std::string> calls_named(const std::string& prefix) const {
    std::vector<std::string> r;
    for (const FakeCall& c : calls)
      if (c.what.compare(0, prefix.size(), prefix) == 0) r.push_back(c.what);
    return r;
  }
  sc_core::sc_time time_of(const std::string& what, int occurrence = 0) const {
    for (const FakeCall& c : calls)
      if (c.what == what && occurrence-- == 0) return c.time;
    // A missing call gives zero time, the same as a call made at time 0.
    return sc_core::SC_ZERO_TIME;
  }

  // Test controls.
  std::string name;
  std::string top_application = "App0_0";
  std::vector<std::string> input_names, output_names;
  int in[Ni][WORDS];
  int out[No][WORDS];
  int in_length[Ni];
  int out_length[No];
  unsigned long long address_in[Ni];
  unsigned long long address_out[No];
  bool ready[Ni];
  sc_core::sc_event arrival[Ni];
  sc_core::sc_time wcet, bcet;
  int preemption_points = 0;
  // With the default 1, the first end_of_algorithm already sets kill.
  int activations_before_kill = 1;
  // Called at every b_all_data_received / b_data_received before waiting,
  // with the activation number; lets a test feed inputs per activation.
  std::function<void(int)> before_receive;
  // Called at every send of an output, with the output index.
  std::function<void(int)> on_send;

  std::vector<FakeCall> calls;
  int activations = 0;
  bool kill = false;

  // The services.
  int* get_data_in_ptr(int i) override { return in[i]; }
  int* get_data_in_ptr(std::string c) override { return in[in_index(c)]; }
  int* get_data_out_ptr(int o) override { return out[o]; }
  int* get_data_out_ptr(std::string c) override { return out[out_index(c)]; }
  unsigned long long get_address_in(int i) const override { return address_in[i]; }
  unsigned long long get_address_in(std::string c) const override { return address_in[in_index(c)]; }
  void set_address_out(int o, unsigned long long a) override { address_out[o] = a; }
  void set_address_out(std::string c, unsigned long long a) override { address_out[out_index(c)] = a; }
  int get_data_in_length(int i) const override { return in_length[i]; }
  int get_data_in_length(std::string c) const override { return in_length[in_index(c)]; }
  int get_data_out_length(int o) const override { return out_length[o]; }
  int get_data_out_length(std::string c) const override { return out_length[out_index(c)]; }
  sc_core::sc_time get_WCET() const override { return wcet; }
  sc_core::sc_time get_BCET() const override { return bcet; }
  int get_input_socket_id(std::string c) const override { return in_index(c); }
  int get_output_socket_id(std::string c) const override { return out_index(c); }
  // kill stays set once raised; nothing here clears it.
  void end_of_algorithm() override {
    record("end_of_algorithm");
    activations++;
    if (activations >= activations_before_kill) kill = true;
  }
  void preemption_point() override { record("preemption_point"); }
  void b_execution_requested() override { record("b_execution_requested"); }
  // Advances simulated time, so it must be called from a simulation thread.
  void compute(sc_core::sc_time d) override {
    record("compute");
    sc_core::wait(d);
  }
  void set_algorithm_running() override { record("set_algorithm_running"); }
  void set_algorithm_idle() override { record("set_algorithm_idle"); }
  void set_algorithm_waiting() override { record("set_algorithm_waiting"); }
  // Returns an event that is never notified.
  const sc_core::sc_event& update_user_algorithm() const override { return never; }
  void wait_for_update_user_algorithm() override { record("wait_for_update_user_algorithm"); }
  // Returns a reference, so a body holding it sees the flag end_of_algorithm sets.
  bool& kill_user_algorithm() override { return kill; }
  void b_data_received(std::string c) override {
    record("b_data_received(" + c + ")");
    if (before_receive) before_receive(activations);
    wait_ready(in_index(c));
  }
  void b_data_received(int i) override {
    record("b_data_received(" + std::to_string(i) + ")");
    wait_ready(i);
  }
  void b_all_data_received() override {
    record("b_all_data_received");
    if (before_receive) before_receive(activations);
    for (int i = 0; i < Ni; i++) wait_ready(i);
  }
  bool nb_data_received(std::string c) override { return ready[in_index(c)]; }
  bool nb_data_received(int i) override { return ready[i]; }
  bool nb_all_data_received() override {
    for (int i = 0; i < Ni; i++)
      if (!ready[i]) return false;
    return true;
  }
  void nb_send_data(std::string c) override { send(out_index(c)); }
  void nb_send_data(int o) override { send(o); }
  // Records its own entry, then one send entry per output in index order.
  void nb_send_all_data() override {
    record("nb_send_all_data");
    for (int o = 0; o < No; o++) send(o);
  }
  // Blocking sends are only recorded, and every sent query reports true at once.
  void b_send_data(std::string) override { record("b_send_data"); }
  void b_send_data(int) override { record("b_send_data"); }
  void b_send_all_data() override { record("b_send_all_data"); }
  void b_data_sent(int) override { record("b_data_sent"); }
  void b_data_sent(std::string) override { record("b_data_sent"); }
  void b_all_data_sent() override { record("b_all_data_sent"); }
  bool nb_data_sent(int) override { return true; }
  bool nb_data_sent(std::string) override { return true; }
  bool nb_all_data_sent() override { return true; }
  void start_new_transaction_sequence(int) override { record("start_new_transaction_sequence(o)"); }
  void start_new_transaction_sequence(std::string) override { record("start_new_transaction_sequence(c)"); }
  void start_new_transaction_sequence() override { record("start_new_transaction_sequence"); }
  bool is_channel_transient(std::string) override { return false; }
  bool is_channel_transient(int) override { return false; }
  std::string get_algorithm_execution_mode() override { return "Default"; }
  bool is_algorithm_execution_mode(std::string m) override { return m == "Default"; }
  // Clearing the flag makes the next receive on this input block until deliver is called again.
  void release_input_socket(int i) override {
    record("release_input_socket(" + std::to_string(i) + ")");
    ready[i] = false;
  }
  void release_input_socket(std::string c) override {
    record("release_input_socket(" + c + ")");
    ready[in_index(c)] = false;
  }
  void release_all_input_sockets() override {
    record("release_all_input_sockets");
    for (int i = 0; i < Ni; i++) ready[i] = false;
  }
  const char* get_name() const override { return name.c_str(); }
  std::string get_top_application_name() const override { return top_application; }
  int get_nb_preemption_points() override { return preemption_points; }
  void wait_until_next_period() override { record("wait_until_next_period"); }
  std::ofstream& get_logfile() override { return log; }

 private:
  void record(const std::string& what) { calls.push_back({what, sc_core::sc_time_stamp()}); }
  void wait_ready(int i) {
    while (!ready[i]) sc_core::wait(arrival[i]);
  }
  void send(int o) {
    // at() throws when the output index has no name in output_names.
    record("send(" + output_names.at(o) + ")");
    if (on_send) on_send(o);
  }
  int in_index(const std::string& c) const { return index_of(input_names, c); }
  int out_index(const std::string& c) const { return index_of(output_names, c); }
  static int index_of(const std::vector<std::string>& names, const std::string& c) {
    for (std::size_t k = 0; k < names.size(); k++)
      if (names[k] == c) return static_cast<int>(k);
    // An unknown connection name throws instead of indexing outside the buffers.
    throw std::out_of_range("unknown connection " + c);
  }

  std::string log_path;
  std::ofstream log;
  sc_core::sc_event never;
};

#endif
