// Waveform records: transaction words, the manager's VCD signals read back from
// the file, and the resource utilisation of zones and device.

#include <gtest/gtest.h>

#include <cstring>

#include "manager_test_fakes.h"

using namespace manager_test;
using sc_core::sc_time;

namespace {

// The type and declared width from one $var line. operator== lets whole signal lists be compared,
// and operator<< prints them on failure.
struct VcdSignal {
  std::string type;
  int width;
  bool operator==(const VcdSignal& other) const { return type == other.type && width == other.width; }
};

std::ostream& operator<<(std::ostream& out, const VcdSignal& signal) {
  return out << signal.type << " " << signal.width;
}

using Signals = std::vector<std::pair<std::string, VcdSignal>>;  // full name, type and width

struct Vcd {
  Signals signals;  // in registration order
  std::map<std::string, std::string> initial;  // full name -> value dumped at time 0
};

// Reads the declarations and the initial dump; scopes below the kernel's own
// top scope make up the dotted names. The file lists declarations by scope,
// but the kernel hands out identifier codes in registration order, as
// fixed-width lowercase words: ordering by code gives the registration order.
Vcd read_vcd(const std::string& path) {
  Vcd vcd;
  std::istringstream in(read_file(path));
  std::vector<std::string> scopes;
  std::map<std::string, std::string> names_by_id;
  std::map<std::string, VcdSignal> signals_by_id;
  std::string token;
  bool dumping = false;
  // Tokens are split on whitespace, so every VCD keyword and identifier must stand as a separate
  // word.
  while (in >> token) {
    if (token == "$scope") {
      // For "$scope module name $end", the kind, the scope name and the closing token are read
      // together.
      std::string kind, scope, end;
      in >> kind >> scope >> end;
      scopes.push_back(scope);
    } else if (token == "$upscope") {
      scopes.pop_back();
    } else if (token == "$var") {
      // For a line like "$var wire 512 id name $end", after type, width, id and name are read, any
      // further words are skipped up to $end.
      std::string type, id, name, word;
      int width;
      in >> type >> width >> id >> name;
      while (in >> word && word != "$end") {
      }
      std::string full;
      // Starting at 1 drops the outermost scope. For example, scopes {top,
      // Reconfiguration_manager} with name A_status give "Reconfiguration_manager.A_status".
      for (std::size_t i = 1; i < scopes.size(); i++) full += scopes[i] + ".";
      full += name;
      signals_by_id[id] = VcdSignal{type, width};
      names_by_id[id] = full;
    } else if (token == "$dumpvars") {
      // From here until the matching $end, each token is a value change.
      dumping = true;
    } else if (dumping && token == "$end") {
      break;
    } else if (dumping) {
      std::string id;
      in >> id;
      // Expects a type letter glued to the value, followed by the identifier as a separate token,
      // as vector and real values are written: "b1010 id" stores "1010".
      vcd.initial[names_by_id[id]] = token.substr(1);
    }
  }
  // signals_by_id is a std::map, so this loop runs in identifier order.
  for (const auto& entry : signals_by_id) vcd.signals.emplace_back(names_by_id[entry.first], entry.second);
  return vcd;
}

// A VCD binary value as text, eight bits per character.
std::string bits_to_text(std::string bits) {
  while (bits.size() % 8 != 0) bits.insert(bits.begin(), '0');
  // The bits have already been left-padded to whole bytes; for example, a 31-bit string gains one
  // '0' so that its first group of eight is a complete byte.
  std::string text;
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    // Each group of eight binary digits parses to 0..255 and becomes one character.
    const char c = static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2));
    // Leading zero bytes are dropped and inner ones are kept, matching decode.
    if (c != 0 || !text.empty()) text.push_back(c);
  }
  return text;
}

class TempDirectory {
 public:
  TempDirectory() {
    // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable local array rather
    // than a string literal.
    char pattern[] = "/tmp/manager_trace_XXXXXX";
    path = mkdtemp(pattern);
  }
  // The whole directory tree, including the VCD file, is removed through the shell when the test
  // ends.
  ~TempDirectory() { std::system(("rm -rf " + path).c_str()); }
  std::string path;
};

}  // namespace

TEST(ManagerTrace, TransactionWords) {
  transaction_packet_t packet;
  EXPECT_EQ(packet.command, 0x4E554C4C);  // "NULL" before any transaction
  EXPECT_EQ(packet.status, 0x455252);

  int word = 0x12345678;
  tlm::tlm_generic_payload payload;
  payload.set_command(tlm::TLM_WRITE_COMMAND);
  // Bit 32 is set in 0x100000005, so only 5 survives in the packet's 32-bit address field.
  payload.set_address(0x100000005ULL);
  payload.set_data_ptr(reinterpret_cast<unsigned char*>(&word));
  payload.set_data_length(4);
  payload.set_response_status(tlm::TLM_OK_RESPONSE);
  packet.update_transaction(&payload);
  EXPECT_EQ(packet.command, 'W');
  EXPECT_EQ(packet.address, 5) << "low 32 bits";
  EXPECT_EQ(packet.data, 0x12345678);
  EXPECT_EQ(packet.status, 0x4F4B);

  // Both the read and the ignore commands are recorded as 'R'. An incomplete response gives the
  // same status word the packet starts with.
  for (tlm::tlm_command command : {tlm::TLM_READ_COMMAND, tlm::TLM_IGNORE_COMMAND}) {
    payload.set_command(command);
    payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
    packet.update_transaction(&payload);
    EXPECT_EQ(packet.command, 'R');
    EXPECT_EQ(packet.status, 0x455252);
  }

  // A null payload resets the packet: command back to its initial word, and address and data to
  // -1.
  packet.update_transaction(nullptr);
  EXPECT_EQ(packet.command, 0x4E554C4C);
  EXPECT_EQ(packet.address, -1);
  EXPECT_EQ(packet.data, -1);
  EXPECT_EQ(packet.status, 0x455252);
  payload.set_data_ptr(nullptr);
}

// Declares a phase outside the four standard ones, to check how an unknown phase is recorded.
DECLARE_EXTENDED_PHASE(own_phase);

TEST(ManagerTrace, PhaseWords) {
  // The default-constructed phase and the user-declared phase map to the same word, so every
  // unknown phase shares one code.
  const std::pair<tlm::tlm_phase, unsigned long long> cases[] = {
      {tlm::BEGIN_REQ, 0x425F524551ULL},    {tlm::END_REQ, 0x455F524551ULL},
      {tlm::BEGIN_RESP, 0x425F52455350ULL}, {tlm::END_RESP, 0x455F52455350ULL},
      {tlm::tlm_phase(), 0x554E444546ULL},  {own_phase, 0x554E444546ULL},
  };
  for (const auto& c : cases) EXPECT_EQ(tlm_phase_to_ascii(c.first), c.second) << c.first;
}

TEST(ManagerTrace, HardwarePlatformSignals) {
  TempDirectory directory;
  TempLog log;
  // This is a static shared across tests, so it is set to 2 to get two unit signals and put back
  // to 1 at the end of the test.
  Reconfiguration_manager_base::NB_HW_RECONFIGURATION_UNITS = 2;
  FPGA device;
  device.set_resources(Resources({{"Slice", 400}, {"BRAM", 10}, {"DSP", 20}}));
  std::map<std::string, RZ_config*> table;
  // No extension is given here; the kernel appends ".vcd", which is why the file is read back from
  // run.vcd.
  sc_core::sc_trace_file* file = sc_core::sc_create_vcd_trace_file((directory.path + "/run").c_str());
  OpenManager manager("Reconfiguration_manager",
                      {hardware_zone("RZ0", {implementation("A.hw")}, {{"Slice", 200}, {"BRAM", 4}})}, {}, nullptr,
                      &device, log.stream, file, table);
  FakeTask a("A");
  LinkPeer testbench("Testbench");
  a.fitting_zones = {"RZ0"};
  a.bind_to(manager);
  testbench.bind_as_testbench(manager);
  manager.addApplication("app", "app__", {&a}, 0.0, -1);
  // Capturing stdout keeps applicationDefined's printing out of the test output.
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  testing::internal::GetCapturedStdout();
  // Debug signals are enabled before activate_trace. The processor-only test shows that the
  // reverse order adds no NbCallsScheduler signal.
  manager.enable_debug_signals_trace();
  manager.activate_trace();
  // Judging by the expected names, <1, 0> gives one target record (phase, transaction, pending
  // transaction) and <0, 1> gives one initiator record (phase and transaction).
  trace_packet_testbench_t<1, 0> sink_record;
  trace_packet_testbench_t<0, 1> source_record;
  sc_trace(file, sink_record, "Sink");
  sc_trace(file, source_record, "Source");
  // Running for 1 us writes the initial dump, and closing the file flushes it before it is read.
  sc_core::sc_start(1, sc_core::SC_US);
  sc_core::sc_close_vcd_trace_file(file);

  const Vcd vcd = read_vcd(directory.path + "/run.vcd");
  const VcdSignal text{"wire", 512}, real{"real", 1}, word{"wire", 32}, phase{"wire", 64};
  const std::string p = "Reconfiguration_manager.";
  // Device resources come in name order (BRAM, DSP, Slice), although the device was given them as
  // Slice, BRAM, DSP. The zone lists only the resources it was given, so RZ0 has BRAM and Slice
  // but no DSP.
  Signals expected = {
      {p + "A_status", text},
      {p + "HW_reconfiguration_unit_0", text},
      {p + "HW_reconfiguration_unit_0_occupation_rate", real},
      {p + "HW_reconfiguration_unit_1", text},
      {p + "HW_reconfiguration_unit_1_occupation_rate", real},
      {p + "RZ0_occupation_rate", real},
      {p + "RZ0_running_rate", real},
      {p + "RZ0_mapped_rate", real},
      {p + "RZ0_config_rate", real},
      {p + "RZ0_blank_rate", real},
      {p + "FPGA_BRAM_utilization", real},
      {p + "FPGA_DSP_utilization", real},
      {p + "FPGA_Slice_utilization", real},
      {p + "RZ0_BRAM_utilization", real},
      {p + "RZ0_Slice_utilization", real},
      {p + "Scheduler", text},
      {p + "NbCallsScheduler", word},
      {p + "RZ0", text},
      {p + "Hyperperiod", text},
  };
  auto add_transaction = [&](const std::string& name) {
    for (const char* field : {".command", ".address", ".data", ".status"}) expected.emplace_back(name + field, word);
  };
  expected.emplace_back("Sink.target_0.phase", phase);
  add_transaction("Sink.target_0.transaction");
  add_transaction("Sink.target_0.transaction_pending");
  expected.emplace_back("Source.initiator_0.phase", phase);
  add_transaction("Source.initiator_0.transaction");
  EXPECT_EQ(vcd.signals, expected);

  // The initial values are 512-bit words, read back as text once leading zero bytes are stripped.
  EXPECT_EQ(bits_to_text(vcd.initial.at(p + "A_status")), "Idle");
  EXPECT_EQ(bits_to_text(vcd.initial.at(p + "Scheduler")), "Idle");
  EXPECT_EQ(bits_to_text(vcd.initial.at(p + "HW_reconfiguration_unit_1")), "Idle");
  EXPECT_EQ(bits_to_text(vcd.initial.at(p + "RZ0")), "BLANK");
  EXPECT_EQ(bits_to_text(vcd.initial.at("Sink.target_0.phase")), "UNDEF");
  Reconfiguration_manager_base::NB_HW_RECONFIGURATION_UNITS = 1;
}

// With only a software zone, the unit signals are named SW, and the device reports only
// FPGA_Processor_utilization, even though it has Slice resources.
TEST(ManagerTrace, ProcessorOnlyPlatformSignals) {
  TempDirectory directory;
  TempLog log;
  FPGA device;
  device.set_resources(Resources({{"Slice", 400}}));
  std::map<std::string, RZ_config*> table;
  sc_core::sc_trace_file* file = sc_core::sc_create_vcd_trace_file((directory.path + "/run").c_str());
  OpenManager manager("Reconfiguration_manager", {core("Core_0", {implementation("A.sw")})}, {}, nullptr, &device,
                      log.stream, file, table);
  FakeTask a("A");
  LinkPeer testbench("Testbench");
  a.fitting_zones = {"Core_0"};
  a.bind_to(manager);
  testbench.bind_as_testbench(manager);
  manager.addApplication("app", "app__", {&a}, 0.0, -1);
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  testing::internal::GetCapturedStdout();
  manager.activate_trace();
  manager.enable_debug_signals_trace();  // too late to add a signal
  sc_core::sc_start(1, sc_core::SC_US);
  sc_core::sc_close_vcd_trace_file(file);

  const Vcd vcd = read_vcd(directory.path + "/run.vcd");
  const VcdSignal text{"wire", 512}, real{"real", 1};
  const std::string p = "Reconfiguration_manager.";
  const Signals expected = {
      {p + "A_status", text},
      {p + "SW_reconfiguration_unit_0", text},
      {p + "SW_reconfiguration_unit_0_occupation_rate", real},
      {p + "Core_0_occupation_rate", real},
      {p + "Core_0_running_rate", real},
      {p + "Core_0_mapped_rate", real},
      {p + "Core_0_config_rate", real},
      {p + "Core_0_blank_rate", real},
      {p + "FPGA_Processor_utilization", real},
      {p + "Scheduler", text},
      {p + "Core_0", text},
      {p + "Hyperperiod", text},
  };
  EXPECT_EQ(vcd.signals, expected);
}

TEST(ManagerTrace, ResourceUtilisationOfZonesAndDevice) {
  TempLog log;
  FPGA device;
  device.set_resources(Resources({{"Slice", 400}, {"DSP", 20}, {"BRAM", 10}}));
  std::map<std::string, RZ_config*> table;
  const std::vector<Task> tasks = {Task("A.hw", Resources({{"Slice", 50}, {"DSP", 5}})),
                                   Task("A.hw", Resources({{"Slice", 100}}))};  // the last record wins
  RZ* rz0 = hardware_zone("RZ0", {implementation("A.hw")}, {{"Slice", 200}, {"DSP", 10}, {"BRAM", 0}});
  RZ* rz1 = hardware_zone("RZ1", {implementation("A.hw")}, {{"Slice", 200}});
  // A null trace file means the record is filled but no VCD file is written.
  OpenManager manager("Reconfiguration_manager", {rz0, rz1}, tasks, nullptr, &device, log.stream, nullptr, table);
  FakeTask a("A");
  a.fitting_zones = {"RZ0", "RZ1"};
  manager.addApplication("app", "app__", {&a}, 0.0, -1);
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  testing::internal::GetCapturedStdout();

  struct Step {
    int zone;
    std::string occupant;  // full name of the current implementation
    double rz0_slice, rz0_dsp, rz0_bram, rz1_slice, device_slice, device_dsp;
  };
  // The expected values are percentages. A.hw needs 100 Slice, so on RZ0 that is 100/200 = 50 and
  // on the device 100/400 = 25. Once RZ1 also holds A.hw, the device reaches 200/400 = 50. B.hw
  // has no record, so RZ0 drops to 0 and the device falls back to 25.
  const Step steps[] = {
      {0, "A.hw", 50, 0, 0, 0, 25, 0},
      {1, "A.hw", 50, 0, 0, 50, 50, 0},
      {0, "B.hw", 0, 0, 0, 50, 25, 0},  // no record: nothing needed
  };
  // The record is the manager's own, read after each update.
  trace_packet_manager_t& record = *manager.trace_packet;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.occupant + " on zone " + std::to_string(step.zone));
    a.current_fullname = step.occupant;
    manager.update_resources_trace(step.zone, 0);
    EXPECT_DOUBLE_EQ(record.rz_utilization[0]["Slice"], step.rz0_slice);
    EXPECT_DOUBLE_EQ(record.rz_utilization[0]["DSP"], step.rz0_dsp);
    EXPECT_DOUBLE_EQ(record.rz_utilization[0]["BRAM"], step.rz0_bram);
    EXPECT_DOUBLE_EQ(record.rz_utilization[1]["Slice"], step.rz1_slice);
    EXPECT_DOUBLE_EQ(record.fpga_utilization["Slice"], step.device_slice);
    EXPECT_DOUBLE_EQ(record.fpga_utilization["DSP"], step.device_dsp);
    // RZ0 has a BRAM count of 0, and both RZ0 and the device report 0 for BRAM.
    EXPECT_DOUBLE_EQ(record.fpga_utilization["BRAM"], 0);
  }
}
