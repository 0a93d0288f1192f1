// Source and sink testbenches: their own protocol sides, their configuration
// and errors, and one application from source to sink through a task module.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_manager.h"
#include "generic_algorithms.h"
#include "module.h"
#include "reconfiguration_manager_base.h"
#include "testbench_in.h"
#include "testbench_out.h"
#include "transfer_peers.h"

using sc_core::sc_time;
using sc_core::SC_MS;
using sc_core::SC_US;
using sc_core::SC_ZERO_TIME;

// Set only in a death test's child that ends inside a simulation: the stacks
// of the kernel's threads are never unwound, so what they hold looks leaked.
static bool leak_check_off = false;

// Leak sanitizer hook, asked once at exit.
extern "C" int __lsan_is_turned_off() { return leak_check_off ? 1 : 0; }

namespace {

// Shorthands used by every test: a time in microseconds, a time in milliseconds, and the current
// simulation time.
sc_time us(double v) { return sc_time(v, SC_US); }
sc_time ms(double v) { return sc_time(v, SC_MS); }
sc_time now() { return sc_core::sc_time_stamp(); }

// The using-declarations inside a struct, whose members are public by default, make these base
// members callable from the tests, so the range checks can be driven directly.
template <int Ni>
struct SinkProbe : TestbenchIn<Ni> {
  using TestbenchIn<Ni>::TestbenchIn;
  using TestbenchIn<Ni>::address_in;
  using TestbenchIn<Ni>::set_target_phase_begin_resp;
  using TestbenchIn<Ni>::set_target_phase_end_req;
  using TestbenchIn<Ni>::update_target_packet;
};

// The same re-exposure for the source side, used only by the out-of-range cases.
template <int No>
struct SourceProbe : TestbenchOut<No> {
  using TestbenchOut<No>::TestbenchOut;
  using TestbenchOut<No>::set_initiator_phase_begin_req;
  using TestbenchOut<No>::set_initiator_phase_end_resp;
  using TestbenchOut<No>::update_initiator_packet;
};

// Module-ready message, or any other word, from the manager to testbench app.
tlm::tlm_response_status send_to_testbench(FakeManager& manager, int app, sc_dt::uint64 address, int word) {
  // The payload and the word live on this function's stack, so they are valid only for the length
  // of the blocking call below.
  tlm::tlm_generic_payload payload;
  payload.set_command(tlm::TLM_WRITE_COMMAND);
  payload.set_address(address);
  // The data pointer aims at the local int, and the length is 4 bytes. For example, (4 << 16) + 1
  // puts 4 in the upper 16 bits and 1 in the lower ones.
  payload.set_data_ptr(reinterpret_cast<unsigned char*>(&word));
  payload.set_data_length(4);
  payload.set_streaming_width(4);
  // The status starts as incomplete, so a testbench that rejects the word without setting a status
  // leaves TLM_INCOMPLETE_RESPONSE for the caller to see.
  payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
  sc_time delay = SC_ZERO_TIME;
  // The index picks the application's binding on the manager's initiator socket. Every test here
  // binds a single source and addresses it as 0.
  manager.Manager2Testbench_initiator_socket[app]->b_transport(payload, delay);
  return payload.get_response_status();
}

// An empty testbench body, for tests that only configure, print or fail.
template <int No>
void idle_source(Testbench_out_interface<No>&) {}
template <int Ni>
void idle_sink(Testbench_in_interface<Ni>&) {}

// Binds both directions between a source and the manager: the source's initiator socket goes to
// the manager's target socket, and the manager's initiator socket goes to the source's target
// socket.
template <int No>
void bind_source(TestbenchOut<No>& source, FakeManager& manager) {
  source.manager_initiator_socket.bind(manager.Manager2Testbench_target_socket);
  manager.Manager2Testbench_initiator_socket.bind(source.manager_target_socket);
}

// --- one application: source -> task module -> sink ---

struct EndToEnd {
  // Static, so that the free-function bodies can store their results where the test reads them
  // after sc_start. Each value is overwritten with assign or =, never appended.
  static std::vector<int> sent;
  static std::vector<int> received;
  static sc_time responses_at;
  static sc_time reported_at;
  static std::vector<int> sockets_reported;
};
std::vector<int> EndToEnd::sent;
std::vector<int> EndToEnd::received;
sc_time EndToEnd::responses_at;
sc_time EndToEnd::reported_at;
std::vector<int> EndToEnd::sockets_reported;

// The source fills its single output with 1000 + 37k and keeps the first 16 words, which is the
// packet size set for source_to_M. It then raises the transaction id three times before sending,
// and the test expects that id, 3, in the sink's address_in[0].
void end_to_end_source(Testbench_out_interface<1>& tb) {
  int* data = tb.TB_IF_get_data_out_ptr(0);
  for (int k = 0; k < tb.TB_IF_get_packet_size(0); k++) data[k] = 1000 + 37 * k;
  EndToEnd::sent.assign(data, data + 16);
  for (int k = 0; k < 3; k++) tb.TB_IF_increment_current_transaction_id();
  tb.TB_IF_nb_send_all_data();
  // The source blocks until every output has its response; the test expects this at 31 ms, when
  // the task ends.
  sc_core::wait(tb.TB_IF_all_responses_received_event());
  EndToEnd::responses_at = now();
}

void end_to_end_sink(Testbench_in_interface<1>& tb) {
  // Waits for a delivery, but no longer than the manager's maximum simulation time, so the body
  // cannot block for ever.
  sc_core::wait(Reconfiguration_manager_base::getMaximumSimulationTime(), tb.TB_IF_transaction_received_event());
  EndToEnd::reported_at = now();
  int* data = tb.TB_IF_get_data_in_ptr(0);
  // Copies as many words as the packet size of input 0, which is 16 here, for comparison with what
  // the source sent.
  EndToEnd::received.assign(data, data + tb.TB_IF_get_packet_size(0));
  EndToEnd::sockets_reported = tb.TB_IF_get_sockets_with_new_transactions();
  // The controller is notified only when exactly one transaction was counted on M_to_sink; the
  // test checks this through nbApplicationTerminated.
  if (tb.TB_IF_get_nb_transactions_received_per_socket("M_to_sink") == 1) tb.TB_IF_notify_simulation_controller(true);
}

TEST(Testbench, OneApplicationFromSourceToSink) {
  TestLog log;
  FakeManager manager("manager");
  TestbenchOut<1> source("source", end_to_end_source, log.stream, nullptr);
  ModuleProbe<1, 1> module("M", reconf_thread_standard<1, 1>, log.stream, nullptr, "QLM/App");
  SinkProbe<1> sink("sink", end_to_end_sink, log.stream, nullptr);

  // The source's single output leads to module 0, which is M.
  std::vector<int> first = {0};
  source.set_following_modules_list(first);
  source.add_following_module_connection_name("source_to_M");
  source.set_begin_req_time("source_to_M", SC_ZERO_TIME);
  source.set_end_resp_time("source_to_M", SC_ZERO_TIME);
  source.set_packet_size("source_to_M", 16);

  // M's neighbours on both sides are testbenches, and both of its lists hold -1.
  std::vector<int> last = {-1};
  module.set_following_modules_list(last);
  module.add_following_module_connection_name("M_to_sink");
  module.preceding_list = {-1};
  module.add_preceding_module_connection_name("source_to_M");
  for (const char* c : {"source_to_M", "M_to_sink"}) module.add_interface(ModuleInterface(c, "DEFAULT_IF", false, false));
  // Best and worst cases are both 31 ms, so the task takes exactly 31 ms and the times checked
  // below are fixed.
  module.implementation_vector.push_back(
      ModuleImplementation("HW", Hardware, reinterpret_cast<void (*)(void*)>(&random_bcet_wcet_sw<1, 1>), ms(31),
                           ms(31), 100, 0, 0));

  sink.add_preceding_module_connection_name("M_to_sink");
  sink.set_end_req_time("M_to_sink", SC_ZERO_TIME);
  sink.set_begin_resp_time("M_to_sink", SC_ZERO_TIME);
  sink.set_packet_size("M_to_sink", 16);
  sink.application_name = "QLM/App";

  source.output_initiator_socket.bind(module.Module_T_Socket);
  module.Module_I_Socket.bind(sink.input_socket);
  manager.bind(module);
  bind_source(source, manager);

  // This counter is static and shared by every test in the process, so the test checks the
  // increase rather than an absolute value.
  const int ended_before = Reconfiguration_manager_base::nbApplicationTerminated;
  int accepted_at_31_2_ms = -1;
  // Stands in for the manager. It waits for the source's request, selects and starts M's HW
  // implementation, grants the source permission, and at 31.2 ms samples the sink.
  sc_core::sc_spawn([&] {  // the manager's part: configure the first task once asked
    while (manager.testbench_uplinks.empty()) sc_core::wait(SC_ZERO_TIME);
    EXPECT_EQ(manager.testbench_uplinks[0], (UplinkRecord{0, 0, 0, SC_ZERO_TIME}));
    module.set_current_implementation("HW");
    module.send_start_algorithm_event();
    EXPECT_EQ(send_to_testbench(manager, 0, 0, (0 << 16) + 1), tlm::TLM_OK_RESPONSE);
    // Subtracting now() turns the absolute 31.2 ms into a relative wait; this holds because the
    // start happens at time 0.
    sc_core::wait(ms(31.2) - now());
    // By 31.2 ms the sink has counted the packet, yet it has reported no socket. The report comes
    // only at 31.5 ms, which the test checks below.
    accepted_at_31_2_ms = sink.TB_IF_get_nb_transactions_received();
    EXPECT_TRUE(sink.TB_IF_get_sockets_with_new_transactions().empty());
  });
  sc_core::sc_start(ms(40));

  EXPECT_EQ(EndToEnd::responses_at, ms(31));  // the task released its input at its end
  EXPECT_EQ(accepted_at_31_2_ms, 1);
  EXPECT_EQ(EndToEnd::reported_at, ms(31.5));
  EXPECT_EQ(EndToEnd::sockets_reported, std::vector<int>{0});
  EXPECT_EQ(EndToEnd::received, EndToEnd::sent);
  EXPECT_EQ(sink.address_in[0], 3u);
  EXPECT_EQ(Reconfiguration_manager_base::nbApplicationTerminated, ended_before + 1);
  // Exactly one uplink was recorded, so the source asked for permission once and sent nothing more
  // to the manager.
  EXPECT_EQ(manager.testbench_uplinks.size(), 1u);
}

// --- the sink's own timings, one shared channel over its inputs ---

struct SinkLog {
  static std::vector<std::pair<sc_time, std::vector<int>>> reports;
  static std::vector<int> second_read;
};
std::vector<std::pair<sc_time, std::vector<int>>> SinkLog::reports;
std::vector<int> SinkLog::second_read;

// Logs each report together with its time. Reading the socket list a second time at once must give
// nothing, which shows that a read consumes the list. The body returns at the first wake at or
// after 2 ms, whether that wake was a timeout or a late event.
void recording_sink(Testbench_in_interface<2>& tb) {
  while (true) {
    sc_core::wait(ms(2), tb.TB_IF_transaction_received_event());
    if (now() >= ms(2)) return;
    SinkLog::reports.emplace_back(now(), tb.TB_IF_get_sockets_with_new_transactions());
    std::vector<int> again = tb.TB_IF_get_sockets_with_new_transactions();
    SinkLog::second_read.insert(SinkLog::second_read.end(), again.begin(), again.end());
  }
}

// The sink's inputs are one shared channel. Each request in the expected table holds it for 500 us
// from acceptance, and its BEGIN_RESP follows 50 us later.
TEST(Testbench, SinkAnswersAloneAndServesOneInputAtATime) {
  TestLog log;
  BareInitiator initiator("initiator");
  TestbenchIn<2> sink("sink", recording_sink, log.stream, nullptr);
  sink.add_preceding_module_connection_name("in0");
  sink.add_preceding_module_connection_name("in1");
  // Two bindings from one multi-passthrough initiator give initiator indices 0 and 1 in bind
  // order. The test sends on those indices to reach the sink's in0 and in1.
  initiator.socket.bind(sink.input_socket);
  initiator.socket.bind(sink.input_socket);

  // Each payload carries 16 words of 7 and a distinct address, 10 to 13, so each request is a
  // separate transaction.
  OwnPayload p0(16, 10), p1(16, 11), refused(16, 12), p3(16, 13);
  int counted_on_1_at_600_us = -1;
  sc_core::sc_spawn([&] {
    // The channel is free at 0 s, so p0 gets END_REQ at once.
    initiator.send(0, p0.payload, tlm::BEGIN_REQ);
    sc_core::wait(us(1));
    // p1 arrives at 1 us while p0 holds the channel. Its END_REQ comes at 500 us, when p0 is
    // answered, and its response at 500 + 500 + 50 = 1050 us.
    initiator.send(1, p1.payload, tlm::BEGIN_REQ);
    sc_core::wait(us(100) - now());
    // p1 waits for the shared channel: a request behind it is refused, p1 kept.
    initiator.send(1, refused.payload, tlm::BEGIN_REQ);
    sc_core::wait(us(520) - now());
    // p0 answered at 500 us, its END_RESP due at 550 us: p3 waits for the channel
    // that p1 holds, and the old END_RESP must leave it alone.
    initiator.send(0, p3.payload, tlm::BEGIN_REQ);
    sc_core::wait(us(600) - now());
    // p1 is counted by 600 us, although its BEGIN_RESP comes only at 1050 us.
    counted_on_1_at_600_us = sink.TB_IF_get_nb_transactions_received_per_socket(1);
  });
  sc_core::sc_start(ms(3));

  // Finds the first backward call for a given payload and phase, so the table below does not
  // depend on call order. It returns nullptr when no such call was made.
  auto find = [&](tlm::tlm_generic_payload& p, tlm::tlm_phase phase) -> const BareInitiator::Backward* {
    for (const auto& b : initiator.backward)
      if (b.payload == &p && b.phase == phase) return &b;
    return nullptr;
  };
  struct Expected {
    tlm::tlm_generic_payload* payload;
    tlm::tlm_phase phase;
    sc_time at;
    tlm::tlm_response_status status;
  };
  const std::vector<Expected> expected = {
      {&p0.payload, tlm::END_REQ, SC_ZERO_TIME, tlm::TLM_INCOMPLETE_RESPONSE},
      {&p0.payload, tlm::BEGIN_RESP, us(550), tlm::TLM_OK_RESPONSE},  // 500 us response + 50 us BEGIN_RESP delay
      {&refused.payload, tlm::BEGIN_RESP, us(150), tlm::TLM_COMMAND_ERROR_RESPONSE},
      {&p1.payload, tlm::END_REQ, us(500), tlm::TLM_INCOMPLETE_RESPONSE},
      {&p1.payload, tlm::BEGIN_RESP, us(1050), tlm::TLM_OK_RESPONSE},
      {&p3.payload, tlm::END_REQ, us(1000), tlm::TLM_INCOMPLETE_RESPONSE},
      {&p3.payload, tlm::BEGIN_RESP, us(1550), tlm::TLM_OK_RESPONSE},
  };
  // The count check also rules out any backward call that the table does not list.
  EXPECT_EQ(initiator.backward.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); k++) {
    const BareInitiator::Backward* b = find(*expected[k].payload, expected[k].phase);
    ASSERT_NE(b, nullptr) << k;
    EXPECT_EQ(b->at, expected[k].at) << k;
    EXPECT_EQ(b->status, expected[k].status) << k;
  }
  // The refused payload was not kept. Its reference count is back at zero, and NoPool's free did
  // nothing with it.
  EXPECT_EQ(refused.payload.get_ref_count(), 0);
  EXPECT_EQ(counted_on_1_at_600_us, 1);  // counted at acceptance, before its END_RESP
  std::vector<std::pair<sc_time, std::vector<int>>> reports = {
      {us(550), {0}}, {us(1050), {1}}, {us(1550), {0}}};
  EXPECT_EQ(SinkLog::reports, reports);
  EXPECT_TRUE(SinkLog::second_read.empty());
  // Three transactions: the refused request is not counted.
  EXPECT_EQ(sink.TB_IF_get_nb_transactions_received(), 3);
  EXPECT_EQ(sink.TB_IF_get_data_in_ptr(0)[0], 7);
}

// --- the source: permission, shared channel, responses ---

// Ends each request after 5 us and answers it 5 us later.
struct SlowTarget : sc_core::sc_module {
  // Up to 32 bindings; the source test binds two of them, one for each output.
  tlm_utils::multi_passthrough_target_socket<SlowTarget, 32> socket;
  std::vector<std::pair<int, sc_time>> requests;  // (socket, time) of each BEGIN_REQ
  std::vector<unsigned long long> addresses;
  explicit SlowTarget(sc_core::sc_module_name name) : sc_core::sc_module(name), socket("socket") {
    socket.register_nb_transport_fw(this, &SlowTarget::nb_transport_fw);
  }
  tlm::tlm_sync_enum nb_transport_fw(int id, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase,
                                     sc_time& delay) {
    if (phase == tlm::BEGIN_REQ) {
      // The request is stamped with its annotated time, now plus the delay, which is how the test
      // sees the 1 us BEGIN_REQ delay.
      requests.emplace_back(id, now() + delay);
      addresses.push_back(payload.get_address());
      // Acquired so that the payload outlives the spawned process; the matching release comes on
      // END_RESP.
      payload.acquire();
      // One process per request, with the delay captured by value and the payload by reference.
      // END_REQ comes 5 us after the annotated time, and BEGIN_RESP 5 us after that, with the
      // status set to OK.
      sc_core::sc_spawn([this, id, &payload, delay] {
        sc_core::wait(delay + us(5));
        tlm::tlm_phase p = tlm::END_REQ;
        sc_time d = SC_ZERO_TIME;
        socket[id]->nb_transport_bw(payload, p, d);
        sc_core::wait(us(5));
        payload.set_response_status(tlm::TLM_OK_RESPONSE);
        p = tlm::BEGIN_RESP;
        socket[id]->nb_transport_bw(payload, p, d);
      });
    } else if (phase == tlm::END_RESP) {
      payload.release();
    }
    // Every phase is accepted with no change of phase, so each answer travels on the backward
    // path.
    return tlm::TLM_ACCEPTED;
  }
};

sc_time g_all_responses_at;

// Sends on both outputs with the default packet size and records when the last response has
// arrived.
void two_output_source(Testbench_out_interface<2>& tb) {
  tb.TB_IF_nb_send_all_data();
  sc_core::wait(tb.TB_IF_all_responses_received_event());
  g_all_responses_at = now();
}

TEST(Testbench, SourceAsksOnceAndSendsOneRequestAtATime) {
  TestLog log;
  FakeManager manager("manager");
  SlowTarget target("target");
  TestbenchOut<2> source("source", two_output_source, log.stream, nullptr);
  // Both outputs lead to module 0. Each is bound to the same target, which sees them as its
  // indices 0 and 1.
  std::vector<int> destinations = {0, 0};
  source.set_following_modules_list(destinations);
  source.add_following_module_connection_name("a");
  source.add_following_module_connection_name("b");
  // With offset 4 the source's uplink names application 4, as the expected UplinkRecord shows.
  source.set_application_offset(4);
  source.output_initiator_socket.bind(target.socket);
  source.output_initiator_socket.bind(target.socket);
  bind_source(source, manager);
  sc_core::sc_spawn([&] {
    sc_core::wait(us(1));
    EXPECT_TRUE(target.requests.empty());  // nothing goes before the permission
    // The permission word carries 4, the offset, in its upper half. Worked times: permission at 1
    // us, first BEGIN_REQ at 2 us, END_REQ at 7 us, second BEGIN_REQ at 8 us.
    send_to_testbench(manager, 0, 0, (4 << 16) + 1);
  });
  sc_core::sc_start(us(100));

  EXPECT_EQ(manager.testbench_uplinks, (std::vector<UplinkRecord>{{0, 0, 4, SC_ZERO_TIME}}));
  // Default 1 us BEGIN_REQ delay; the second request waits for the first's END_REQ at 7 us.
  EXPECT_EQ(target.requests, (std::vector<std::pair<int, sc_time>>{{0, us(2)}, {1, us(8)}}));
  EXPECT_EQ(target.addresses, (std::vector<unsigned long long>{0, 0}));
  // Second response at 18 us, then the default 1 us END_RESP delay.
  EXPECT_EQ(g_all_responses_at, us(19));
}

// --- commands for the manager ---

void commanding_source(Testbench_out_interface<1>& tb) {
  // Each command is due at the time it is queued plus its delay: X at 30 us, Y at 10 us, P at 20
  // us.
  tb.TB_IF_add_execution_mode_command_to_queue("X", "c30", us(30));
  tb.TB_IF_add_execution_mode_command_to_queue("Y", "c10", us(10));
  tb.TB_IF_add_execution_mode_command_to_queue("P", "cA", us(20));
  sc_core::wait(us(8));
  // Queued at 8 us, Z is due at 8 + 5 = 13 us and Q at 8 + 12 = 20 us. Q ties with P, and the
  // expected output pops P first, the earlier queued of the two.
  tb.TB_IF_add_execution_mode_command_to_queue("Z", "c5", us(5));
  tb.TB_IF_add_execution_mode_command_to_queue("Q", "cB", us(12));
}

TEST(Testbench, CommandsLeaveAtTheirDueTime) {
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  TestbenchOut<1> source("TB_out", commanding_source, log.stream, nullptr);
  source.output_initiator_socket.bind(peer.in);
  bind_source(source, manager);
  testing::internal::CaptureStdout();
  sc_core::sc_start(us(100));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "TB_out: Popping command c10 for module Y at t=10 us\n"
            "TB_out: Popping command c5 for module Z at t=13 us\n"
            "TB_out: Popping command cA for module P at t=20 us\n"
            "TB_out: Popping command cB for module Q at t=20 us\n"
            "TB_out: Popping command c30 for module X at t=30 us\n");
  std::vector<sc_time> sent_at;
  for (const UplinkRecord& r : manager.testbench_uplinks) {
    // Each popped command becomes one uplink of kind 1, stamped with its pop time.
    EXPECT_EQ(r.kind, 1);
    sent_at.push_back(r.time);
  }
  EXPECT_EQ(sent_at, (std::vector<sc_time>{us(10), us(13), us(20), us(20), us(30)}));
}

// --- configuration, defaults and errors ---

TEST(Testbench, InfoShowsTheDefaults) {
  // Turns on verbose output, which info() is assumed to need. The flag is not reset in this file.
  Utils::VERBOSE_MODE = true;
  TestLog log;
  TestbenchOut<1> source("TB_out", idle_source<1>, log.stream, nullptr);
  TestbenchOut<2> wide("TB_wide", idle_source<2>, log.stream, nullptr);
  TestbenchIn<1> sink("TB_in", idle_sink<1>, log.stream, nullptr);
  std::vector<int> first = {0};
  source.set_following_modules_list(first);
  source.add_following_module_connection_name("TB_to_EG1");
  // With offset 5, the entry 1 prints as 6 while -1 stays -1, as the expected "Following list: 6
  // -1" shows.
  std::vector<int> with_sink = {1, -1};
  wide.set_following_modules_list(with_sink);
  wide.set_application_offset(5);
  wide.add_following_module_connection_name("w0");
  wide.add_following_module_connection_name("w1");
  wide.set_packet_size("w1", 8);
  wide.set_begin_req_time("w1", us(3));
  wide.set_end_resp_time("w0", us(4));
  sink.add_preceding_module_connection_name("LAST");
  source.info();
  wide.info();
  sink.info();
  // The defaults are a packet size of 16 and a period of zero. The expected lines also show a 1 us
  // BEGIN_REQ and END_RESP for a source, and an END_REQ of 0 s with a BEGIN_RESP of 50 us for a
  // sink.
  EXPECT_EQ(source.TB_IF_get_packet_size(0), 16);
  EXPECT_EQ(source.TB_IF_get_period(), SC_ZERO_TIME);
  EXPECT_EQ(sink.TB_IF_get_packet_size(sink.TB_IF_get_input_socket_id("LAST")), 16);
  std::vector<std::string> expected = {
      "",
      "Testbench TB_out:",
      "Period: 0 s",
      "Output socket 0 (Connection TB_to_EG1):",
      "  Packet size: 16",
      "  BEGIN_REQ time: 1 us",
      "  END_RESP time: 1 us",
      "Following list: 0 ",
      "",
      "Testbench TB_wide:",
      "Period: 0 s",
      "Output socket 0 (Connection w0):",
      "  Packet size: 16",
      "  BEGIN_REQ time: 1 us",
      "  END_RESP time: 4 us",
      "Output socket 1 (Connection w1):",
      "  Packet size: 8",
      "  BEGIN_REQ time: 3 us",
      "  END_RESP time: 1 us",
      "Following list: 6 -1 ",
      "",
      "Testbench TB_in:",
      "Input socket 0 (Connection LAST):",
      "  Packet size: 16",
      "  END_REQ time: 0 s",
      "  BEGIN_RESP time: 50 us",
  };
  EXPECT_EQ(log.lines(), expected);
}

TEST(Testbench, ConfigurationOfAnUnknownConnectionStoresNothing) {
  TestLog log;
  TestbenchOut<1> source("TB_out", idle_source<1>, log.stream, nullptr);
  TestbenchIn<1> sink("TB_in", idle_sink<1>, log.stream, nullptr);
  source.add_following_module_connection_name("out");
  sink.add_preceding_module_connection_name("in");
  testing::internal::CaptureStderr();
  // Each name belongs to the other testbench or to none, so every call writes one error line to
  // stderr and stores nothing.
  source.set_packet_size("in", 4);
  sink.set_packet_size("out", 4);
  sink.set_end_req_time("nowhere", us(1));
  source.set_begin_req_time("nowhere", us(1));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "ERROR: TB_out: unknown connection in\n"
            "ERROR: TB_in: unknown connection out\n"
            "ERROR: TB_in: unknown connection nowhere\n"
            "ERROR: TB_out: unknown connection nowhere\n");
  EXPECT_EQ(source.TB_IF_get_packet_size(0), 16);
  EXPECT_EQ(sink.TB_IF_get_packet_size(0), 16);
}

// The testbench is made with new and never deleted, and its log is static. Both outlive this
// function while the child process ends inside verify_bindings.
void unbound_source() {
  static TestLog log;
  auto* source = new TestbenchOut<1>("TB_out", idle_source<1>, log.stream, nullptr);
  source->verify_bindings();
}

void unbound_sink() {
  static TestLog log;
  auto* sink = new TestbenchIn<1>("TB_in", idle_sink<1>, log.stream, nullptr);
  sink->verify_bindings();
}

void unknown_sink_connection() {
  static TestLog log;
  auto* sink = new TestbenchIn<1>("TB_in", idle_sink<1>, log.stream, nullptr);
  sink->add_preceding_module_connection_name("in");
  // An unknown name ends the process with code 3, as the test below expects.
  sink->TB_IF_get_data_in_ptr("nope");
}

void unknown_source_connection() {
  static TestLog log;
  auto* source = new TestbenchOut<1>("TB_out", idle_source<1>, log.stream, nullptr);
  source->add_following_module_connection_name("out");
  source->TB_IF_get_packet_size("nope");
}

TEST(Testbench, BindingAndConnectionErrorsEndTheProcess) {
  // Binding errors exit with 255 and connection-name errors with 3. Each regex anchors the whole
  // of stderr.
  EXPECT_EXIT(unbound_source(), testing::ExitedWithCode(255), "^ERROR: Incorrect bindings for module TB_out! Exiting...\n$");
  EXPECT_EXIT(unbound_sink(), testing::ExitedWithCode(255), "^ERROR: Incorrect bindings for module TB_in! Exiting...\n$");
  EXPECT_EXIT(unknown_sink_connection(), testing::ExitedWithCode(3),
              "^Error: Testbench unable to retrieve input socket ID via connection name\n$");
  EXPECT_EXIT(unknown_source_connection(), testing::ExitedWithCode(3),
              "^Error: Testbench unable to retrieve output socket ID via connection name\n$");
}

// A one-input sink and a one-output source, each with a second connection
// name that no socket stands behind.
void call_on_testbenches(const std::function<void(SinkProbe<1>&, SourceProbe<1>&)>& call) {
  // Each testbench has Ni or No equal to 1 but two names, so the second name maps to index 1, past
  // the sockets.
  static TestLog log;
  auto* sink = new SinkProbe<1>("TB_in", idle_sink<1>, log.stream, nullptr);
  auto* source = new SourceProbe<1>("TB_out", idle_source<1>, log.stream, nullptr);
  for (const char* name : {"in0", "in1"}) sink->add_preceding_module_connection_name(name);
  for (const char* name : {"out0", "out1"}) source->add_following_module_connection_name(name);
  call(*sink, *source);
}

// Binds both testbenches twice on their data side (once past their single
// socket), with the bindings left unchecked, and runs the action in a thread.
void run_with_a_binding_too_many(SinkProbe<1>& sink, SourceProbe<1>& source,
                                 const std::function<void(BareInitiator&, SlowTarget&)>& action) {
  // The peers are never deleted, because the child process ends inside the simulation. The second
  // binding in the loop is the one past the single socket.
  auto* manager = new FakeManager("manager");
  auto* initiator = new BareInitiator("initiator");
  auto* target = new SlowTarget("target");
  bind_source(source, *manager);
  for (int k = 0; k < 2; k++) {
    initiator->socket.bind(sink.input_socket);
    source.output_initiator_socket.bind(target->socket);
  }
  // Set only here, in the death-test child, before the run that ends the process.
  leak_check_off = true;
  // Captures by value, copying the action and the peer pointers, so the process does not depend on
  // this function's frame.
  sc_core::sc_spawn([=] { action(*initiator, *target); });
  // One microsecond is enough for the action's single call to reach the range check.
  sc_core::sc_start(us(1));
}

// A socket index past the sockets stops the program in every build type,
// naming the testbench, the operation and the index.
TEST(Testbench, SocketIndexPastTheSocketsEndsTheProcess) {
  using Sink = SinkProbe<1>;
  using Source = SourceProbe<1>;
  struct Case {
    std::function<void(Sink&, Source&)> call;
    const char* message;
  };
  // Each message is a regex, so parentheses are escaped. The inner condition reads socketID for
  // the sink's set_packet_size and id everywhere else.
  const Case cases[] = {
      {[](Sink& sink, Source&) { sink.set_target_phase_end_req(1); },
       "TB_in: set_target_phase_end_req: input index 1 out of range \\(id < Ni, Ni = 1\\)"},
      {[](Sink& sink, Source&) { sink.set_target_phase_begin_resp(-1); },
       "TB_in: set_target_phase_begin_resp: input index -1 out of range \\(id < Ni, Ni = 1\\)"},
      {[](Sink& sink, Source&) { sink.update_target_packet(1, tlm::END_RESP); },
       "TB_in: update_target_packet: input index 1 out of range \\(id < Ni, Ni = 1\\)"},
      {[](Sink& sink, Source&) { sink.set_packet_size("in1", 4); },
       "TB_in: set_packet_size\\(in1\\): input index 1 out of range \\(socketID < Ni, Ni = 1\\)"},
      {[](Sink& sink, Source&) { sink.set_begin_resp_time("in1", us(1)); },
       "TB_in: add_timing_info\\(in1\\): input index 1 out of range \\(id < Ni, Ni = 1\\)"},
      {[](Sink& sink, Source& source) {  // a request on a binding past the inputs
         run_with_a_binding_too_many(sink, source, [](BareInitiator& initiator, SlowTarget&) {
           OwnPayload request(16);
           initiator.send(1, request.payload, tlm::BEGIN_REQ);
         });
       },
       "TB_in: nb_transport_fw: input index 1 out of range \\(id < Ni, Ni = 1\\)"},
      {[](Sink&, Source& source) { source.update_initiator_packet(1, nullptr, tlm::END_REQ); },
       "TB_out: update_initiator_packet: output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Sink&, Source& source) { source.set_initiator_phase_begin_req(1); },
       "TB_out: set_initiator_phase_begin_req: output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Sink&, Source& source) { source.set_initiator_phase_end_resp(-1); },
       "TB_out: set_initiator_phase_end_resp: output index -1 out of range \\(id < No, No = 1\\)"},
      {[](Sink&, Source& source) { source.set_packet_size("out1", 4); },
       "TB_out: set_packet_size\\(out1\\): output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Sink&, Source& source) { source.set_end_resp_time("out1", us(1)); },
       "TB_out: add_timing_info\\(out1\\): output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Sink& sink, Source& source) {  // a backward call on a binding past the outputs
         run_with_a_binding_too_many(sink, source, [](BareInitiator&, SlowTarget& target) {
           OwnPayload request(16);
           tlm::tlm_phase phase = tlm::END_REQ;
           sc_time delay = SC_ZERO_TIME;
           target.socket[1]->nb_transport_bw(request.payload, phase, delay);
         });
       },
       "TB_out: nb_transport_bw: output index 1 out of range \\(id < No, No = 1\\)"},
      // A testbench body asking for a socket the testbench does not have.
      {[](Sink& sink, Source&) { sink.TB_IF_get_data_in_ptr(-1); },
       "TB_in: TB_IF_get_data_in_ptr: input index -1 out of range \\(id < Ni, Ni = 1\\)"},
      {[](Sink& sink, Source&) { sink.TB_IF_get_nb_transactions_received_per_socket(1); },
       "TB_in: TB_IF_get_nb_transactions_received_per_socket: input index 1 out of range \\(id < Ni, Ni = 1\\)"},
      {[](Sink& sink, Source&) { sink.TB_IF_get_packet_size(1); },
       "TB_in: TB_IF_get_packet_size: input index 1 out of range \\(id < Ni, Ni = 1\\)"},
      {[](Sink&, Source& source) { source.TB_IF_get_data_out_ptr(1); },
       "TB_out: TB_IF_get_data_out_ptr: output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Sink&, Source& source) { source.TB_IF_nb_send_data(1); },
       "TB_out: TB_IF_nb_send_data: output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Sink&, Source& source) { source.TB_IF_get_packet_size(2); },
       "TB_out: TB_IF_get_packet_size: output index 2 out of range \\(id < No, No = 1\\)"},
  };
  // The error is the last line; a sanitizer build may write its own notes before it.
  int index = 0;
  // Every case runs in its own child process. The regex allows the sanitizer's lines before the
  // error and requires the error to be last.
  for (const Case& c : cases) {
    EXPECT_EXIT(call_on_testbenches(c.call), testing::ExitedWithCode(3),
                std::string("(^|\n)ERROR: ") + c.message + "\n$")
        << "case " << index;
    index++;
  }
}

// The error's line begins with its time: the log, where it goes as well, does
// not stamp it twice.
TEST(Testbench, WrongDownlinkAddressStopsTheSimulation) {
  TestLog log;
  // Sends the controller's output to the test's log, so the error should appear there once.
  Simulation_controller::setOutputStreamPtr(&log.stream);
  FakeManager manager("manager");
  DataPeer peer("peer");
  TestbenchOut<1> source("TB_out", idle_source<1>, log.stream, nullptr);
  source.output_initiator_socket.bind(peer.in);
  bind_source(source, manager);
  tlm::tlm_response_status status = tlm::TLM_OK_RESPONSE;
  sc_core::sc_spawn([&] {
    sc_core::wait(us(5));
    // Address 1 in place of 0 is answered as a wrong command. The status stays incomplete and the
    // run stops at 5 us.
    status = send_to_testbench(manager, 0, 1, 1);
  });
  testing::internal::CaptureStderr();
  sc_core::sc_start(ms(1));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "5 us: TB_out: ERROR: Address contained a wrong command\n"
            "ERROR: Tarvel has requested the runtime to terminate in an unusual way!\n"
            "Check log file to see what happened!\n");
  EXPECT_EQ(status, tlm::TLM_INCOMPLETE_RESPONSE);
  EXPECT_EQ(now(), us(5));
  // Detaches the controller before the log is destroyed at the end of the test.
  Simulation_controller::setOutputStreamPtr(nullptr);
  const std::vector<std::string> lines = log.lines();
  // Printing contents() shows the whole log if the count is not exactly one.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "5 us: TB_out: ERROR: Address contained a wrong command"), 1)
      << log.contents();
}

}  // namespace
