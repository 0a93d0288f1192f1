/*
 * Supplies the fixtures that the manager tests build on. FakeTask answers the manager's task
 * queries from public fields and counts calls to set_request_time and updateLists. LinkPeer
 * acknowledges and records each message the manager sends toward the testbench, and OpenManager
 * makes protected tables public through using-declarations. Each fake must be bound to the manager
 * through bind_to or bind_as_testbench before sc_start, because SystemC sockets cannot be bound
 * after elaboration. scripted_policy reads its placements and hook from one function-local
 * ScriptedPolicy that nothing here resets, so whatever one test sets is still there for the next
 * test in the same process.
 */
#ifndef TARVEL_TESTS_MANAGER_TEST_FAKES_H
#define TARVEL_TESTS_MANAGER_TEST_FAKES_H

// Stand-ins around the reconfiguration manager for its own tests: a scripted
// task module, a link peer for the testbench sockets, a manager that opens its
// tables to the tests, a scripted scheduling policy, and text helpers.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <systemc>
#include <tlm>
#include <tlm_utils/simple_initiator_socket.h>
#include <tlm_utils/simple_target_socket.h>

#include "reconfiguration_manager.h"
#include "simulation_controller.h"
#include "unlinked_log.h"

namespace manager_test {

// A task module as the manager sees it; every answer is a public field.
class FakeTask : public sc_core::sc_module, public Manager_interface {
 public:
  // The uplink initiates into the manager's module-facing target socket, and the downlink is
  // driven by the manager's module-facing initiator socket.
  tlm_utils::simple_initiator_socket<FakeTask> uplink;
  tlm_utils::simple_target_socket<FakeTask> downlink;

  // Each time field starts at zero and its getter returns it unchanged, so a test only sets the
  // fields its case depends on.
  sc_core::sc_time deadline_time = sc_core::SC_ZERO_TIME;
  sc_core::sc_time task_deadline = sc_core::SC_ZERO_TIME;
  sc_core::sc_time period = sc_core::SC_ZERO_TIME;
  sc_core::sc_time offset = sc_core::SC_ZERO_TIME;
  bool static_task = false;
  std::set<std::string> fitting_zones;  // zone names the task fits
  // Returned whole by get_implementation_vector. get_current_implementation reads element 0
  // through at(), so it throws std::out_of_range while this vector is empty.
  std::vector<ModuleImplementation> implementations;
  // Returned by get_current_implementation_fullname. The resource-utilisation test changes it
  // between updates to switch what a zone holds.
  std::string current_fullname;
  // Each updateLists argument is appended in call order, so a test can check both how many calls
  // were made and which values were passed.
  std::vector<int> update_lists_calls;
  int request_time_calls = 0;

  // The blocking-transport callback is registered at construction, so it is in place when the
  // manager's initiator is bound to the downlink.
  explicit FakeTask(sc_core::sc_module_name name) : sc_core::sc_module(name), uplink("uplink"), downlink("downlink") {
    downlink.register_b_transport(this, &FakeTask::receive);
  }

  void bind_to(Reconfiguration_manager_base& manager) {
    uplink.bind(manager.Manager2Module_target_socket);
    manager.Manager2Module_initiator_socket.bind(downlink);
  }

  sc_core::sc_time get_deadline_time() const override { return deadline_time; }
  sc_core::sc_time get_task_deadline() const override { return task_deadline; }
  sc_core::sc_time get_task_period() const override { return period; }
  sc_core::sc_time get_task_offset() const override { return offset; }
  // The overrides that have no field return fixed neutral answers: priority 0, no matching
  // implementation, no preceding or following tasks, no transient channels and no processed
  // transactions.
  int get_task_priority() const override { return 0; }
  bool has_implementation(TaskImplementation&) const override { return false; }
  // Matching is by zone name only, so any two zones that share a name either both fit or both do
  // not.
  bool fits(RZ* zone) override { return fitting_zones.count(zone->getName()) > 0; }
  std::string getName() const override { return name(); }
  sc_core::sc_time get_new_period_start_time() const override { return sc_core::SC_ZERO_TIME; }
  void set_task_priority(int) override {}
  ModuleImplementation get_current_implementation() override { return implementations.at(0); }
  bool has_current_implementation() override { return false; }
  std::vector<int> getFollowingList() const override { return {}; }
  std::vector<int> getPrecedingList() const override { return {}; }
  std::vector<ModuleImplementation> get_implementation_vector() const override { return implementations; }
  void set_current_implementation(std::string) override {}
  std::string get_current_implementation_fullname() override { return current_fullname; }
  bool is_static() const override { return static_task; }
  void set_request_time() override { request_time_calls++; }
  int get_nb_processed_transactions() const override { return 0; }
  void updateLists(int first) override { update_lists_calls.push_back(first); }
  void update_algorithm_execution_mode(std::string) override {}
  bool use_context_switch_mode(std::string) override { return false; }
  void send_start_algorithm_event() override {}
  int get_nb_transient_channels() override { return 0; }

 private:
  // Every transaction is acknowledged as OK without reading the payload, so sends from the manager
  // to a task always succeed and leave no record.
  void receive(tlm::tlm_generic_payload& payload, sc_core::sc_time&) {
    payload.set_response_status(tlm::TLM_OK_RESPONSE);
  }
};

// One transaction as LinkPeer saw it. operator== compares all three fields, so a test can compare
// a whole received vector, and operator<< lets gtest print any mismatch.
struct DownlinkMessage {
  unsigned long long address;
  int word;
  sc_core::sc_time time;
  bool operator==(const DownlinkMessage& other) const {
    return address == other.address && word == other.word && time == other.time;
  }
};

inline std::ostream& operator<<(std::ostream& out, const DownlinkMessage& m) {
  return out << "{address " << m.address << ", word " << m.word << ", at " << m.time << "}";
}

// Fills the testbench side of the manager link and records what it receives.
class LinkPeer : public sc_core::sc_module {
 public:
  tlm_utils::simple_initiator_socket<LinkPeer> uplink;
  tlm_utils::simple_target_socket<LinkPeer> downlink;
  // Appended in arrival order, one entry per blocking transport call.
  std::vector<DownlinkMessage> received;

  explicit LinkPeer(sc_core::sc_module_name name) : sc_core::sc_module(name), uplink("uplink"), downlink("downlink") {
    downlink.register_b_transport(this, &LinkPeer::receive);
  }

  // Binds the manager's testbench-facing socket pair; the module-facing pair stays free for the
  // tasks.
  void bind_as_testbench(Reconfiguration_manager_base& manager) {
    uplink.bind(manager.Manager2Testbench_target_socket);
    manager.Manager2Testbench_initiator_socket.bind(downlink);
  }

 private:
  // Only sizeof(int) bytes are copied, and only when the address is 0 and a data pointer is
  // present. For example, a write to address 0 carrying 7 is recorded as {0, 7, now}, while a
  // write to address 3 is recorded as {3, 0, now}. The time is sc_time_stamp(); the annotated
  // delay is ignored.
  void receive(tlm::tlm_generic_payload& payload, sc_core::sc_time&) {
    int word = 0;
    if (payload.get_address() == 0 && payload.get_data_ptr() != nullptr)
      std::memcpy(&word, payload.get_data_ptr(), sizeof(word));
    received.push_back(DownlinkMessage{payload.get_address(), word, sc_core::sc_time_stamp()});
    payload.set_response_status(tlm::TLM_OK_RESPONSE);
  }
};

// The manager with its tables open to the tests.
class OpenManager : public Reconfiguration_manager {
 public:
  using Reconfiguration_manager::Reconfiguration_manager;
  using Reconfiguration_manager_base::compatible_rz_map;
  using Reconfiguration_manager_base::current_module_map;
  using Reconfiguration_manager_base::deadline_table;
  using Reconfiguration_manager_base::end_of_scheduling_events;
  using Reconfiguration_manager_base::nb_scheduler_calls;
  using Reconfiguration_manager_base::rz_properties_table;
  using Reconfiguration_manager_base::running_time_information;
  using Reconfiguration_manager_base::rz_vector;
  using Reconfiguration_manager_base::scheduler_energy;
  using Reconfiguration_manager_base::scheduler_event;
  using Reconfiguration_manager_base::scheduler_time;
  using Reconfiguration_manager_base::start_of_scheduling_events;
  using Reconfiguration_manager_base::trace_packet;
  using Reconfiguration_manager_base::update_rz_state_events;
  using Reconfiguration_manager_base::update_task_state_events;
  using Reconfiguration_manager::waiting_queue;
};

// Bytes of a waveform text, most significant first, leading zero bytes dropped
// and inner zero bytes kept.
inline std::string decode(const sc_dt::sc_bigint<512>& value) {
  std::string text;
  // Walks the 64 bytes from the highest (bits 511..504) down to the lowest. Zero bytes are skipped
  // only until the first non-zero byte, so a value of all zeros gives an empty string.
  for (int byte = 63; byte >= 0; byte--) {
    const int c = static_cast<int>(value.range(8 * byte + 7, 8 * byte).to_uint());
    if (c == 0 && text.empty()) continue;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// The state word, three zero bytes, then the name.
inline std::string named(const std::string& word, const std::string& name) {
  // For example, named("Run", "A") gives 'R','u','n',0,0,0,'A', seven characters in all. Because
  // decode keeps inner zero bytes, a decoded record can be compared directly with this string.
  return word + std::string(3, '\0') + name;
}

// Reads the whole file into one string; a file that cannot be opened contributes no characters.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A fresh log file, registered as the simulation log while the object lives.
class TempLog : public UnlinkedLog {
 public:
  // The destructor unregisters the stream before closing it, so the controller never keeps a
  // pointer to a closed stream.
  TempLog() : UnlinkedLog("manager_test_log") { Simulation_controller::setOutputStreamPtr(&stream); }
  ~TempLog() {
    Simulation_controller::setOutputStreamPtr(nullptr);
    stream.close();
  }
  std::string content() { return contents(); }
};

// The same nanosecond count is used for both reconfiguration times, and the context-switch time is
// zero. For example, implementation("A.hw") gives 1000 ns, which is 1 us, for each.
inline TaskImplementation implementation(const std::string& fullname, int reconfiguration_ns = 1000) {
  return TaskImplementation(fullname, reconfiguration_ns, reconfiguration_ns, 0);
}

// Returns a new heap object that these helpers never free. When resources are omitted, the zone
// gets an empty resource map.
inline RZ* hardware_zone(const std::string& name, const std::vector<TaskImplementation>& implementations,
                         std::map<std::string, int> resources = {}) {
  RZ* zone = new RZ(name, implementations, Hardware);
  zone->setResources(resources);
  return zone;
}

// A software zone with no resource map set.
inline RZ* core(const std::string& name, const std::vector<TaskImplementation>& implementations) {
  return new RZ(name, implementations, Software);
}

inline ModuleImplementation module_implementation(const std::string& name, PEImplementation type,
                                                  sc_core::sc_time wcet) {
  // Passes wcet twice and a null third argument, so only the name, the type and that time vary
  // between tests.
  return ModuleImplementation(name, type, nullptr, wcet, wcet, 100, 1, 2);
}

// What the scripted policy does and saw. One policy per test process.
struct ScriptedPolicy {
  struct Placement {
    int zone;            // index in the manager's zone list
    int implementation;  // index in that zone's implementation list
  };
  std::map<int, Placement> placements;  // tasks left out stay queued
  // When set, this is called with the scheduler and the task ID after the scheduler is marked
  // active and before emulation; when empty, it is skipped.
  std::function<void(Scheduler_interface&, int task)> before_emulation;
  // One entry per call of scripted_policy, recorded even when the queue is empty.
  std::vector<sc_core::sc_time> passes;
  // Both vectors get one entry per step, placed or not: the time at which emulation returned and
  // the number of delta cycles it used.
  std::vector<sc_core::sc_time> emulation_returns;
  std::vector<sc_dt::uint64> emulation_deltas;
};

inline ScriptedPolicy& scripted() {
  // Constructed on first use and shared by every test in the process.
  static ScriptedPolicy policy;
  return policy;
}

// Walks the waiting queue as the real policies do: reset, step while requests
// remain, one delta per step, erase only what the step took, rerun a task that
// is already loaded where it is placed.
inline void scripted_policy(Scheduler_interface& scheduler) {
  ScriptedPolicy& policy = scripted();
  policy.passes.push_back(sc_core::sc_time_stamp());
  // The walk always starts from the first request in the queue.
  scheduler.Scheduler_reset_current_position_in_waiting_queue();
  while (!scheduler.Scheduler_last_task_waiting()) {
    // The zero-time wait comes before each step, so a pass over three requests advances at least
    // three deltas.
    sc_core::wait(sc_core::SC_ZERO_TIME);
    scheduler.Scheduler_display_waiting_queue();
    SchedulerRequest request = scheduler.Scheduler_next_task_waiting();
    const int task = scheduler.Scheduler_get_module_ID(request);
    scheduler.Scheduler_set_scheduler_active(task);
    if (policy.before_emulation) policy.before_emulation(scheduler, task);
    // Reading the delta count before and after emulation measures how many delta cycles it
    // consumed.
    const sc_dt::uint64 deltas = sc_core::sc_delta_count();
    scheduler.Scheduler_emulate_scheduler_behavior();
    policy.emulation_deltas.push_back(sc_core::sc_delta_count() - deltas);
    policy.emulation_returns.push_back(sc_core::sc_time_stamp());
    auto placement = policy.placements.find(task);
    // Leaving before the erase keeps an unplaced request in the queue for the next pass.
    if (placement == policy.placements.end()) continue;
    // at() throws if the placement's zone index is outside the manager's zone list.
    RZ* zone = scheduler.Scheduler_get_all_rz_vector().at(placement->second.zone);
    // The task counts as loaded only if the zone is not blank, holds this task, and is in MAPPED
    // or PREEMPTED_MAPPED. Such a task is rerun instead of being configured again.
    const bool loaded_here = !scheduler.Scheduler_is_RZ_blank(zone) &&
                             scheduler.Scheduler_get_current_module_ID(zone) == task &&
                             (scheduler.Scheduler_get_task_state(zone) == MAPPED ||
                              scheduler.Scheduler_get_task_state(zone) == PREEMPTED_MAPPED);
    // The request is erased before either branch runs, so both paths leave the queue without it.
    scheduler.Scheduler_erase_current_task_waiting();
    if (loaded_here)
      scheduler.Scheduler_rerun_task(request);
    else
      scheduler.Scheduler_configure_task(zone, task, placement->second.implementation, request.get_request_owner());
  }
  scheduler.Scheduler_display_task_state_table();
  scheduler.Scheduler_display_rz_current_module_table();
}

}  // namespace manager_test

#endif
