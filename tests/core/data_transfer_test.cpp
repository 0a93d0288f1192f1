// Data transfers between task modules: the four-phase protocol, channel
// accounting and the task data services.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <tlm_utils/simple_initiator_socket.h>
#include <tlm_utils/simple_target_socket.h>

#include "fake_manager.h"
#include "transfer_peers.h"
#include "module.h"

using sc_core::sc_time;
using sc_core::SC_US;
using sc_core::SC_ZERO_TIME;

// Set only in a death test's child that ends inside a simulation: the stacks
// of the kernel's threads are never unwound, so what they hold looks leaked.
static bool leak_check_off = false;

// Leak sanitizer hook, asked once at exit.
extern "C" int __lsan_is_turned_off() { return leak_check_off ? 1 : 0; }

namespace {

sc_time us(double v) { return sc_time(v, SC_US); }
sc_time now() { return sc_core::sc_time_stamp(); }

const unsigned long long IDLE = 0x49646C65ULL;
const unsigned long long WAITING = 0x57616974696E67ULL;
const unsigned long long TX = 0x5478ULL;
const unsigned long long E_REQ = 0x455F524551ULL;
const unsigned long long E_RESP = 0x455F52455350ULL;

// Opens the protocol state of a module to the tests.
template <int Ni, int No>
struct Probe : public ModuleProbe<Ni, No> {
  using Base = Module<Ni, No>;
  using ModuleProbe<Ni, No>::ModuleProbe;
  using Base::data_available;
  using Base::nb_pending_sends;
  using Base::payload_pool;
  using Base::received_payload;
  using Base::responded_payload;
  using Base::sent_payload;
  using Base::transfer_in_progress;
};

// One implementation without a body: the module runs only what the test drives.
ModuleImplementation bodiless(std::map<std::string, int> channels = {}) {
  ModuleImplementation implementation("HW", Hardware, nullptr, us(10), us(10), 100, 0, 0);
  for (const auto& entry : channels) implementation.add_physical_channels(entry.first, entry.second);
  return implementation;
}

// A module named by its connections: inputs "<name>_in<i>", outputs "<name>_out<o>"
// unless the caller names them; every connection gets a DEFAULT_IF interface.
template <int Ni, int No>
std::unique_ptr<Probe<Ni, No>> make_module(TestLog& log, const std::string& name, std::vector<std::string> inputs,
                                           std::vector<std::string> outputs, std::vector<int> destinations,
                                           std::map<std::string, int> channels = {}) {
  std::unique_ptr<Probe<Ni, No>> module(
      new Probe<Ni, No>(name.c_str(), reconf_thread_standard<Ni, No>, log.stream, nullptr, "QLM/App"));
  for (const std::string& c : inputs) {
    module->add_preceding_module_connection_name(c);
    module->add_interface(ModuleInterface(c, "DEFAULT_IF", false, false));
  }
  for (const std::string& c : outputs) {
    module->add_following_module_connection_name(c);
    module->add_interface(ModuleInterface(c, "DEFAULT_IF", false, false));
  }
  module->set_following_modules_list(destinations);
  module->implementation_vector.push_back(bodiless(channels));
  return module;
}

void fill(int* buffer, int words, int seed) {
  for (int k = 0; k < words; k++) buffer[k] = seed + 7 * k;
}

// --- one transfer from A to B, every phase with its own delay ---

TEST(DataTransfer, TimelineOfOneTransfer) {
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  auto a = make_module<1, 1>(log, "A", {"in_A"}, {"AB"}, {1});
  auto b = make_module<1, 1>(log, "B", {"AB"}, {"out_B"}, {-1});
  manager.bind(*a);
  manager.bind(*b);
  peer.out.bind(a->Module_T_Socket);
  a->Module_I_Socket.bind(b->Module_T_Socket);
  b->Module_I_Socket.bind(peer.in);
  a->set_begin_req_time("AB", us(1));
  b->set_end_req_time("AB", us(2));
  b->set_begin_resp_time("AB", us(3));
  a->set_end_resp_time("AB", us(4));

  tlm::tlm_generic_payload* sent = nullptr;
  sc_time data_sent_at, data_received_at;
  std::vector<int> received(16);

  sc_core::sc_spawn([&] {  // A's body
    a->set_current_implementation("HW");
    fill(a->get_data_out_ptr(0), 16, 100);
    a->set_address_out(0, 0x100000005ULL);
    a->nb_send_data(0);
    EXPECT_EQ(a->trace_packet.communication[0], WAITING);
    a->b_data_sent(0);
    data_sent_at = now();
  });
  sc_core::sc_spawn([&] {  // B's body
    b->set_current_implementation("HW");
    b->b_data_received(0);
    data_received_at = now();
    std::copy(b->get_data_in_ptr(0), b->get_data_in_ptr(0) + 16, received.begin());
    EXPECT_EQ(b->get_address_in(0), 0x100000005ULL);
    sc_core::wait(us(20) - now());
    b->release_input_socket(0);
  });
  sc_core::sc_spawn([&] {  // manager and observer
    sc_core::wait(us(10));
    manager.send_ready(0, 1);
    sc_core::wait(SC_ZERO_TIME);  // the grant runs once this thread yields
    sent = a->sent_payload[0];
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(a->trace_packet.communication[0], TX);
    sc_core::wait(us(2));  // 12 us: accepted, END_REQ under way
    EXPECT_EQ(b->trace_packet.target_packets[0].phase, E_REQ);
    EXPECT_EQ(a->free_physical_channels["DEFAULT_IF"], 0);
    EXPECT_EQ(b->free_physical_channels["DEFAULT_IF"], 0);
    sc_core::wait(us(2));  // 14 us: request over, channels back on both sides
    EXPECT_EQ(a->trace_packet.communication[0], IDLE);
    EXPECT_EQ(a->free_physical_channels["DEFAULT_IF"], 1);
    EXPECT_EQ(b->free_physical_channels["DEFAULT_IF"], 1);
    EXPECT_TRUE(a->transfer_in_progress[0]);
    sc_core::wait(us(11));  // 25 us: response handled at 23 us, END_RESP on its way to B
    EXPECT_FALSE(a->transfer_in_progress[0]);
    EXPECT_EQ(a->trace_packet.initiator_packets[0].phase, E_RESP);
    EXPECT_EQ(b->trace_packet.target_packets[0].phase, E_RESP);
    tlm::tlm_generic_payload* other = a->payload_pool.allocate();
    EXPECT_NE(other, sent);  // B still holds its reference
    other->acquire();
    other->release();
    sc_core::wait(us(5));  // 30 us: B gave its reference up at 27 us
    EXPECT_EQ(a->trace_packet.initiator_packets[0].phase, IDLE);
    EXPECT_EQ(b->trace_packet.target_packets[0].phase, IDLE);
    EXPECT_EQ(b->trace_packet.address_in[0], 5);  // low 32 bits
    tlm::tlm_generic_payload* again = a->payload_pool.allocate();
    EXPECT_EQ(again, sent);
    again->acquire();
    again->release();
    // A's pool hands the same payload out again, for the next packet; B's trace
    // still shows the request it answered, not the payload's new contents.
    a->set_address_out(0, 0x77);
    a->start_new_transaction_sequence(0);
    a->nb_send_data(0);
    sc_core::wait(us(40) - now());
    manager.send_ready(0, 1);
    sc_core::wait(us(2));
    EXPECT_EQ(b->received_payload[0], sent);
    EXPECT_EQ(b->trace_packet.target_packets[0].transaction.address, 5);
    EXPECT_EQ(b->trace_packet.target_packets[0].transaction_pending.address, 0x77);
    b->release_input_socket(0);
  });
  sc_core::sc_start(us(100));

  EXPECT_EQ(data_sent_at, us(13));
  EXPECT_EQ(data_received_at, us(13));
  std::vector<int> expected(16);
  fill(expected.data(), 16, 100);
  EXPECT_EQ(received, expected);
  EXPECT_EQ(a->nb_pending_sends, 0);
  EXPECT_EQ(manager.uplinks, (std::vector<UplinkRecord>{{0, 2, 1, SC_ZERO_TIME}, {0, 2, 1, us(30)}}));
}

// --- two outputs towards one destination ---

TEST(DataTransfer, TwoOutputsToOneDestinationAskOnce) {
  Utils::VERBOSE_MODE = true;
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  auto a = make_module<1, 2>(log, "A", {"in_A"}, {"AB0", "AB1"}, {1, 1}, {{"DEFAULT_IF", 2}});
  auto b = make_module<2, 1>(log, "B", {"AB0", "AB1"}, {"out_B"}, {-1}, {{"DEFAULT_IF", 2}});
  manager.bind(*a);
  manager.bind(*b);
  peer.out.bind(a->Module_T_Socket);
  a->Module_I_Socket.bind(b->Module_T_Socket);
  a->Module_I_Socket.bind(b->Module_T_Socket);
  b->Module_I_Socket.bind(peer.in);

  sc_core::sc_spawn([&] {
    a->set_current_implementation("HW");
    b->set_current_implementation("HW");
    fill(a->get_data_out_ptr(0), 16, 1);
    fill(a->get_data_out_ptr(1), 16, 500);
    a->nb_send_all_data();
    a->end_of_algorithm();  // both transfers still to come
    sc_core::wait(us(10));
    EXPECT_FALSE(b->nb_data_received(0));
    manager.send_ready(0, 1);
    b->b_all_data_received();
    EXPECT_EQ(now(), us(10));
    EXPECT_EQ(b->get_data_in_ptr("AB0")[3], 1 + 21);
    EXPECT_EQ(b->get_data_in_ptr("AB1")[3], 500 + 21);
    b->release_all_input_sockets();
  });
  sc_core::sc_start(us(100));
  EXPECT_EQ(manager.kinds_and_values(), (std::vector<std::pair<int, int>>{{2, 1}, {1, 0}}));
  EXPECT_TRUE(a->pending_outputs[1].empty());
  // Written once, when the last transfer of the activation reaches END_REQ.
  std::string text = log.contents();
  std::string line = "10 us: A: every packet transfered\n";
  ASSERT_NE(text.find(line), std::string::npos);
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
}

// --- channel accounting ---

TEST(DataTransfer, PriorityChannelExamples) {
  struct Case {
    int provided;  // channels of the implementation; 0: none listed
    std::vector<bool> priority;  // flags of the in, out0 and out1 interfaces
    bool respected;
    int shared_after_setup;
  };
  const std::vector<Case> cases = {
      {3, {false, true, false}, true, 2},  // priority interface keeps its own channel
      {1, {false, true, false}, false, 1},  // 1 > 1 fails: all three share one
      {2, {true, true, false}, false, 2},  // two priority channels need a third
      {3, {true, true, true}, true, 0},    // every interface a priority one: >= holds
      {0, {true, false, true}, false, 3},  // module value 1 + 2 priority; none listed, so not respected
  };
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  std::vector<std::unique_ptr<Probe<1, 2>>> modules;
  for (std::size_t k = 0; k < cases.size(); k++) {
    const Case& c = cases[k];
    std::unique_ptr<Probe<1, 2>> m(
        new Probe<1, 2>(("M" + std::to_string(k)).c_str(), reconf_thread_standard<1, 2>, log.stream, nullptr, "A/B"));
    const std::vector<std::string> names = {"in", "out0", "out1"};
    m->add_preceding_module_connection_name("in");
    m->add_following_module_connection_name("out0");
    m->add_following_module_connection_name("out1");
    for (int n = 0; n < 3; n++) m->add_interface(ModuleInterface(names[n], "DEFAULT_IF", c.priority[n], false));
    std::map<std::string, int> channels;
    if (c.provided > 0) channels["DEFAULT_IF"] = c.provided;
    m->implementation_vector.push_back(bodiless(channels));
    manager.bind(*m);
    peer.bind(*m);
    modules.push_back(std::move(m));
  }
  sc_core::sc_spawn([&] {
    for (std::size_t k = 0; k < cases.size(); k++) {
      const Case& c = cases[k];
      Probe<1, 2>& m = *modules[k];
      m.set_current_implementation("HW");
      SCOPED_TRACE(k);
      EXPECT_EQ(m.are_priority_channels_respected("DEFAULT_IF"), c.respected);
      EXPECT_EQ(m.free_physical_channels["DEFAULT_IF"], c.shared_after_setup);
      // A priority interface whose priority holds never touches the shared count.
      for (std::string name : {"in", "out0", "out1"}) {
        bool own = c.respected && m.interfaces[name].is_priority_channel();
        int before = m.free_physical_channels["DEFAULT_IF"];
        if (own) {
          EXPECT_TRUE(m.is_physical_channel_available(name));
        }
        m.acquire_physical_channel(name);
        EXPECT_EQ(m.free_physical_channels["DEFAULT_IF"], own ? before : before - 1) << name;
        m.release_physical_channel(name);
        EXPECT_EQ(m.free_physical_channels["DEFAULT_IF"], before) << name;
      }
    }
  });
  sc_core::sc_start(us(1));
}

TEST(DataTransfer, NoCurrentImplementationMeansNoChannel) {
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  auto m = make_module<1, 1>(log, "M", {"in"}, {"out"}, {-1});
  manager.bind(*m);
  peer.bind(*m);
  sc_core::sc_spawn([&] {
    EXPECT_NO_THROW({
      EXPECT_FALSE(m->are_priority_channels_respected("DEFAULT_IF"));
      EXPECT_FALSE(m->is_physical_channel_available("out"));
    });
  });
  sc_core::sc_start(us(1));
}

// A -> M -> C with M holding one channel for its input and its output. M's
// output request is in progress from 1 us until C's END_REQ at 6 us; A's
// request reaches M at 2 us. Returns when M's body sees it (acceptance plus
// M's 2 us END_REQ delay), and M's free count at 3 us.
std::pair<sc_time, int> run_one_channel_for_input_and_output(bool static_middle) {
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  auto a = make_module<1, 1>(log, "A", {"in_A"}, {"AM"}, {1});
  auto m = make_module<1, 1>(log, "M", {"AM"}, {"MC"}, {2});
  auto c = make_module<1, 1>(log, "C", {"MC"}, {"out_C"}, {-1});
  m->static_task = static_middle;
  for (auto* x : {a.get(), m.get(), c.get()}) manager.bind(*x);
  peer.out.bind(a->Module_T_Socket);
  a->Module_I_Socket.bind(m->Module_T_Socket);
  m->Module_I_Socket.bind(c->Module_T_Socket);
  c->Module_I_Socket.bind(peer.in);
  c->set_end_req_time("MC", us(5));
  m->set_end_req_time("AM", us(2));

  sc_time accepted;
  int count_at_3us = 99;
  sc_core::sc_spawn([&] {
    for (auto* x : {a.get(), m.get(), c.get()}) x->set_current_implementation("HW");
    m->nb_send_data(0);
    a->nb_send_data(0);
    sc_core::wait(us(1) - now());
    manager.send_ready(1, 2);  // M may send to C
    sc_core::wait(us(1));
    manager.send_ready(0, 1);  // A may send to M
    sc_core::wait(us(1));
    count_at_3us = m->free_physical_channels["DEFAULT_IF"];
    sc_core::wait(us(10));
    c->release_input_socket(0);
  });
  sc_core::sc_spawn([&] {
    sc_core::wait(SC_ZERO_TIME);
    m->b_data_received(0);
    accepted = now();
    m->release_input_socket(0);
  });
  sc_core::sc_start(us(50));
  return {accepted, count_at_3us};
}

TEST(DataTransfer, InputWaitsForTheChannelItsOutputHolds) {
  auto result = run_one_channel_for_input_and_output(false);
  EXPECT_EQ(result.first, us(8));
  EXPECT_EQ(result.second, 0);
}

TEST(DataTransfer, StaticTaskNeverWaitsForAChannel) {
  auto result = run_one_channel_for_input_and_output(true);
  EXPECT_EQ(result.first, us(4));
  EXPECT_EQ(result.second, -1);
}

// --- errors on the target side, seen by a bare initiator ---

TEST(DataTransfer, TargetRefusesBurstsByteEnablesAndASecondRequest) {
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  BareInitiator initiator("initiator");
  auto b = make_module<1, 1>(log, "B", {"in"}, {"out"}, {-1});
  manager.bind(*b);
  initiator.socket.bind(b->Module_T_Socket);
  b->Module_I_Socket.bind(peer.in);
  b->set_packet_size("in", 8);

  OwnPayload too_long(16), with_byte_enables(4), first(8, 1), second(8, 2);
  unsigned char enables[16] = {};
  with_byte_enables.payload.set_byte_enable_ptr(enables);
  with_byte_enables.payload.set_byte_enable_length(16);

  sc_core::sc_spawn([&] {
    b->set_current_implementation("HW");
    EXPECT_EQ(initiator.send(0, too_long.payload, tlm::BEGIN_REQ), tlm::TLM_COMPLETED);
    EXPECT_EQ(too_long.payload.get_response_status(), tlm::TLM_BURST_ERROR_RESPONSE);
    EXPECT_EQ(initiator.send(0, with_byte_enables.payload, tlm::BEGIN_REQ), tlm::TLM_COMPLETED);
    EXPECT_EQ(with_byte_enables.payload.get_response_status(), tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE);
    EXPECT_EQ(initiator.send(0, first.payload, tlm::BEGIN_REQ), tlm::TLM_ACCEPTED);
    sc_core::wait(us(1));
    EXPECT_EQ(initiator.send(0, second.payload, tlm::BEGIN_REQ), tlm::TLM_ACCEPTED);
  });
  sc_core::sc_start(us(10));

  // The first request is accepted, the second answered with an error; the
  // held request stays held.
  ASSERT_EQ(initiator.backward.size(), 2u);
  EXPECT_EQ(initiator.backward[0].payload, &first.payload);
  EXPECT_EQ(initiator.backward[0].phase, tlm::END_REQ);
  EXPECT_EQ(initiator.backward[1].payload, &second.payload);
  EXPECT_EQ(initiator.backward[1].phase, tlm::BEGIN_RESP);
  EXPECT_EQ(initiator.backward[1].status, tlm::TLM_COMMAND_ERROR_RESPONSE);
  EXPECT_EQ(b->received_payload[0], &first.payload);
  EXPECT_EQ(b->get_address_in(0), 1u);
  EXPECT_EQ(second.payload.get_ref_count(), 0);  // the refused request was given back
}

// --- errors on the initiator side ---

// A target that answers BEGIN_REQ after 2 us with BEGIN_RESP, skipping END_REQ.
struct RespondingTarget : sc_core::sc_module {
  tlm_utils::multi_passthrough_target_socket<RespondingTarget, 32> socket;
  tlm::tlm_response_status status = tlm::TLM_OK_RESPONSE;
  int requests = 0;
  explicit RespondingTarget(sc_core::sc_module_name name) : sc_core::sc_module(name), socket("socket") {
    socket.register_nb_transport_fw(this, &RespondingTarget::nb_transport_fw);
  }
  tlm::tlm_sync_enum nb_transport_fw(int id, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase, sc_time&) {
    if (phase == tlm::BEGIN_REQ) {
      requests++;
      payload.acquire();
      sc_core::sc_spawn([this, id, &payload] {
        sc_core::wait(us(2));
        payload.set_response_status(status);
        tlm::tlm_phase response = tlm::BEGIN_RESP;
        sc_time delay = SC_ZERO_TIME;
        socket[id]->nb_transport_bw(payload, response, delay);
      });
    } else if (phase == tlm::END_RESP) {
      payload.release();
    }
    return tlm::TLM_ACCEPTED;
  }
};

void run_response_without_end_of_request(tlm::tlm_response_status status) {
  sc_core::sc_report_handler::set_actions("TLM-2", sc_core::SC_ERROR, sc_core::SC_LOG);
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  RespondingTarget target("target");
  target.status = status;
  auto a = make_module<1, 1>(log, "A", {"in_A"}, {"out"}, {-1});
  manager.bind(*a);
  peer.out.bind(a->Module_T_Socket);
  a->Module_I_Socket.bind(target.socket);
  sc_core::sc_spawn([&] {
    a->set_current_implementation("HW");
    for (int k = 0; k < 2; k++) {
      a->start_new_transaction_sequence(0);
      a->nb_send_data(0);  // the sink's permission comes within the call
      sc_core::wait(us(5));
      // The request ended with the response: channel back, nothing in flight.
      EXPECT_EQ(a->free_physical_channels["DEFAULT_IF"], 1);
      EXPECT_EQ(a->sent_payload[0], nullptr);
      EXPECT_FALSE(a->transfer_in_progress[0]);
      EXPECT_EQ(a->trace_packet.communication[0], IDLE);
    }
  });
  sc_core::sc_start(us(50));
  EXPECT_EQ(target.requests, 2);  // the output was usable again
  bool ok = status == tlm::TLM_OK_RESPONSE;
  EXPECT_EQ(a->nb_data_sent(0), ok);
  EXPECT_EQ(a->nb_pending_sends, ok ? 0 : 2);
  EXPECT_EQ(sc_core::sc_report_handler::get_count(sc_core::SC_ERROR), ok ? 0 : 2);
}

TEST(DataTransfer, ResponseWithoutEndOfRequestGivesTheChannelBack) {
  run_response_without_end_of_request(tlm::TLM_OK_RESPONSE);
}

TEST(DataTransfer, ErrorResponseWithoutEndOfRequestGivesTheChannelBack) {
  run_response_without_end_of_request(tlm::TLM_COMMAND_ERROR_RESPONSE);
}

TEST(DataTransfer, BurstRefusedAtBeginRequestEndsTheTransfer) {
  sc_core::sc_report_handler::set_actions("TLM-2", sc_core::SC_ERROR, sc_core::SC_LOG);
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  auto a = make_module<1, 1>(log, "A", {"in_A"}, {"AB"}, {1});
  auto b = make_module<1, 1>(log, "B", {"AB"}, {"out_B"}, {-1});
  manager.bind(*a);
  manager.bind(*b);
  peer.out.bind(a->Module_T_Socket);
  a->Module_I_Socket.bind(b->Module_T_Socket);
  b->Module_I_Socket.bind(peer.in);
  b->set_packet_size("AB", 8);
  sc_core::sc_spawn([&] {
    a->set_current_implementation("HW");
    b->set_current_implementation("HW");
    a->nb_send_data(0);
    manager.send_ready(0, 1);
    sc_core::wait(us(1));
    EXPECT_FALSE(a->transfer_in_progress[0]);
    EXPECT_EQ(a->free_physical_channels["DEFAULT_IF"], 1);
    EXPECT_EQ(a->trace_packet.communication[0], TX);
    EXPECT_FALSE(a->nb_data_sent(0));
    EXPECT_FALSE(b->nb_data_received(0));
  });
  sc_core::sc_start(us(10));
  EXPECT_EQ(sc_core::sc_report_handler::get_count(sc_core::SC_ERROR), 1);
}

// --- transient inputs ---

TEST(DataTransfer, TransientInputAtTheFirstActivation) {
  Utils::VERBOSE_MODE = true;
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  auto a = make_module<1, 1>(log, "A", {"in_A"}, {"AB"}, {1});
  auto b = make_module<1, 1>(log, "B", {}, {"out_B"}, {-1});
  b->add_preceding_module_connection_name("AB");
  b->add_interface(ModuleInterface("AB", "DEFAULT_IF", false, true));
  manager.bind(*a);
  manager.bind(*b);
  peer.out.bind(a->Module_T_Socket);
  a->Module_I_Socket.bind(b->Module_T_Socket);
  b->Module_I_Socket.bind(peer.in);

  sc_time second_wait_ended;
  sc_core::sc_spawn([&] {  // B's body
    b->set_current_implementation("HW");
    b->b_data_received(0);  // transient: returns with nothing received
    EXPECT_EQ(now(), SC_ZERO_TIME);
    b->release_input_socket(0);  // nothing held: flags only
    EXPECT_EQ(b->responded_payload[0], nullptr);
    sc_core::wait(us(20));
    ASSERT_TRUE(b->nb_data_received(0));
    b->release_input_socket(0);  // a request is held: it is answered
    EXPECT_NE(b->responded_payload[0], nullptr);
    b->end_of_algorithm();
    sc_core::wait(SC_ZERO_TIME);  // the release shows from the next delta cycle
    b->b_data_received(0);  // no longer transient: waits for the next packet
    second_wait_ended = now();
    sc_core::wait(us(5));
    b->release_input_socket(0);
  });
  sc_core::sc_spawn([&] {  // A's body and the manager
    a->set_current_implementation("HW");
    for (sc_time ready : {us(10), us(40)}) {
      a->b_data_sent(0);
      a->start_new_transaction_sequence(0);
      a->nb_send_data(0);
      sc_core::wait(ready - now());
      manager.send_ready(0, 1);
    }
    sc_core::wait(us(1));
    EXPECT_TRUE(a->transfer_in_progress[0]);
  });
  sc_core::sc_spawn([&] {
    sc_core::wait(us(21));
    EXPECT_FALSE(a->transfer_in_progress[0]);  // the first transfer got its response
  });
  sc_core::sc_start(us(100));
  EXPECT_EQ(second_wait_ended, us(40));
  std::string text = log.contents();
  EXPECT_NE(text.find("0 s: B: Socket 0 (AB) is transient!\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0 s: B: Socket 0 (AB) is transient! Do not notify module\n"), std::string::npos);
  EXPECT_EQ(text.find("20 us: B: Socket 0 (AB) is transient! Do not notify module"), std::string::npos);
}

// --- the status written before asking the manager ---

// A manager that answers a permission request for a static destination as the
// real one does: the ready message comes inside the request itself.
struct GrantingManager : sc_core::sc_module {
  tlm_utils::simple_target_socket<GrantingManager, 32> uplink;
  tlm_utils::simple_initiator_socket<GrantingManager, 32> downlink;
  explicit GrantingManager(sc_core::sc_module_name name) : sc_core::sc_module(name), uplink("up"), downlink("down") {
    uplink.register_b_transport(this, &GrantingManager::b_transport);
  }
  void b_transport(tlm::tlm_generic_payload& payload, sc_time&) {
    int* data = reinterpret_cast<int*>(payload.get_data_ptr());
    if (payload.get_address() == 2) {
      int word = (*data << 16) + 1;
      tlm::tlm_generic_payload ready;
      ready.set_address(0);
      ready.set_data_ptr(reinterpret_cast<unsigned char*>(&word));
      ready.set_data_length(4);
      ready.set_streaming_width(4);
      sc_time delay = SC_ZERO_TIME;
      downlink->b_transport(ready, delay);
      *data = 2;
    }
    payload.set_response_status(tlm::TLM_OK_RESPONSE);
    sc_core::wait(SC_ZERO_TIME);
  }
};

TEST(DataTransfer, ImmediatePermissionLeavesTheOutputInTransmission) {
  TestLog log;
  GrantingManager granting("granting");
  FakeManager manager("manager");
  DataPeer peer("peer");
  auto a = make_module<1, 1>(log, "A", {"in_A"}, {"AB"}, {1});
  auto b = make_module<1, 1>(log, "B", {"AB"}, {"out_B"}, {-1});
  granting.downlink.bind(a->Module_MT_socket);
  a->Module_MI_socket.bind(granting.uplink);
  manager.bind(*b);
  peer.out.bind(a->Module_T_Socket);
  a->Module_I_Socket.bind(b->Module_T_Socket);
  b->Module_I_Socket.bind(peer.in);
  b->set_end_req_time("AB", us(5));
  sc_core::sc_spawn([&] {
    a->set_current_implementation("HW");
    b->set_current_implementation("HW");
    a->nb_send_data(0);  // granted within the call
    EXPECT_NE(a->sent_payload[0], nullptr);
    EXPECT_EQ(a->trace_packet.communication[0], TX);
  });
  sc_core::sc_start(us(1));
}

// --- data services by name and by index ---

TEST(DataTransfer, UnknownNamesAndIndicesTouchNoSocket) {
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  auto m = make_module<1, 1>(log, "M", {"in"}, {"out"}, {-1});
  manager.bind(*m);
  peer.bind(*m);
  const std::string in_error = "ERROR: Unable to retrieve input socket ID from connection name\n";
  const std::string out_error = "ERROR: Unable to retrieve output socket ID from connection name\n";
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  bool flag = false;
  std::vector<Case> cases = {
      {[&] { EXPECT_EQ(m->get_data_in_ptr("x"), nullptr); }, in_error},
      {[&] { EXPECT_EQ(m->get_address_in("x"), 0u); }, in_error},
      {[&] { EXPECT_EQ(m->get_data_in_length("x"), 0); }, in_error},
      {[&] { m->b_data_received("x"); }, in_error},
      {[&] { EXPECT_FALSE(m->nb_data_received("x")); }, in_error},
      {[&] { EXPECT_EQ(m->get_data_out_ptr("in"), nullptr); }, out_error},  // an input name is no output
      {[&] { m->set_address_out("x", 9); }, out_error},
      {[&] { EXPECT_EQ(m->get_data_out_length("x"), 0); }, out_error},
      {[&] { m->nb_send_data("x"); }, out_error},
      {[&] { m->b_send_data("x"); }, out_error},
      {[&] { m->b_data_sent("x"); }, out_error},
      {[&] { flag = m->nb_data_sent("x"); }, out_error},
      {[&] { m->start_new_transaction_sequence("x"); }, out_error},
  };
  sc_core::sc_spawn([&] {
    for (std::size_t k = 0; k < cases.size(); k++) {
      testing::internal::CaptureStderr();
      cases[k].call();
      EXPECT_EQ(testing::internal::GetCapturedStderr(), cases[k].message) << k;
    }
    EXPECT_TRUE(flag);
    EXPECT_EQ(now(), SC_ZERO_TIME);  // no wait
    // By index, these services refuse a socket that does not exist with an
    // exception; the others stop the program (below).
    EXPECT_THROW(m->nb_send_data(1), std::out_of_range);
    EXPECT_THROW(m->release_input_socket(1), std::out_of_range);
    EXPECT_THROW(m->is_channel_transient(1), std::out_of_range);
    // The error names the module, the service and the index against the
    // sockets; the index is checked before the connection name is looked up.
    try {
      m->b_data_received(3);
      ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "M: b_data_received: input index 3 out of range (id < Ni, Ni = 1)");
    }
  });
  sc_core::sc_start(us(1));
  EXPECT_TRUE(m->pending_outputs.empty());
  EXPECT_TRUE(manager.uplinks.empty());
  EXPECT_EQ(m->address_out[0], 0u);
}

TEST(DataTransfer, ReleasingAnUnknownInputEndsTheProcess) {
  TestLog log;
  auto m = make_module<1, 1>(log, "M", {"in"}, {"out"}, {-1});
  EXPECT_EXIT(m->release_input_socket("x"), testing::ExitedWithCode(3),
              "^M: Unable to retrieve socket ID from connection name \\(x\\)\\. Exiting\n$");
}

// The per-socket operations of the protocol and of the trace stop the program
// on an index past the sockets, in every build type.
void call_on_two_input_module(const std::function<void(Module<2, 1>&)>& call) {
  static TestLog log;
  auto* module = new Module<2, 1>("M", reconf_thread_standard<2, 1>, log.stream, nullptr, "QLM/App");
  call(*module);
}

TEST(DataTransfer, SocketIndexPastTheSocketsEndsTheProcess) {
  struct Case {
    std::function<void(Module<2, 1>&)> call;
    const char* message;
  };
  const Case cases[] = {
      {[](Module<2, 1>& m) { m.update_target_packet(2, tlm::BEGIN_REQ); },
       "update_target_packet: input index 2 out of range \\(id < Ni, Ni = 2\\)"},
      {[](Module<2, 1>& m) { m.update_initiator_packet(1, nullptr); },
       "update_initiator_packet: output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Module<2, 1>& m) { m.update_initiator_packet(-1, nullptr, tlm::END_REQ); },
       "update_initiator_packet: output index -1 out of range \\(id < No, No = 1\\)"},
      {[](Module<2, 1>& m) { m.update_socket_data_received_buffer(2); },
       "update_socket_data_received_buffer: input index 2 out of range \\(id<Ni, Ni = 2\\)"},
      {[](Module<2, 1>& m) { m.update_socket_data_sent_buffer(1); },
       "update_socket_data_sent_buffer: output index 1 out of range \\(id<No, No = 1\\)"},
      {[](Module<2, 1>& m) {
         tlm::tlm_phase phase = tlm::END_REQ;
         m.set_target_phase(2, phase);
       },
       "set_target_phase: input index 2 out of range \\(id < Ni, Ni = 2\\)"},
      {[](Module<2, 1>& m) {
         tlm::tlm_phase phase = tlm::BEGIN_REQ;
         m.set_initiator_phase(1, phase);
       },
       "set_initiator_phase: output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Module<2, 1>& m) { m.set_target_phase_idle(-1); },
       "set_target_phase_idle: input index -1 out of range \\(id < Ni, Ni = 2\\)"},
      {[](Module<2, 1>& m) { m.set_initiator_phase_idle(1); },
       "set_initiator_phase_idle: output index 1 out of range \\(id < No, No = 1\\)"},
      // A task body asking for a socket the module does not have.
      {[](Module<2, 1>& m) { m.get_data_in_ptr(3); }, "get_data_in_ptr: input index 3 out of range \\(id < Ni, Ni = 2\\)"},
      {[](Module<2, 1>& m) { m.get_data_out_ptr(-1); },
       "get_data_out_ptr: output index -1 out of range \\(id < No, No = 1\\)"},
      {[](Module<2, 1>& m) { m.get_address_in(2); }, "get_address_in: input index 2 out of range \\(id < Ni, Ni = 2\\)"},
      {[](Module<2, 1>& m) { m.set_address_out(1, 0); },
       "set_address_out: output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Module<2, 1>& m) { m.get_data_in_length(2); },
       "get_data_in_length: input index 2 out of range \\(id < Ni, Ni = 2\\)"},
      {[](Module<2, 1>& m) { m.get_data_out_length(1); },
       "get_data_out_length: output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Module<2, 1>& m) { m.nb_data_received(2); },
       "nb_data_received: input index 2 out of range \\(id < Ni, Ni = 2\\)"},
      {[](Module<2, 1>& m) { m.nb_data_sent(1); }, "nb_data_sent: output index 1 out of range \\(id < No, No = 1\\)"},
      {[](Module<2, 1>& m) { m.start_new_transaction_sequence(1); },
       "start_new_transaction_sequence: output index 1 out of range \\(id < No, No = 1\\)"},
      // A request on a binding past the inputs (bindings never checked) stops
      // before the module reads any input array.
      {[](Module<2, 1>& m) {
         auto* manager = new FakeManager("manager");
         auto* peer = new DataPeer("peer");
         auto* extra = new BareInitiator("extra");
         manager->bind(m);
         peer->bind(m);
         extra->socket.bind(m.Module_T_Socket);
         sc_core::sc_spawn([extra] {
           OwnPayload request(16);
           extra->send(0, request.payload, tlm::BEGIN_REQ);
         });
         leak_check_off = true;
         sc_core::sc_start(us(1));
       },
       "nb_transport_fw: input index 2 out of range \\(id < Ni, Ni = 2\\)"},
  };
  // The error is the last line; a sanitizer build may write its own notes before it.
  int index = 0;
  for (const Case& c : cases) {
    EXPECT_EXIT(call_on_two_input_module(c.call), testing::ExitedWithCode(3),
                std::string("(^|\n)ERROR: M: ") + c.message + "\n$")
        << "case " << index;
    index++;
  }
}

TEST(DataTransfer, SentAndReceivedStates) {
  TestLog log;
  FakeManager manager("manager");
  DataPeer peer("peer");
  auto a = make_module<1, 1>(log, "A", {"in_A"}, {"AB"}, {1});
  auto b = make_module<2, 1>(log, "B", {"AB", "other"}, {"out_B"}, {-1});
  manager.bind(*a);
  manager.bind(*b);
  peer.out.bind(a->Module_T_Socket);
  a->Module_I_Socket.bind(b->Module_T_Socket);
  peer.out.bind(b->Module_T_Socket);
  b->Module_I_Socket.bind(peer.in);
  sc_core::sc_spawn([&] {
    a->set_current_implementation("HW");
    b->set_current_implementation("HW");
    EXPECT_EQ(a->get_data_in_length(0), 64);
    EXPECT_EQ(b->get_output_socket_id("AB"), -1);
    EXPECT_TRUE(a->nb_data_sent(0));  // nothing sent yet
    a->b_data_sent(0);
    EXPECT_EQ(now(), SC_ZERO_TIME);
    a->nb_send_data(0);
    EXPECT_FALSE(a->nb_data_sent(0));
    sc_core::wait(us(3));
    manager.send_ready(0, 1);
    a->b_data_sent(0);
    EXPECT_EQ(now(), us(3));
    sc_core::wait(us(1));
    a->b_data_sent(0);  // still sent until a new sequence starts
    EXPECT_EQ(now(), us(4));
    EXPECT_TRUE(b->nb_data_received(0));
    EXPECT_FALSE(b->nb_all_data_received());
    a->start_new_transaction_sequence();
    sc_core::wait(SC_ZERO_TIME);
    EXPECT_FALSE(a->nb_all_data_sent());
    b->release_input_socket("AB");
    sc_core::wait(SC_ZERO_TIME);
    EXPECT_FALSE(b->nb_data_received(0));
  });
  sc_core::sc_start(us(20));
}

}  // namespace
