// Structure, elaboration API, binding check and waveform record of a task module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "fake_manager.h"
#include "generic_algorithms.h"
#include "module.h"

using sc_core::sc_time;
using sc_core::SC_US;

// The three shapes the designs use must all be complete types with every
// operation defined.
template class Module<1, 1>;
template class Module<1, 2>;
template class Module<2, 1>;

namespace {

// Returns "missing" instead of failing when no object has the given full name.
std::string kind_of(const std::string& name) {
  sc_core::sc_object* object = sc_core::sc_find_object(name.c_str());
  return object == nullptr ? "missing" : object->kind();
}

TEST(ModuleStructure, HierarchyAndProcessNamesOfTwoInputsOneOutput) {
  TestLog log;
  Module<2, 1> module("T", reconf_thread_standard<2, 1>, log.stream, nullptr, "QLM/App");
  // The four sockets are named under the module, so each can be found by its full hierarchical
  // name.
  for (const char* socket : {"T.Module_T_Socket", "T.Module_I_Socket", "T.Module_MT_socket", "T.Module_MI_socket"})
    EXPECT_NE(sc_core::sc_find_object(socket), nullptr) << socket;
  EXPECT_EQ(kind_of("T.question_manager_task_end_computation_thread"), "sc_thread_process");
  EXPECT_EQ(kind_of("T.question_manager_task_preemption_thread"), "sc_thread_process");

  // Method processes, kind after kind, each for every socket index in order.
  std::vector<std::string> expected = {
      "T.decrement_nb_physical_channels_method_0", "T.decrement_nb_physical_channels_method_1",
      "T.Dynamic_process_0",                       "T.set_target_phase_idle_process_0",
      "T.set_target_phase_idle_process_1",         "T.set_initiator_phase_idle_process_0",
      "T.send_end_req_process_0",                  "T.send_end_req_process_1",
      "T.update_data_received_buffer_process_0",   "T.update_data_received_buffer_process_1",
      "T.update_data_sent_buffer_process_0"};
  std::vector<std::string> methods;
  // The vector comparison is order-sensitive, so it also checks the order in which these methods
  // appear among the module's children.
  for (sc_core::sc_object* child : module.get_child_objects())
    // The two payload event queues add their own "fec" methods.
    if (std::string(child->kind()) == "sc_method_process" && std::string(child->basename()).rfind("fec", 0) != 0)
      methods.push_back(child->name());
  EXPECT_EQ(methods, expected);

  // The reconfiguration thread is spawned without a name of its own.
  int threads = 0;
  for (sc_core::sc_object* child : module.get_child_objects())
    if (std::string(child->kind()) == "sc_thread_process") threads++;
  // The three threads are the two named question threads and the unnamed reconfiguration thread.
  EXPECT_EQ(threads, 3);
}

TEST(ModuleStructure, DefaultState) {
  TestLog log;
  ModuleProbe<2, 1> module("T", reconf_thread_standard<2, 1>, log.stream, nullptr, "QLM/App");
  for (int i = 0; i < 2; i++) {
    // Each input buffer starts with 16 zeroed words, and every phase time and address starts at
    // zero.
    EXPECT_EQ(module.packet_size_in[i], 16);
    for (int w = 0; w < 16; w++) EXPECT_EQ(module.data_in[i][w], 0);
    EXPECT_EQ(module.end_req_time[i], sc_core::SC_ZERO_TIME);
    EXPECT_EQ(module.begin_resp_time[i], sc_core::SC_ZERO_TIME);
    EXPECT_EQ(module.address_in[i], 0u);
  }
  EXPECT_EQ(module.packet_size_out[0], 16);
  for (int w = 0; w < 16; w++) EXPECT_EQ(module.data_out[0][w], 0);
  EXPECT_EQ(module.begin_req_time[0], sc_core::SC_ZERO_TIME);
  EXPECT_EQ(module.end_resp_time[0], sc_core::SC_ZERO_TIME);
  EXPECT_EQ(module.address_out[0], 0u);
  EXPECT_EQ(module.get_task_priority(), 1);
  EXPECT_FALSE(module.has_current_implementation());
  // -1 marks that no implementation is current, which is what the queries in the reconfiguration
  // tests rely on.
  EXPECT_EQ(module.current_implementation_id, -1);
  EXPECT_EQ(module.get_algorithm_execution_mode(), "Default");
  EXPECT_FALSE(module.is_static());
  EXPECT_EQ(module.get_task_deadline(), sc_core::SC_ZERO_TIME);
  EXPECT_EQ(module.get_deadline_time(), sc_core::SC_ZERO_TIME);
  EXPECT_EQ(module.get_task_period(), sc_core::SC_ZERO_TIME);
  EXPECT_EQ(module.get_task_offset(), sc_core::SC_ZERO_TIME);
  EXPECT_EQ(module.get_nb_processed_transactions(), 0);
  EXPECT_FALSE(module.kill_user_algorithm());
  EXPECT_EQ(module.algorithm_parameters, nullptr);
}

TEST(ModuleStructure, ConfigurationCases) {
  TestLog log;
  ModuleProbe<1, 2> module("T", reconf_thread_standard<1, 2>, log.stream, nullptr, "QLM/App0_0");

  struct ListCase {
    std::vector<int> destinations;
    std::vector<int> distinct;
  };
  // The list is stored as given, while getFollowingList keeps each distinct value in first-seen
  // order. For example, {-1, 2, 2, -1} gives {-1, 2}.
  for (const ListCase& c : std::vector<ListCase>{{{4, 4, -1}, {4, -1}}, {{3, 3, -1}, {3, -1}}, {{-1, 2, 2, -1}, {-1, 2}}}) {
    std::vector<int> destinations = c.destinations;
    module.set_following_modules_list(destinations);
    EXPECT_EQ(module.following_modules_list, c.destinations);
    EXPECT_EQ(module.getFollowingList(), c.distinct);
  }

  std::vector<int> destinations = {1, -1};
  module.set_following_modules_list(destinations);
  module.preceding_list = {-1, 0};
  // Adding the offset of 5 leaves -1 entries as they are and shifts the others: the preceding list
  // {-1, 0} becomes {-1, 5}, and the following list {1, -1} becomes {6, -1}, in both its stored
  // and distinct forms.
  module.updateLists(5);
  EXPECT_EQ(module.getPrecedingList(), (std::vector<int>{-1, 5}));
  EXPECT_EQ(module.getFollowingList(), (std::vector<int>{6, -1}));
  EXPECT_EQ(module.following_modules_list, (std::vector<int>{6, -1}));

  // The top name is the part of the path after the first slash.
  EXPECT_EQ(module.get_top_application_name(), "App0_0");

  module.add_interface(ModuleInterface("c", "DEFAULT_IF", true, false));
  // A second interface with an existing name is ignored, so the first type and priority flag stay.
  module.add_interface(ModuleInterface("c", "OTHER_IF", false, true));
  EXPECT_EQ(module.interfaces.size(), 1u);
  EXPECT_EQ(module.interfaces["c"].get_type(), "DEFAULT_IF");
  EXPECT_TRUE(module.interfaces["c"].is_priority_channel());
}

TEST(ModuleStructure, TopApplicationNameCases) {
  TestLog log;
  struct Case {
    const char* path;
    const char* top;
  };
  // The path is cut after its first slash, and a path without one is kept whole. For example,
  // "a/b/c" gives "b/c", "/x" gives "x", and the empty path stays empty.
  const Case cases[] = {{"QLM/App0_0", "App0_0"}, {"NoSlash", "NoSlash"}, {"a/b/c", "b/c"}, {"/x", "x"}, {"", ""}};
  int k = 0;
  for (const Case& c : cases) {
    // Each module gets a distinct name, so the hierarchy has no duplicate names.
    Module<1, 1> module(("M" + std::to_string(k++)).c_str(), reconf_thread_standard<1, 1>, log.stream, nullptr, c.path);
    EXPECT_EQ(module.get_top_application_name(), c.top) << c.path;
  }
}

TEST(ModuleStructure, PacketSizeReplacesTheBufferWithAZeroedOne) {
  TestLog log;
  ModuleProbe<1, 1> module("T", reconf_thread_standard<1, 1>, log.stream, nullptr, "A/B");
  module.add_preceding_module_connection_name("in");
  module.add_following_module_connection_name("out");

  module.data_in[0][0] = 7;
  // The new buffer is zeroed, and old contents are not carried over: the 7 written before is gone.
  module.set_packet_size("in", 8);
  EXPECT_EQ(module.packet_size_in[0], 8);
  for (int w = 0; w < 8; w++) EXPECT_EQ(module.data_in[0][w], 0);
  module.data_in[0][3] = 9;
  module.set_packet_size("in", 4);
  EXPECT_EQ(module.packet_size_in[0], 4);
  for (int w = 0; w < 4; w++) EXPECT_EQ(module.data_in[0][w], 0);

  // Resizing an output changes only the output buffer, and the input keeps its size of 4.
  module.set_packet_size("out", 32);
  EXPECT_EQ(module.packet_size_out[0], 32);
  for (int w = 0; w < 32; w++) EXPECT_EQ(module.data_out[0][w], 0);
  EXPECT_EQ(module.packet_size_in[0], 4);
}

TEST(ModuleStructure, FailedAllocationKeepsTheOldBufferAndSize) {
  TestLog log;
  ModuleProbe<1, 1> module("T", reconf_thread_standard<1, 1>, log.stream, nullptr, "A/B");
  module.add_preceding_module_connection_name("in");
  module.set_packet_size("in", 8);
  module.data_in[0][7] = 42;
  // The old pointer is saved to show that the buffer itself was kept, not just its contents.
  int* before = module.data_in[0];

  testing::internal::CaptureStderr();
  // A size of -1 makes the array allocation throw std::bad_array_new_length. The module catches
  // it, writes two error lines to stderr, and leaves the buffer and size unchanged.
  module.set_packet_size("in", -1);
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_NE(err.find("ERROR: T bad_alloc caught: std::bad_array_new_length"), std::string::npos) << err;
  EXPECT_NE(err.find("ERROR: Tarvel has requested the runtime to terminate in an unusual way!"), std::string::npos);
  EXPECT_EQ(module.data_in[0], before);
  EXPECT_EQ(module.packet_size_in[0], 8);
  EXPECT_EQ(module.data_in[0][7], 42);
}

TEST(ModuleStructure, UnknownOrWrongSideConnectionsWriteNothing) {
  TestLog log;
  ModuleProbe<2, 1> module("T", reconf_thread_standard<2, 1>, log.stream, nullptr, "A/B");
  module.add_preceding_module_connection_name("in0");
  module.add_preceding_module_connection_name("in1");
  module.add_following_module_connection_name("out");

  sc_time t(5, SC_US);
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // Each setter is called on a name of the wrong side, or on a name that does not exist. Every
  // call writes the same error and stores nothing.
  const std::vector<Case> cases = {
      {"begin_req on input", [&] { module.set_begin_req_time("in1", t); }},
      {"end_resp on input", [&] { module.set_end_resp_time("in0", t); }},
      {"end_req on output", [&] { module.set_end_req_time("out", t); }},
      {"begin_resp on unknown", [&] { module.set_begin_resp_time("nowhere", t); }},
      {"packet size unknown", [&] { module.set_packet_size("nowhere", 4); }},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    c.call();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: T: unknown connection"), std::string::npos) << c.what << ": " << err;
  }
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(module.end_req_time[i], sc_core::SC_ZERO_TIME);
    EXPECT_EQ(module.begin_resp_time[i], sc_core::SC_ZERO_TIME);
    EXPECT_EQ(module.packet_size_in[i], 16);
  }
  EXPECT_EQ(module.begin_req_time[0], sc_core::SC_ZERO_TIME);
  EXPECT_EQ(module.end_resp_time[0], sc_core::SC_ZERO_TIME);
  EXPECT_EQ(module.packet_size_out[0], 16);

  // The right side stores, per phase, into its own array.
  module.set_begin_req_time("out", sc_time(1, SC_US));
  module.set_end_resp_time("out", sc_time(4, SC_US));
  module.set_end_req_time("in1", sc_time(2, SC_US));
  module.set_begin_resp_time("in0", sc_time(3, SC_US));
  EXPECT_EQ(module.begin_req_time[0], sc_time(1, SC_US));
  EXPECT_EQ(module.end_resp_time[0], sc_time(4, SC_US));
  EXPECT_EQ(module.end_req_time[1], sc_time(2, SC_US));
  // "in1" maps to index 1, so index 0 of the same array stays zero.
  EXPECT_EQ(module.end_req_time[0], sc_core::SC_ZERO_TIME);
  EXPECT_EQ(module.begin_resp_time[0], sc_time(3, SC_US));

  testing::internal::CaptureStderr();
  // A phase outside the four handled ones writes exactly one error line and stores nothing.
  module.add_timing_info(tlm::UNINITIALIZED_PHASE, "out", t);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Phase not recognized!\n");
}

// A connection named past the sockets (a third input name on a two-input
// module) has no socket behind it: configuring it stops the program in every
// build type, naming the module, the operation and the index.
void configure_past_the_sockets(const std::function<void(Module<2, 1>&)>& configure) {
  // The log is static, so the stream the module writes to stays valid for as long as the process
  // runs.
  static TestLog log;
  auto* module = new Module<2, 1>("T", reconf_thread_standard<2, 1>, log.stream, nullptr, "A/B");
  // Three input names are given for two sockets and two output names for one, so "in2" and "out1"
  // name indexes that have no socket.
  for (const char* name : {"in0", "in1", "in2"}) module->add_preceding_module_connection_name(name);
  for (const char* name : {"out0", "out1"}) module->add_following_module_connection_name(name);
  configure(*module);
}

TEST(ModuleStructure, ConnectionPastTheSocketsEndsTheProcess) {
  const sc_time t(5, SC_US);
  struct Case {
    std::function<void(Module<2, 1>&)> configure;
    const char* message;
  };
  // The time setters report their failure under the shared name add_timing_info, followed by the
  // connection and index.
  const Case cases[] = {
      {[](Module<2, 1>& m) { m.set_packet_size("in2", 4); },
       "^ERROR: T: set_packet_size\\(in2\\): input index 2 out of range \\(id < Ni, Ni = 2\\)\n$"},
      {[](Module<2, 1>& m) { m.set_packet_size("out1", 4); },
       "^ERROR: T: set_packet_size\\(out1\\): output index 1 out of range \\(id < No, No = 1\\)\n$"},
      {[&](Module<2, 1>& m) { m.set_end_req_time("in2", t); },
       "^ERROR: T: add_timing_info\\(in2\\): input index 2 out of range \\(id < Ni, Ni = 2\\)\n$"},
      {[&](Module<2, 1>& m) { m.set_begin_resp_time("in2", t); },
       "^ERROR: T: add_timing_info\\(in2\\): input index 2 out of range \\(id < Ni, Ni = 2\\)\n$"},
      {[&](Module<2, 1>& m) { m.set_begin_req_time("out1", t); },
       "^ERROR: T: add_timing_info\\(out1\\): output index 1 out of range \\(id < No, No = 1\\)\n$"},
      {[&](Module<2, 1>& m) { m.set_end_resp_time("out1", t); },
       "^ERROR: T: add_timing_info\\(out1\\): output index 1 out of range \\(id < No, No = 1\\)\n$"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Each case runs in its own child process and must end with status 3 and exactly the message
    // given.
    EXPECT_EXIT(configure_past_the_sockets(c.configure), testing::ExitedWithCode(3), c.message) << "case " << index;
    index++;
  }
  // The sockets that exist are configured as usual.
  EXPECT_EXIT(
      {
        configure_past_the_sockets([&](Module<2, 1>& m) {
          m.set_packet_size("in1", 4);
          m.set_packet_size("out0", 4);
          m.set_end_req_time("in1", t);
          m.set_begin_req_time("out0", t);
        });
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^$");
}

TEST(ModuleStructure, InfoWritesTheSummary) {
  TestLog log;
  Utils::VERBOSE_MODE = true;
  ModuleProbe<1, 1> module("T", reconf_thread_standard<1, 1>, log.stream, nullptr, "A/B");
  module.add_preceding_module_connection_name("in");
  module.add_following_module_connection_name("out");
  // A priority interface on "out" adds the "Priority channel" line to that socket's block.
  module.add_interface(ModuleInterface("out", "DEFAULT_IF", true, false));
  module.set_packet_size("out", 8);
  module.set_begin_req_time("out", sc_time(1, SC_US));
  module.set_begin_resp_time("in", sc_time(50, SC_US));
  module.task_deadline = sc_time(80, SC_US);
  module.static_task = true;
  std::vector<int> destinations = {1};
  module.set_following_modules_list(destinations);
  module.preceding_list = {-1};
  module.implementation_vector.push_back(
      ModuleImplementation("HW", Hardware, nullptr, sc_time(10, SC_US), sc_time(5, SC_US), 100, 1, 2));

  module.info();
  std::vector<std::string> lines = log.lines();
  // Output sockets are listed before inputs, and each list entry is followed by a space, hence the
  // trailing blanks.
  std::vector<std::string> expected = {"",
                                       "Module T (static):",
                                       "Output socket 0 (Connection out):",
                                       "  Priority channel",
                                       "  Packet size: 8",
                                       "  BEGIN_REQ time: 1 us",
                                       "  END_RESP time: 0 s",
                                       "Input socket 0 (Connection in):",
                                       "  Packet size: 16",
                                       "  END_REQ time: 0 s",
                                       "  BEGIN_RESP time: 50 us",
                                       "Deadline time: 80 us",
                                       "Following list: 1 ",
                                       "Preceding list: -1 ",
                                       "Algorithm implementations:",
                                       "Implementation HW: Hardware, ENABLED"};
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  // The input had no interface: it now has a default one under its name.
  ASSERT_EQ(module.interfaces.count("in"), 1u);
  EXPECT_EQ(module.interfaces["in"].get_type(), "");
  EXPECT_FALSE(module.interfaces["in"].is_priority_channel());
}

TEST(ModuleStructure, InfoIsSilentWithoutVerboseLog) {
  TestLog log;
  Utils::VERBOSE_MODE = false;
  // With verbose mode off, info writes nothing at all to the log.
  Module<1, 1> module("T", reconf_thread_standard<1, 1>, log.stream, nullptr, "A/B");
  module.info();
  EXPECT_EQ(log.contents(), "");
}

// Binds the module fully, then adds or leaves out one binding.
enum class Binding { Complete, MissingInput, ExtraInput, MissingOutput, ExtraOutput, MissingUplink, MissingDownlink };

// Binds two inputs, one output and both manager links, then adds or removes one binding as asked,
// so the check sees exactly one fault.
void elaborate_with(Binding binding) {
  static TestLog log;
  auto* module = new Module<2, 1>("T", reconf_thread_standard<2, 1>, log.stream, nullptr, "A/B");
  auto* manager = new FakeManager("manager");
  auto* peer = new DataPeer("peer");
  // An extra input is a third binding on the multi-bound target socket, and a missing one leaves a
  // single binding.
  int inputs = 2 + (binding == Binding::MissingInput ? -1 : binding == Binding::ExtraInput ? 1 : 0);
  int outputs = 1 + (binding == Binding::MissingOutput ? -1 : binding == Binding::ExtraOutput ? 1 : 0);
  for (int i = 0; i < inputs; i++) peer->out.bind(module->Module_T_Socket);
  for (int o = 0; o < outputs; o++) module->Module_I_Socket.bind(peer->in);
  if (binding != Binding::MissingDownlink) manager->Manager2Module_initiator_socket.bind(module->Module_MT_socket);
  if (binding != Binding::MissingUplink) module->Module_MI_socket.bind(manager->Manager2Module_target_socket);
  // Any binding error ends the process with status 255, which is why the faulty cases run under
  // EXPECT_EXIT.
  module->verify_bindings();
}

TEST(ModuleStructure, CompleteBindingsPass) {
  elaborate_with(Binding::Complete);
  SUCCEED();
}

TEST(ModuleStructure, BindingErrorsEndTheProcess) {
  for (Binding b : {Binding::MissingInput, Binding::ExtraInput, Binding::MissingOutput, Binding::ExtraOutput,
                    Binding::MissingUplink, Binding::MissingDownlink}) {
    // All six faults give the same message, so only the exit status and the text are checked, not
    // which binding was wrong.
    EXPECT_EXIT(elaborate_with(b), testing::ExitedWithCode(255),
                "^ERROR: Incorrect bindings for module T! Exiting...\n$")
        << static_cast<int>(b);
  }
}

// A single-input module left without its input binding is caught too.
TEST(ModuleStructure, UnboundSingleInputEndsTheProcess) {
  auto elaborate = [] {
    static TestLog log;
    auto* module = new Module<1, 1>("T", reconf_thread_standard<1, 1>, log.stream, nullptr, "A/B");
    auto* manager = new FakeManager("manager");
    auto* peer = new DataPeer("peer");
    // Everything is bound except the peer's output to the module's input socket.
    module->Module_I_Socket.bind(peer->in);
    manager->Manager2Module_initiator_socket.bind(module->Module_MT_socket);
    module->Module_MI_socket.bind(manager->Manager2Module_target_socket);
    module->verify_bindings();
  };
  EXPECT_EXIT(elaborate(), testing::ExitedWithCode(255), "^ERROR: Incorrect bindings for module T! Exiting...\n$");
}

// --- waveform record ---

struct VcdSignal {
  // The short identifier under which the VCD header and value lines refer to the signal.
  std::string code;
  // The full dotted name, built from the enclosing scopes without the outermost one.
  std::string name;
  int width;
};

// Rebuilds the dotted names of the VCD header; codes follow registration order.
std::vector<VcdSignal> read_vcd_signals(const std::string& text, std::map<std::string, std::string>* initial) {
  std::vector<VcdSignal> signals;
  std::vector<std::string> scopes;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    if (token == "$scope") {
      std::string kind, name, end;
      in >> kind >> name >> end;
      scopes.push_back(name);
    } else if (token == "$upscope") {
      scopes.pop_back();
    } else if (token == "$var") {
      std::string kind, code, name;
      int width;
      in >> kind >> width >> code >> name;
      std::string full;
      for (std::size_t k = 1; k < scopes.size(); k++) full += scopes[k] + ".";
      signals.push_back({code, full + name, width});
    } else if (token == "$dumpvars" || token == "$enddefinitions") {
      // Only the $dumpvars section is read for initial values, and only vector entries starting
      // with 'b' are kept, mapped by code to their bits.
      if (token == "$enddefinitions") continue;
      while (in >> token && token != "$end") {
        if (token[0] == 'b') {
          std::string code;
          in >> code;
          (*initial)[code] = token.substr(1);
        }
      }
    }
  }
  // Sorting by length, then by text, puts every two-character code after every one-character code,
  // which reconstructs registration order.
  std::sort(signals.begin(), signals.end(), [](const VcdSignal& a, const VcdSignal& b) {
    return a.code.size() != b.code.size() ? a.code.size() < b.code.size() : a.code < b.code;
  });
  return signals;
}

// Parses base-2 digits. Leading zeros are accepted, so a wide value parses as long as its set bits
// fit in 64.
unsigned long long bits_value(const std::string& bits) { return std::stoull(bits, nullptr, 2); }

TEST(ModuleTrace, SignalNamesOrderAndInitialValues) {
  TestLog log;
  // The process ID keeps the file name apart from other runs.
  std::string stem = "/tmp/tarvel_module_trace_" + std::to_string(::getpid());
  sc_core::sc_trace_file* file = sc_core::sc_create_vcd_trace_file(stem.c_str());
  ModuleProbe<2, 1> module("M", reconf_thread_standard<2, 1>, log.stream, file, "A/B");
  FakeManager manager("manager");
  DataPeer peer("peer");
  manager.bind(module);
  peer.bind(module);
  // An address above 32 bits shows its low word.
  module.address_out[0] = 0x100000005ull;
  module.data_out[0][0] = 77;
  // The packet must be refreshed before tracing is activated, so the buffer values show up as the
  // initial dump.
  module.update_trace_packet();
  module.activate_trace();
  sc_core::sc_start(sc_time(1, SC_US));
  // Closing the file writes out its contents before it is read back.
  sc_core::sc_close_vcd_trace_file(file);

  std::ifstream in(stem + ".vcd");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove((stem + ".vcd").c_str());
  std::map<std::string, std::string> initial;
  std::vector<VcdSignal> signals = read_vcd_signals(text, &initial);

  std::vector<std::string> names;
  for (const VcdSignal& s : signals) names.push_back(s.name);
  std::vector<std::string> expected;
  auto transaction = [&](const std::string& prefix) {
    for (const char* f : {".command", ".address", ".data", ".status"}) expected.push_back(prefix + f);
  };
  // Each input adds address, data, phase and two four-field transactions, which is 11 signals. The
  // output adds address, data, phase, one transaction and a communication state, which is 8. Here
  // that is 2 × 11 + 8 = 30.
  for (int i = 0; i < 2; i++) {
    std::string n = std::to_string(i);
    expected.push_back("M.address_in_" + n);
    expected.push_back("M.data_in_" + n);
    expected.push_back("M.target_" + n + ".phase");
    transaction("M.target_" + n + ".transaction");
    transaction("M.target_" + n + ".transaction_pending");
  }
  expected.push_back("M.address_out_0");
  expected.push_back("M.data_out_0");
  expected.push_back("M.initiator_0.phase");
  transaction("M.initiator_0.transaction");
  expected.push_back("M.communication_0");
  ASSERT_EQ(names, expected);

  std::map<std::string, unsigned long long> value;
  std::map<std::string, int> width;
  for (const VcdSignal& s : signals) {
    // at() throws when a signal has no vector value in the initial dump.
    value[s.name] = bits_value(initial.at(s.code));
    width[s.name] = s.width;
  }
  EXPECT_EQ(width["M.target_0.phase"], 64);
  EXPECT_EQ(width["M.communication_0"], 64);
  EXPECT_EQ(width["M.address_in_0"], 32);
  EXPECT_EQ(value["M.target_1.phase"], 0x554E444546ull);       // "UNDEF"
  EXPECT_EQ(value["M.initiator_0.phase"], 0x554E444546ull);
  EXPECT_EQ(value["M.target_0.transaction_pending.command"], 0x4E554C4Cull);  // "NULL"
  EXPECT_EQ(value["M.target_0.transaction.address"], 0xFFFFFFFFull);
  EXPECT_EQ(value["M.initiator_0.transaction.data"], 0xFFFFFFFFull);
  EXPECT_EQ(value["M.initiator_0.transaction.status"], 0x455252ull);  // "ERR"
  EXPECT_EQ(value["M.communication_0"], 0x49646C65ull);              // "Idle"
  EXPECT_EQ(value["M.address_in_1"], 0u);
  EXPECT_EQ(value["M.address_out_0"], 5u);
  EXPECT_EQ(value["M.data_out_0"], 77u);
}

TEST(ModuleTrace, ExecutionModeIsRegisteredLastWhenAsked) {
  TestLog log;
  std::string stem = "/tmp/tarvel_module_mode_" + std::to_string(::getpid());
  sc_core::sc_trace_file* file = sc_core::sc_create_vcd_trace_file(stem.c_str());
  ModuleProbe<1, 1> module("M", reconf_thread_standard<1, 1>, log.stream, file, "A/B");
  FakeManager manager("manager");
  DataPeer peer("peer");
  manager.bind(module);
  peer.bind(module);
  // The flag is set before tracing is activated, so the execution mode is registered after every
  // other signal.
  module.trace_packet.trace_execution_mode = true;
  module.update_algorithm_execution_mode("Fast");
  module.activate_trace();
  sc_core::sc_start(sc_time(1, SC_US));
  sc_core::sc_close_vcd_trace_file(file);

  std::ifstream in(stem + ".vcd");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove((stem + ".vcd").c_str());
  std::map<std::string, std::string> initial;
  std::vector<VcdSignal> signals = read_vcd_signals(text, &initial);
  // One input and one output give 11 + 8 = 19 signals, and the execution mode makes 20.
  ASSERT_EQ(signals.size(), 20u);
  EXPECT_EQ(signals.back().name, "M.execution_mode");
  EXPECT_EQ(signals.back().width, 512);
  EXPECT_EQ(bits_value(initial.at(signals.back().code)), 0x46617374ull);  // "Fast"
  EXPECT_TRUE(module.is_algorithm_execution_mode("Fast"));
  // The mode comparison is case-sensitive.
  EXPECT_FALSE(module.is_algorithm_execution_mode("fast"));
}

TEST(ModuleTrace, EmptyBuffersTraceZero) {
  TestLog log;
  ModuleProbe<1, 1> module("M", reconf_thread_standard<1, 1>, log.stream, nullptr, "A/B");
  module.add_preceding_module_connection_name("in");
  module.add_following_module_connection_name("out");
  module.data_in[0][0] = 3;
  module.data_out[0][0] = 4;
  module.update_trace_packet();
  EXPECT_EQ(module.trace_packet.data_in[0], 3);
  // A packet size of 0 leaves the buffer with no words, and the trace packet then shows 0 instead
  // of the old first word.
  module.set_packet_size("in", 0);
  module.set_packet_size("out", 0);
  module.update_trace_packet();
  EXPECT_EQ(module.trace_packet.data_in[0], 0);
  EXPECT_EQ(module.trace_packet.data_out[0], 0);
}

}  // namespace
