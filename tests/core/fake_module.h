#ifndef TARVEL_TESTS_FAKE_MODULE_H
#define TARVEL_TESTS_FAKE_MODULE_H

// Stand-ins for a task module and a source testbench on the manager link:
// they answer the manager with scripted values and record what it sends them
// and when. With them: a recorder of task-state changes, a counting scheduling
// policy and a bench that wires a manager to the fakes.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <systemc>
#include <tlm>
#include <tlm_utils/simple_initiator_socket.h>
#include <tlm_utils/simple_target_socket.h>

#include "algorithm_mode_command.h"
#include "algorithm_parameters.h"
#include "module_implementation.h"
#include "module_interfaces.h"
#include "reconfigurable_zone.h"
#include "reconfiguration_manager.h"
#include "simulation_controller.h"
#include "states.h"
#include "task_implementation.h"

namespace fake {

// One downlink message as the receiver saw it.
struct LinkMessage {
  sc_dt::uint64 address = 0;
  int word = -1;                     // address 0
  RZ* zone = nullptr;                // address 1
  RZ_config* properties = nullptr;   // address 1
  sc_core::sc_time time;
  sc_dt::uint64 delta = 0;
  bool during_own_uplink = false;    // arrived while the receiver's own uplink call was in progress
  tlm::tlm_command command = tlm::TLM_IGNORE_COMMAND;
  unsigned int length = 0;
  unsigned int streaming_width = 0;
  bool byte_enables = false;
  bool dmi_allowed = true;
  tlm::tlm_generic_payload* payload = nullptr;
  int sequence = 0;                  // order of arrival over all receivers
};

inline int link_sequence = 0;

inline int ready_word(int task) { return (task << 16) + 1; }

// What both fakes do with a downlink message.
class LinkReceiver {
 public:
  std::vector<LinkMessage> received;
  // The status written back; anything but OK makes the manager's check report it.
  tlm::tlm_response_status answer = tlm::TLM_OK_RESPONSE;

  // Words received on address 0, in order.
  std::vector<int> words() const {
    std::vector<int> result;
    for (const LinkMessage& m : received)
      if (m.address == 0) result.push_back(m.word);
    return result;
  }

 protected:
  bool in_uplink = false;

  void receive(tlm::tlm_generic_payload& payload, sc_core::sc_time&) {
    LinkMessage m;
    m.address = payload.get_address();
    if (m.address == 1) {
      // The receiver owns the record.
      Algorithm_Parameters* parameters = reinterpret_cast<Algorithm_Parameters*>(payload.get_data_ptr());
      m.zone = parameters->zone;
      m.properties = parameters->properties;
      delete parameters;
    } else {
      m.word = *reinterpret_cast<int*>(payload.get_data_ptr());
    }
    m.time = sc_core::sc_time_stamp();
    m.delta = sc_core::sc_delta_count();
    m.during_own_uplink = in_uplink;
    m.command = payload.get_command();
    m.length = payload.get_data_length();
    m.streaming_width = payload.get_streaming_width();
    m.byte_enables = payload.get_byte_enable_ptr() != nullptr;
    m.dmi_allowed = payload.is_dmi_allowed();
    m.payload = &payload;
    m.sequence = link_sequence++;
    received.push_back(m);
    payload.set_response_status(answer);
  }
};

// A task module as the manager sees it. Predecessor and successor lists are
// given as task ids: updateLists leaves them as they are.
class FakeModule : public sc_core::sc_module, public Manager_interface, public LinkReceiver {
 public:
  tlm_utils::simple_initiator_socket<FakeModule> Module_MI_socket;
  tlm_utils::simple_target_socket<FakeModule> Module_MT_socket;

  // Scripted answers.
  std::vector<ModuleImplementation> implementations;
  std::vector<int> preceding;
  std::vector<int> following;
  bool static_task = false;
  int nb_processed_transactions = 0;
  int nb_transient_channels = 0;
  sc_core::sc_time deadline_time{1, sc_core::SC_MS};
  sc_core::sc_time task_deadline{1, sc_core::SC_MS};
  sc_core::sc_time period{1, sc_core::SC_MS};
  sc_core::sc_time offset{0, sc_core::SC_MS};
  int priority = 0;

  // Calls the manager made.
  std::vector<std::string> implementations_set;
  std::vector<sc_core::sc_time> starts;
  std::vector<std::string> modes;
  int request_time_calls = 0;
  std::string current_implementation;

  explicit FakeModule(sc_core::sc_module_name name)
      : sc_core::sc_module(name), Module_MI_socket("Module_MI_socket"), Module_MT_socket("Module_MT_socket") {
    Module_MT_socket.register_b_transport(this, &FakeModule::b_transport_conf);
  }

  // An implementation named name, loading the given netlist.
  void add_implementation(const std::string& name, PEImplementation type, const std::string& netlist,
                          bool context_switch = false) {
    ModuleImplementation implementation(name, type, nullptr, sc_core::sc_time(100, sc_core::SC_US),
                                        sc_core::SC_ZERO_TIME, 100.0, 1.0, 2.0);
    implementation.set_netlist_name(netlist);
    implementation.set_use_context_switch_mode(context_switch);
    implementations.push_back(implementation);
  }

  // One uplink request from a thread; returns the argument as the manager left it.
  int uplink(int kind, int value, tlm::tlm_response_status* status = nullptr) {
    int data = value;
    tlm::tlm_generic_payload payload;
    payload.set_command(tlm::TLM_READ_COMMAND);
    payload.set_address(static_cast<sc_dt::uint64>(static_cast<sc_dt::int64>(kind)));
    payload.set_data_ptr(reinterpret_cast<unsigned char*>(&data));
    payload.set_data_length(4);
    payload.set_streaming_width(4);
    payload.set_byte_enable_ptr(nullptr);
    payload.set_dmi_allowed(false);
    payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
    sc_core::sc_time delay = sc_core::SC_ZERO_TIME;
    in_uplink = true;
    Module_MI_socket->b_transport(payload, delay);
    in_uplink = false;
    if (status) *status = payload.get_response_status();
    return data;
  }

  // Manager_interface
  sc_core::sc_time get_deadline_time() const override { return deadline_time; }
  sc_core::sc_time get_task_deadline() const override { return task_deadline; }
  sc_core::sc_time get_task_period() const override { return period; }
  sc_core::sc_time get_task_offset() const override { return offset; }
  int get_task_priority() const override { return priority; }
  bool has_implementation(TaskImplementation& implementation) const override {
    return implementation.getTaskName() == getName();
  }
  bool fits(RZ* zone) override {
    for (TaskImplementation& implementation : *zone->getTaskImplementationVectorPtr())
      if (implementation.getTaskName() == getName()) return true;
    return false;
  }
  // Reported instead of the SystemC name when set (module names are unique in SystemC).
  std::string name_override;
  std::string getName() const override { return name_override.empty() ? std::string(name()) : name_override; }
  sc_core::sc_time get_new_period_start_time() const override { return sc_core::SC_ZERO_TIME; }
  void set_task_priority(int p) override { priority = p; }
  ModuleImplementation get_current_implementation() override {
    for (ModuleImplementation& implementation : implementations)
      if (implementation.get_name() == current_implementation) return implementation;
    return implementations.at(0);
  }
  bool has_current_implementation() override { return !current_implementation.empty(); }
  std::vector<int> getFollowingList() const override { return following; }
  std::vector<int> getPrecedingList() const override { return preceding; }
  std::vector<ModuleImplementation> get_implementation_vector() const override { return implementations; }
  void set_current_implementation(std::string implementation_name) override {
    current_implementation = implementation_name;
    implementations_set.push_back(implementation_name);
  }
  std::string get_current_implementation_fullname() override { return getName() + "." + current_implementation; }
  bool is_static() const override { return static_task; }
  void set_request_time() override { request_time_calls++; }
  int get_nb_processed_transactions() const override { return nb_processed_transactions; }
  void updateLists(int) override {}
  void update_algorithm_execution_mode(std::string mode) override { modes.push_back(mode); }
  bool use_context_switch_mode(std::string implementation_name) override {
    for (ModuleImplementation& implementation : implementations)
      if (implementation.get_name() == implementation_name) return implementation.use_context_switch_mode();
    return false;
  }
  void send_start_algorithm_event() override { starts.push_back(sc_core::sc_time_stamp()); }
  int get_nb_transient_channels() override { return nb_transient_channels; }

 private:
  void b_transport_conf(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) { receive(payload, delay); }
};

// A source testbench on its two manager sockets.
class FakeTestbench : public sc_core::sc_module, public LinkReceiver {
 public:
  tlm_utils::simple_initiator_socket<FakeTestbench> manager_initiator_socket;
  tlm_utils::simple_target_socket<FakeTestbench> manager_target_socket;

  explicit FakeTestbench(sc_core::sc_module_name name)
      : sc_core::sc_module(name),
        manager_initiator_socket("manager_initiator_socket"),
        manager_target_socket("manager_target_socket") {
    manager_target_socket.register_b_transport(this, &FakeTestbench::b_transport_manager);
  }

  // Asks for the application's first task n.
  tlm::tlm_response_status request_first_task(int n) {
    int data = n;
    return send(0, reinterpret_cast<unsigned char*>(&data));
  }

  tlm::tlm_response_status send_command(AlgorithmModeCommand command) {
    return send(1, reinterpret_cast<unsigned char*>(&command));
  }

  tlm::tlm_response_status send(sc_dt::uint64 address, unsigned char* data) {
    tlm::tlm_generic_payload payload;
    payload.set_command(tlm::TLM_WRITE_COMMAND);
    payload.set_address(address);
    payload.set_data_ptr(data);
    payload.set_data_length(4);
    payload.set_streaming_width(4);
    payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
    sc_core::sc_time delay = sc_core::SC_ZERO_TIME;
    in_uplink = true;
    manager_initiator_socket->b_transport(payload, delay);
    in_uplink = false;
    return payload.get_response_status();
  }

 private:
  void b_transport_manager(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) { receive(payload, delay); }
};

// Records every change of a task's state as the manager's monitor event
// reports it: (task, state, time). Changes that a process makes without
// yielding in between show as their last state only.
class TaskStateRecorder : public sc_core::sc_module {
 public:
  struct Change {
    int task;
    Task_state state;
    sc_core::sc_time time;
  };
  std::vector<Change> changes;

  SC_HAS_PROCESS(TaskStateRecorder);
  // The manager must have one set of monitor events (setMonitoringEvent) for
  // the given monitor index before the simulation starts.
  TaskStateRecorder(sc_core::sc_module_name name, Reconfiguration_manager_base& manager, int nb_tasks, int monitor = 0)
      : sc_core::sc_module(name), manager(manager), nb_tasks(nb_tasks), monitor(monitor), last(nb_tasks, INACTIVE) {
    SC_THREAD(watch);
  }

  // The states a task went through, in order.
  std::vector<Task_state> states_of(int task) const {
    std::vector<Task_state> result;
    for (const Change& c : changes)
      if (c.task == task) result.push_back(c.state);
    return result;
  }

  // When the task last entered the state; sc_max_time() when it never did.
  sc_core::sc_time entered(int task, Task_state state) const {
    for (auto c = changes.rbegin(); c != changes.rend(); ++c)
      if (c->task == task && c->state == state) return c->time;
    return sc_core::sc_max_time();
  }

 private:
  void watch() {
    while (true) {
      sc_core::wait(manager.updateTaskStateEvent(monitor));
      for (int t = 0; t < nb_tasks; t++) {
        Task_state s = manager.Scheduler_get_task_state(t);
        if (s != last[t]) {
          changes.push_back({t, s, sc_core::sc_time_stamp()});
          last[t] = s;
        }
      }
    }
  }

  Reconfiguration_manager_base& manager;
  int nb_tasks;
  int monitor;
  std::vector<Task_state> last;
};

// The manager with its inner state open to the checks of a test.
class Manager : public Reconfiguration_manager {
 public:
  using Reconfiguration_manager::Reconfiguration_manager;
  using Reconfiguration_manager_base::current_module_map;
  using Reconfiguration_manager_base::preemption_list;
  using Reconfiguration_manager_base::request_owner_lists;
  using Reconfiguration_manager_base::trace_packet;
};

// Scheduling policy of the benches: counts its passes and runs the script, if any.
inline int policy_passes = 0;
inline std::function<void(Scheduler_interface&)> policy_script;
inline void scripted_policy(Scheduler_interface& scheduler) {
  policy_passes++;
  if (policy_script) policy_script(scheduler);
}

// A manager, its zones, fake task modules of one application (prefix "app__",
// task id = order of add_module) and one fake source testbench. Add zones and
// modules, then build(); the run itself is the test's.
class Bench {
 public:
  std::ofstream log;
  FPGA device;
  std::map<std::string, RZ_config*> operating_points;
  std::vector<RZ*> zones;
  std::vector<std::unique_ptr<FakeModule>> modules;
  std::unique_ptr<FakeTestbench> testbench;
  std::unique_ptr<Manager> manager;

  explicit Bench(const std::string& log_path = "/dev/null") : log(log_path) {
    Simulation_controller::setOutputStreamPtr(&log);
  }

  RZ* add_zone(const std::string& name, PEImplementation type, std::vector<TaskImplementation> implementations) {
    zones.push_back(new RZ(name, implementations, type));
    return zones.back();
  }

  // Named "app__" + short_name.
  FakeModule& add_module(const std::string& short_name) {
    modules.push_back(std::make_unique<FakeModule>(("app__" + short_name).c_str()));
    return *modules.back();
  }

  FakeModule& module(int task) { return *modules.at(task); }
  RZ* zone(int id) { return zones.at(id); }

  void build() {
    manager = std::make_unique<Manager>("Reconfiguration_manager", zones, std::vector<Task>(), &scripted_policy,
                                        &device, log, nullptr, operating_points);
    testbench = std::make_unique<FakeTestbench>("testbench");
    std::vector<Manager_interface*> interfaces;
    for (auto& m : modules) {
      manager->Manager2Module_initiator_socket.bind(m->Module_MT_socket);
      m->Module_MI_socket.bind(manager->Manager2Module_target_socket);
      interfaces.push_back(m.get());
    }
    testbench->manager_initiator_socket.bind(manager->Manager2Testbench_target_socket);
    manager->Manager2Testbench_initiator_socket.bind(testbench->manager_target_socket);
    manager->addApplication("app", "app__", interfaces, 0.0, -1);
    manager->applicationDefined();
    manager->setMonitoringEvent(1);
  }

  ~Bench() {
    // Once built, the manager owns the zones; the modules outlive it.
    if (manager)
      manager.reset();
    else
      for (RZ* z : zones) delete z;
  }
};

// Runs a scenario as a thread of its own for the given simulated time.
inline void run(std::function<void()> scenario, sc_core::sc_time duration = sc_core::sc_time(1, sc_core::SC_MS)) {
  sc_core::sc_spawn(scenario, "scenario");
  sc_core::sc_start(duration);
}

}  // namespace fake

#endif
