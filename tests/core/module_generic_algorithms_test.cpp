// The generic task bodies, run against a recording stand-in of their module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fake_manager.h"
#include "generic_algorithms.h"

using sc_core::sc_time;
using sc_core::SC_MS;
using sc_core::SC_US;

namespace {

// Time helpers.
sc_time us(double v) { return sc_time(v, SC_US); }
sc_time ms(double v) { return sc_time(v, SC_MS); }
// `ps` takes a raw value: picoseconds at the default time resolution.
sc_time ps(sc_dt::uint64 v) { return sc_time::from_value(v); }

// One service call made by the body, with the simulation time at which it was made.
struct Call {
  std::string what;
  sc_time at;
};

// Records what the body asks of its module; the data services act on plain buffers.
template <int Ni, int No>
class RecordingHost : public User_algorithm_interface<Ni, No> {
 public:
  // A fixed name makes the log lines start with ": T ".
  std::string name = "T";
  TestLog log;
  sc_time wcet = us(10), bcet = us(5);
  int nb_points = 0;
  // `wait_for_update_user_algorithm` sets the kill flag once this many activations have ended.
  // With 1, a body returns after its first activation.
  int activations_before_kill = 1;
  std::vector<Call> calls;
  std::vector<sc_time> computed;
  // Each input buffer holds 16 words; tests resize them per case.
  std::vector<std::vector<int>> in = std::vector<std::vector<int>>(Ni, std::vector<int>(16, 0));
  // Only output 0 has a buffer; other outputs get a null pointer.
  std::vector<int> out = std::vector<int>(16, 0);
  unsigned long long address_in[Ni] = {};
  unsigned long long address_out = 0;
  bool transient[Ni] = {};
  bool received[Ni] = {};
  bool kill = false;
  int activations = 0;

  std::vector<std::string> call_names() const {
    std::vector<std::string> names;
    for (const Call& c : calls) names.push_back(c.what);
    return names;
  }
  // Searches from the end, so it finds the latest call. It returns zero time if the service was
  // never called.
  sc_time time_of_last(const std::string& what) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->what == what) return it->at;
    return sc_core::SC_ZERO_TIME;
  }

  void note(const std::string& what) { calls.push_back({what, sc_core::sc_time_stamp()}); }

  int* get_data_in_ptr(int i) override { return in.at(i).data(); }
  int* get_data_in_ptr(std::string) override { return nullptr; }
  int* get_data_out_ptr(int o) override { return o == 0 ? out.data() : nullptr; }
  int* get_data_out_ptr(std::string) override { return nullptr; }
  unsigned long long get_address_in(int i) const override { return address_in[i]; }
  unsigned long long get_address_in(std::string) const override { return 0; }
  void set_address_out(int o, unsigned long long a) override {
    if (o == 0) address_out = a;
  }
  void set_address_out(std::string, unsigned long long) override {}
  // Lengths are in bytes at 4 bytes per word, so a 16-word buffer reports 64.
  int get_data_in_length(int i) const override { return 4 * static_cast<int>(in.at(i).size()); }
  int get_data_in_length(std::string) const override { return 0; }
  int get_data_out_length(int) const override { return 4 * static_cast<int>(out.size()); }
  int get_data_out_length(std::string) const override { return 0; }
  sc_time get_WCET() const override { return wcet; }
  sc_time get_BCET() const override { return bcet; }
  int get_input_socket_id(std::string) const override { return -1; }
  int get_output_socket_id(std::string) const override { return -1; }
  void end_of_algorithm() override {
    note("end_of_algorithm");
    activations++;
  }
  void preemption_point() override { note("preemption_point"); }
  void b_execution_requested() override { note("b_execution_requested"); }
  // Waits the full duration with no operating-point scaling. That isolates the body's own slicing
  // from the module's rescaling.
  void compute(sc_time d) override {
    note("compute");
    computed.push_back(d);
    sc_core::wait(d);
  }
  void set_algorithm_running() override { note("set_algorithm_running"); }
  void set_algorithm_idle() override { note("set_algorithm_idle"); }
  void set_algorithm_waiting() override { note("set_algorithm_waiting"); }
  const sc_core::sc_event& update_user_algorithm() const override { return event_; }
  // Does not wait on `event_`; it only decides whether the body should stop.
  void wait_for_update_user_algorithm() override {
    note("wait_for_update_user_algorithm");
    kill = activations >= activations_before_kill;
  }
  bool& kill_user_algorithm() override { return kill; }
  void b_data_received(std::string) override {}
  void b_data_received(int) override {}
  void b_all_data_received() override { note("b_all_data_received"); }
  bool nb_data_received(std::string) override { return false; }
  bool nb_data_received(int i) override { return received[i]; }
  bool nb_all_data_received() override { return false; }
  void nb_send_data(std::string) override {}
  void nb_send_data(int) override {}
  void nb_send_all_data() override { note("nb_send_all_data"); }
  void b_send_data(std::string) override {}
  void b_send_data(int) override {}
  void b_send_all_data() override {}
  void b_data_sent(int) override {}
  void b_data_sent(std::string) override {}
  void b_all_data_sent() override { note("b_all_data_sent"); }
  bool nb_data_sent(int) override { return true; }
  bool nb_data_sent(std::string) override { return true; }
  bool nb_all_data_sent() override { return true; }
  void start_new_transaction_sequence(int) override {}
  void start_new_transaction_sequence(std::string) override {}
  void start_new_transaction_sequence() override { note("start_new_transaction_sequence"); }
  bool is_channel_transient(std::string) override { return false; }
  bool is_channel_transient(int i) override { return transient[i]; }
  std::string get_algorithm_execution_mode() override { return "Default"; }
  bool is_algorithm_execution_mode(std::string mode) override { return mode == "Default"; }
  void release_input_socket(int) override {}
  void release_input_socket(std::string) override {}
  void release_all_input_sockets() override { note("release_all_input_sockets"); }
  const char* get_name() const override { return name.c_str(); }
  std::string get_top_application_name() const override { return "App"; }
  int get_nb_preemption_points() override { return nb_points; }
  // Returns at once, so no period or offset delays the trace.
  void wait_until_next_period() override { note("wait_until_next_period"); }
  std::ofstream& get_logfile() override { return log.stream; }

 private:
  sc_core::sc_event event_;
};

// Runs a body to its end from a thread process. The `terminated()` check avoids waiting for an
// event that has already been notified.
template <int Ni, int No, typename Body>
void run_body(RecordingHost<Ni, No>& host, Body body) {
  sc_core::sc_process_handle h = sc_core::sc_spawn(sc_bind(body, sc_ref(host)));
  if (!h.terminated()) sc_core::wait(h.terminated_event());
}

// The first time from now whose raw value seeds a draw with x mod 101 = target.
sc_time seed_time_for(int target) {
  sc_dt::uint64 t = sc_core::sc_time_stamp().value() + 1;
  while (true) {
    srand(static_cast<unsigned int>(t & 0xFFFFFFFFull));
    if (rand() % 101 == target) return sc_time::from_value(t);
    t++;
  }
}

// Covers the modes: 0 uses the WCET, 1 the BCET, and 2 a draw. With a draw of 50 the time lies
// halfway between 2 ms and 10 ms, giving 6 ms. Mode 3 takes the BCET but logs no execution-time
// line.
TEST(GenericAlgorithms, ExecutionTimeModes) {
  struct Case {
    int mode;
    sc_time wcet, bcet;
    int draw;  // x mod 101 to arrange; -1: any
    sc_time expected;
    const char* line;  // nullptr: no execution-time line
  };
  const std::vector<Case> cases = {
      {0, ms(10), ms(2), -1, ms(10), "Execution times (WCET) : 10 ms : "},
      {1, ms(10), ms(2), -1, ms(2), "Execution times (BCET) : 2 ms : "},
      {2, ms(10), ms(2), 50, ms(6), "Execution times (RANDOM) : 6 ms : "},
      {2, ms(10), ms(2), 0, ms(2), "Execution times (RANDOM) : 2 ms : "},
      {2, ms(10), ms(2), 100, ms(10), "Execution times (RANDOM) : 10 ms : "},
      {3, ms(10), ms(2), -1, ms(2), nullptr},
      // A BCET above the WCET gives no span: never shorter than the BCET.
      {2, ms(2), ms(10), 100, ms(10), "Execution times (RANDOM) : 10 ms : "},
  };
  std::vector<std::unique_ptr<RecordingHost<1, 1>>> hosts;
  std::vector<sc_time> starts, elapsed;
  std::vector<int> draws_after;
  std::vector<int> expected_draws_after;
  sc_core::sc_spawn([&] {
    for (const Case& c : cases) {
      // Without a draw to arrange, it starts 1 us later so each case gets its own start time and
      // log lines.
      sc_time start = c.draw < 0 ? sc_core::sc_time_stamp() + us(1) : seed_time_for(c.draw);
      sc_core::wait(start - sc_core::sc_time_stamp());
      hosts.emplace_back(new RecordingHost<1, 1>());
      RecordingHost<1, 1>& host = *hosts.back();
      host.wcet = c.wcet;
      host.bcet = c.bcet;
      // A global that every generic body reads, set before each run.
      tasks_execution_time = c.mode;
      starts.push_back(start);
      run_body(host, &random_bcet_wcet_sw<1, 1>);
      // Measures from running to sent, the span the execution time covers.
      elapsed.push_back(host.time_of_last("b_all_data_sent") - host.time_of_last("set_algorithm_running"));
      // Exactly one number was drawn since the seeding, whatever the mode.
      draws_after.push_back(rand());
      srand(static_cast<unsigned int>(start.value() & 0xFFFFFFFFull));
      rand();
      expected_draws_after.push_back(rand());
    }
  });
  sc_core::sc_start(sc_time(1, sc_core::SC_SEC));

  ASSERT_EQ(hosts.size(), cases.size());
  EXPECT_EQ(draws_after, expected_draws_after);
  for (std::size_t k = 0; k < cases.size(); k++) {
    EXPECT_EQ(elapsed[k], cases[k].expected) << k;
    std::string text = hosts[k]->log.contents();
    std::ostringstream line;
    // For the case with no line, this checks that no "Execution times" text follows the prefix.
    line << starts[k] << ": T " << (cases[k].line ? cases[k].line : "Execution times") << "\n";
    EXPECT_EQ(text.find(line.str()) != std::string::npos, cases[k].line != nullptr) << k << ": " << text;
  }
  // The whole log of the first activation.
  std::ostringstream expected;
  // The first log line has no ": T " between the time and the text.
  expected << starts[0] << "init srand\n"
           << starts[0] << ": T Beginning of loop\n"
           << starts[0] << ": T Execution requested\n"
           << starts[0] << ": T Execution times (WCET) : 10 ms : \n"
           << starts[0] + ms(10) << ": T Update user algorithm event received\n";
  EXPECT_EQ(hosts[0]->log.contents(), expected.str());
}

// With n preemption points, the WCET is split into n + 1 equal slices. 10 us over 3 slices gives
// 3333333 ps each, so the activation ends 1 ps short of 10 us.
TEST(GenericAlgorithms, SlicesWithPreemptionPoints) {
  struct Case {
    int points;
    std::vector<sc_time> preemptions;  // after the start of the computation
    sc_time end;
  };
  const std::vector<Case> cases = {
      {2, {ps(3333333), ps(6666666)}, ps(9999999)},
      {0, {}, us(10)},
      {-1, {}, us(10)},  // a negative count means no preemption point
      {1, {us(5)}, us(10)},
  };
  // All hosts are built before the run so the cases run back to back in one thread.
  std::vector<std::unique_ptr<RecordingHost<1, 1>>> hosts;
  std::vector<sc_time> starts;
  tasks_execution_time = 0;
  for (const Case& c : cases) {
    hosts.emplace_back(new RecordingHost<1, 1>());
    hosts.back()->wcet = us(10);
    hosts.back()->nb_points = c.points;
  }
  sc_core::sc_spawn([&] {
    for (auto& host : hosts) run_body(*host, &random_bcet_wcet_sw<1, 1>);
  });
  sc_core::sc_start(sc_time(1, sc_core::SC_SEC));

  for (std::size_t k = 0; k < cases.size(); k++) {
    RecordingHost<1, 1>& host = *hosts[k];
    // Index 5 depends on the generic body's order of calls; a change in that order moves it.
    sc_time start = host.calls.at(5).at;  // the first set_algorithm_running
    std::vector<sc_time> preemptions;
    std::vector<std::string> after_preemption;
    for (std::size_t c = 0; c < host.calls.size(); c++) {
      if (host.calls[c].what != "preemption_point") continue;
      preemptions.push_back(host.calls[c].at - start);
      // Records what follows each preemption point; it must be a new running report.
      after_preemption.push_back(host.calls.at(c + 1).what);
    }
    EXPECT_EQ(preemptions, cases[k].preemptions) << k;
    EXPECT_EQ(after_preemption, std::vector<std::string>(cases[k].preemptions.size(), "set_algorithm_running")) << k;
    EXPECT_EQ(host.time_of_last("b_all_data_sent") - start, cases[k].end) << k;
  }
}

// The software body slices its WCET the same way but sends each slice through `compute`. With 2
// points, each activation makes three 3333333 ps calls.
TEST(GenericAlgorithms, SoftwareBodyComputesThroughTheModule) {
  RecordingHost<1, 1> host;
  host.wcet = us(10);
  host.nb_points = 2;
  // Lets the body run two activations before the kill flag stops it.
  host.activations_before_kill = 2;
  sc_core::sc_spawn([&] { run_body(host, &user_algorithm_SW<1, 1>); });
  sc_core::sc_start(sc_time(1, sc_core::SC_SEC));

  std::vector<std::string> activation = {
      "b_execution_requested", "set_algorithm_idle", "wait_until_next_period", "set_algorithm_waiting",
      "b_all_data_received", "set_algorithm_running", "compute", "preemption_point", "set_algorithm_running",
      "compute", "preemption_point", "set_algorithm_running", "compute", "b_all_data_sent",
      "start_new_transaction_sequence", "release_all_input_sockets", "end_of_algorithm", "nb_send_all_data",
      "wait_for_update_user_algorithm"};
  std::vector<std::string> both = activation;
  both.insert(both.end(), activation.begin(), activation.end());
  // The body returns only once the module is reconfigured, after the second activation.
  EXPECT_EQ(host.call_names(), both);
  // Six slices in all: three per activation.
  EXPECT_EQ(host.computed, std::vector<sc_time>(6, ps(3333333)));
  std::string text = host.log.contents();
  // Unlike the random body, this one seeds nothing.
  EXPECT_EQ(text.find("init srand"), std::string::npos);
  EXPECT_NE(text.find("0 s: T Beginning of loop\n"), std::string::npos);
  EXPECT_NE(text.find(": T Update user algorithm event received\n"), std::string::npos);
}

// The software body copies the first input that is not transient and has data into output 0, along
// with its address.
TEST(GenericAlgorithms, ForwardingOfTheFirstInputWithData) {
  struct Case {
    const char* name;
    std::vector<int> in_words;  // per input
    std::vector<bool> transient, received;
    int out_words;
    int forwarded;  // input index, -1: none
  };
  // An 8-word output takes the first 8 of 16 input words. A 16-word output after an 8-word input
  // gets zeros in words 8 to 15.
  const std::vector<Case> cases = {
      {"longer input", {16, 16}, {false, false}, {true, true}, 8, 0},
      {"shorter input", {8, 16}, {false, false}, {true, true}, 16, 0},
      {"transient input skipped", {16, 16}, {true, false}, {true, true}, 16, 1},
      {"empty input skipped", {16, 16}, {false, false}, {false, true}, 16, 1},
      {"no input qualifies", {16, 16}, {true, true}, {true, true}, 16, -1},
  };
  std::vector<std::unique_ptr<RecordingHost<2, 1>>> hosts;
  for (const Case& c : cases) {
    hosts.emplace_back(new RecordingHost<2, 1>());
    RecordingHost<2, 1>& host = *hosts.back();
    host.wcet = us(1);
    for (int i = 0; i < 2; i++) {
      host.in[i].assign(c.in_words[i], 0);
      // Each word encodes its input and position (input 1, word 3 is 203), so the copied source is
      // identifiable.
      for (int w = 0; w < c.in_words[i]; w++) host.in[i][w] = 100 * (i + 1) + w;
      host.transient[i] = c.transient[i];
      host.received[i] = c.received[i];
      host.address_in[i] = 0x1000 + i;
    }
    // The −7 filler and the 0xDEAD address show an output the body never touched.
    host.out.assign(c.out_words, -7);
    host.address_out = 0xDEAD;
  }
  sc_core::sc_spawn([&] {
    for (auto& host : hosts) run_body(*host, &user_algorithm_SW<2, 1>);
  });
  sc_core::sc_start(sc_time(1, sc_core::SC_SEC));

  for (std::size_t k = 0; k < cases.size(); k++) {
    const Case& c = cases[k];
    std::vector<int> expected(c.out_words, -7);
    unsigned long long expected_address = 0xDEAD;
    // Without a qualifying input, the expected output stays all −7 and the address stays 0xDEAD.
    if (c.forwarded >= 0) {
      for (int w = 0; w < c.out_words; w++)
        expected[w] = w < c.in_words[c.forwarded] ? 100 * (c.forwarded + 1) + w : 0;
      expected_address = 0x1000 + c.forwarded;
    }
    EXPECT_EQ(hosts[k]->out, expected) << c.name;
    EXPECT_EQ(hosts[k]->address_out, expected_address) << c.name;
  }
}

}  // namespace
