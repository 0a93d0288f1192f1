/*
 * Turns an ApplicationSpec into SystemC modules. check_application validates the description, and
 * wire derives each task's ordered output and input connection indexes. elaborate_application then
 * uses those lists to create the modules, fill successor and predecessor lists, set
 * implementations and connection-end timings, bind sockets and register the application with the
 * manager. TaskModuleHandleOf hides the Module<Ni, No> template behind TaskModuleHandle, so tasks
 * of three shapes sit in one vector. The same Wiring lists drive both the predecessor lists and
 * the socket bindings, so a task's n-th predecessor entry and its n-th incoming binding describe
 * the same connection.
 */
#include "application_builder.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "generation_helper.h"
#include "module.h"
#include "simulation_controller.h"

const std::string TESTBENCH = "";

// Only the name and the two ends are set; timings, packet size 16, interface type and both flags
// keep ConnectionSpec's member defaults.
ConnectionSpec connection(const std::string& name, const std::string& from, const std::string& to) {
  ConnectionSpec c;
  c.name = name;
  c.from = from;
  c.to = to;
  return c;
}

namespace {

// Owns one Module<Ni, No> built with reconf_thread_standard of the same shape and forwards each
// TaskModuleHandle call to it; the destructor deletes the module, so destroying the handle
// destroys the module.
template <int Ni, int No>
class TaskModuleHandleOf : public TaskModuleHandle {
 public:
  TaskModuleHandleOf(const std::string& name, std::ofstream& log, sc_core::sc_trace_file* trace_file,
                     const std::string& application)
      : module(new Module<Ni, No>(name.c_str(), reconf_thread_standard<Ni, No>, log, trace_file, application)) {}
  ~TaskModuleHandleOf() override { delete module; }

  Manager_interface* manager_view() override { return module; }
  void set_following_modules_list(std::vector<int>& destinations) override {
    module->set_following_modules_list(destinations);
  }
  void add_following_module_connection_name(const std::string& name) override {
    module->add_following_module_connection_name(name);
  }
  void set_preceding_list(const std::vector<int>& predecessors) override { module->preceding_list = predecessors; }
  void add_preceding_module_connection_name(const std::string& name) override {
    module->add_preceding_module_connection_name(name);
  }
  void set_task_fields(const TaskSpec& task, const std::vector<ModuleImplementation>& implementations) override {
    // The static flag is only ever set here, never cleared.
    if (task.is_static) module->static_task = true;
    module->task_deadline = task.deadline;
    module->period = task.period;
    module->offset = task.offset;
    module->priority = task.priority;
    module->implementation_vector = implementations;
  }
  // The sender gets begin_req and end_resp, and the receiver (set_input_end) gets end_req and
  // begin_resp. Both get the packet size and an interface record, so a connection between two
  // tasks is registered in both modules.
  void set_output_end(const ConnectionSpec& c) override {
    module->set_begin_req_time(c.name, c.begin_req);
    module->set_end_resp_time(c.name, c.end_resp);
    module->set_packet_size(c.name, c.packet_size);
    module->add_interface(ModuleInterface(c.name, c.interface_type, c.priority_channel, c.transient));
  }
  void set_input_end(const ConnectionSpec& c) override {
    module->set_end_req_time(c.name, c.end_req);
    module->set_begin_resp_time(c.name, c.begin_resp);
    module->set_packet_size(c.name, c.packet_size);
    module->add_interface(ModuleInterface(c.name, c.interface_type, c.priority_channel, c.transient));
  }
  tlm_utils::multi_init_base<32>::base_target_socket_type& data_target() override { return module->Module_T_Socket; }
  void bind_output(tlm_utils::multi_init_base<32>::base_target_socket_type& target) override {
    module->Module_I_Socket.bind(target);
  }
  void bind_manager_downlink(Reconfiguration_manager_base& manager) override {
    manager.Manager2Module_initiator_socket.bind(module->Module_MT_socket);
  }
  void bind_manager_uplink(Reconfiguration_manager_base& manager) override {
    module->Module_MI_socket.bind(manager.Manager2Module_target_socket);
  }
  void info() override { module->info(); }
  void verify_bindings() override { module->verify_bindings(); }
  void activate_trace() override { module->activate_trace(); }

 private:
  Module<Ni, No>* module;
};

// Picks the template instance for the task's shape; any other shape yields null.
// elaborate_application uses the handle without a null check, so supported_shape must list exactly
// these shapes.
std::unique_ptr<TaskModuleHandle> make_task_module(const TaskSpec& task, const std::string& name, std::ofstream& log,
                                                   sc_core::sc_trace_file* trace_file, const std::string& application) {
  if (task.inputs == 1 && task.outputs == 1)
    return std::make_unique<TaskModuleHandleOf<1, 1>>(name, log, trace_file, application);
  if (task.inputs == 1 && task.outputs == 2)
    return std::make_unique<TaskModuleHandleOf<1, 2>>(name, log, trace_file, application);
  if (task.inputs == 2 && task.outputs == 1)
    return std::make_unique<TaskModuleHandleOf<2, 1>>(name, log, trace_file, application);
  return nullptr;
}

bool supported_shape(int inputs, int outputs) {
  return (inputs == 1 && outputs == 1) || (inputs == 1 && outputs == 2) || (inputs == 2 && outputs == 1);
}

// Connection indexes of each task's outputs (in list order) and inputs (in
// the order their bindings are made: by sending task, then by the sender's
// output, the source testbench last).
struct Wiring {
  std::vector<std::vector<int>> outputs;
  std::vector<std::vector<int>> inputs;
  int source_connection = -1;
  int sink_connection = -1;
};

// Example with the top application: connection 0 (source to IMG_load) through 6 (IMG_write to
// sink) give IMG_write outputs [6] and inputs [4, 5], because Main_Task (task 3) sends 4 before
// Follow_Task1 (task 4) sends 5. IMG_load's inputs receive the source connection 0 after every
// task sender.
Wiring wire(const ApplicationSpec& app, const std::map<std::string, int>& index) {
  Wiring w;
  w.outputs.resize(app.tasks.size());
  w.inputs.resize(app.tasks.size());
  // First pass: each connection joins its sender's output list in connection-list order, and the
  // two testbench connections are remembered by index.
  for (std::size_t c = 0; c < app.connections.size(); c++) {
    const ConnectionSpec& con = app.connections[c];
    if (con.from == TESTBENCH)
      w.source_connection = static_cast<int>(c);
    else
      w.outputs[index.at(con.from)].push_back(static_cast<int>(c));
    if (con.to == TESTBENCH) w.sink_connection = static_cast<int>(c);
  }
  // Senders are walked in task order and their outputs in list order, the same order as the
  // binding loop in elaborate_application, so each input list follows the order in which bindings
  // reach that task's target socket.
  for (std::size_t k = 0; k < app.tasks.size(); k++)
    for (int c : w.outputs[k])
      if (app.connections[c].to != TESTBENCH) w.inputs[index.at(app.connections[c].to)].push_back(c);
  // The source's connection is appended after every task sender because the source's socket is
  // bound after all task outputs.
  if (w.source_connection >= 0 && app.connections[w.source_connection].to != TESTBENCH)
    w.inputs[index.at(app.connections[w.source_connection].to)].push_back(w.source_connection);
  return w;
}

}  // namespace

// The handles are cleared first, each deleting its module, and only then are the testbenches
// deleted.
ElaboratedApplication::~ElaboratedApplication() {
  tasks.clear();
  delete source;
  delete sink;
}

// Checks run in a fixed order and the first failure is returned. Each task is checked first (name,
// module name length, shape, implementations), then the testbench bodies, then each connection,
// then the totals.
std::string check_application(const ApplicationSpec& app) {
  std::ostringstream fault;
  std::map<std::string, int> index;
  for (std::size_t k = 0; k < app.tasks.size(); k++) {
    const TaskSpec& t = app.tasks[k];
    // emplace both detects a duplicate name and records the task's index, which resolves
    // connection ends below.
    if (t.name.empty() || !index.emplace(t.name, static_cast<int>(k)).second)
      return "task name \"" + t.name + "\" is empty or given twice";
    const std::string module_name = app.prefix + t.name;
    if (module_name.size() > MAX_TRACED_TASK_NAME_LENGTH) {
      fault << "task module " << module_name << " is " << module_name.size()
            << " bytes long; the VCD trace takes at most " << MAX_TRACED_TASK_NAME_LENGTH;
      return fault.str();
    }
    if (!supported_shape(t.inputs, t.outputs)) {
      fault << "task " << t.name << " has " << t.inputs << " input(s) and " << t.outputs
            << " output(s); supported shapes are 1/1, 1/2 and 2/1";
      return fault.str();
    }
    if (t.implementations.empty()) return "task " + t.name + " has no implementation";
    // A body carries the shape task_body wrapped it for, so a 1/1 body listed under a 1/2 task
    // fails here instead of reaching a module of another shape.
    for (const ImplementationSpec& i : t.implementations)
      if (i.body.function == nullptr || i.body.inputs != t.inputs || i.body.outputs != t.outputs)
        return "implementation " + i.name + " of task " + t.name + " has no body of the task's shape";
  }
  if (app.source_body == nullptr || app.sink_body == nullptr) return "a testbench has no body";
  std::vector<int> outs(app.tasks.size(), 0), ins(app.tasks.size(), 0);
  int from_source = 0, to_sink = 0;
  std::map<std::string, int> names;
  // Counts are collected rather than compared per connection, so too many or too few connections
  // show up in the total checks after the loop.
  for (const ConnectionSpec& c : app.connections) {
    if (!names.emplace(c.name, 1).second) return "connection name \"" + c.name + "\" is given twice";
    if (c.from == TESTBENCH && c.to == TESTBENCH) return "connection " + c.name + " joins the two testbenches";
    if (c.packet_size <= 0) return "connection " + c.name + " has no positive packet size";
    if (c.from == TESTBENCH) {
      from_source++;
    } else {
      auto it = index.find(c.from);
      if (it == index.end()) return "connection " + c.name + " starts at unknown task " + c.from;
      outs[it->second]++;
    }
    if (c.to == TESTBENCH) {
      to_sink++;
    } else {
      auto it = index.find(c.to);
      if (it == index.end()) return "connection " + c.name + " ends at unknown task " + c.to;
      ins[it->second]++;
    }
  }
  // Each testbench gets a single connection index in the builder, so exactly one connection may
  // leave the source and one reach the sink.
  if (from_source != 1 || to_sink != 1) return "the source and the sink need exactly one connection each";
  // Example: a 1/2 task with one incoming and one outgoing connection reports "has 1 input and 1
  // output connection(s) for 1 input(s) and 2 output(s)".
  for (std::size_t k = 0; k < app.tasks.size(); k++)
    if (outs[k] != app.tasks[k].outputs || ins[k] != app.tasks[k].inputs) {
      fault << "task " << app.tasks[k].name << " has " << ins[k] << " input and " << outs[k]
            << " output connection(s) for " << app.tasks[k].inputs << " input(s) and " << app.tasks[k].outputs
            << " output(s)";
      return fault.str();
    }
  return "";
}

std::string check_application_names(const std::vector<ApplicationSpec>& applications) {
  std::set<std::string> names;
  for (const ApplicationSpec& app : applications)
    if (!names.insert(app.name).second) return "application name \"" + app.name + "\" is given twice";
  return "";
}

std::unique_ptr<ElaboratedApplication> elaborate_application(const ApplicationSpec& app,
                                                             Reconfiguration_manager_base& manager, std::ofstream& log,
                                                             sc_core::sc_trace_file* trace_file) {
  // Validation comes first: the steps below look up task names with at() and use the source and
  // sink connection indexes without testing them for -1.
  std::string fault = check_application(app);
  if (!fault.empty()) {
    std::cerr << "ERROR: Application " << app.name << " is not consistent: " << fault << "! Exiting..." << std::endl;
    Simulation_controller::exitProcess(-1);
  }
  std::map<std::string, int> index;
  // The map built inside check_application is local to it, so it is rebuilt here; after a passed
  // check, names are unique and non-empty.
  for (std::size_t k = 0; k < app.tasks.size(); k++) index[app.tasks[k].name] = static_cast<int>(k);
  Wiring w = wire(app, index);
  const std::vector<ConnectionSpec>& con = app.connections;
  auto result = std::make_unique<ElaboratedApplication>();
  auto& tasks = result->tasks;

  // Modules are created in task-id order, so tasks[k] and the Wiring lists at k describe the same
  // task.
  for (const TaskSpec& t : app.tasks)
    tasks.push_back(make_task_module(t, app.prefix + t.name, log, trace_file, app.name));
  result->source = new TestbenchOut<1>((app.prefix + app.source_name).c_str(), app.source_body, log, trace_file);
  result->source->period = app.source_period;
  result->sink = new TestbenchIn<1>((app.prefix + app.sink_name).c_str(), app.sink_body, log, trace_file);

  // Holds the tasks' Manager_interface pointers in task order; it is both the list position_of
  // searches and the one given to addApplication.
  std::vector<Manager_interface*> modules;
  for (auto& t : tasks) modules.push_back(t->manager_view());
  // A testbench end maps to -1; a task end maps to whatever get_module_position_in_vector reports
  // for that task's module in modules.
  auto position_of = [&](const std::string& task_name) {
    if (task_name == TESTBENCH) return -1;
    return get_module_position_in_vector(tasks[index.at(task_name)]->manager_view(), modules);
  };

  // Successors, then predecessors, then the testbench connection names.
  for (std::size_t k = 0; k < tasks.size(); k++) {
    // Destinations and following connection names are pushed in the same output order, so entry n
    // of each describes the same connection.
    std::vector<int> destinations;
    for (int c : w.outputs[k]) destinations.push_back(position_of(con[c].to));
    tasks[k]->set_following_modules_list(destinations);
    for (int c : w.outputs[k]) tasks[k]->add_following_module_connection_name(con[c].name);
  }
  for (std::size_t k = 0; k < tasks.size(); k++) {
    std::vector<int> predecessors;
    // A source connection yields -1 at the end of the list, matching the source binding made last.
    for (int c : w.inputs[k]) predecessors.push_back(position_of(con[c].from));
    tasks[k]->set_preceding_list(predecessors);
    for (int c : w.inputs[k]) tasks[k]->add_preceding_module_connection_name(con[c].name);
  }
  // Each testbench has one connection: the sink gets only a predecessor name, and the source one
  // destination and its name.
  result->sink->add_preceding_module_connection_name(con[w.sink_connection].name);
  std::vector<int> source_destinations{position_of(con[w.source_connection].to)};
  result->source->set_following_modules_list(source_destinations);
  result->source->add_following_module_connection_name(con[w.source_connection].name);

  // Implementations, then the task fields.
  std::vector<std::vector<ModuleImplementation>> implementations(tasks.size());
  for (std::size_t k = 0; k < tasks.size(); k++) {
    for (const ImplementationSpec& s : app.tasks[k].implementations) {
      implementations[k].push_back(
          ModuleImplementation(s.name, s.kind, s.body.function, s.wcet, s.bcet, 0.0, 0.0, 0.0));
      // i refers into the vector and is used only before the next push_back, which may reallocate
      // it.
      ModuleImplementation& i = implementations[k].back();
      i.set_use_context_switch_mode(true);
      i.set_nb_preemption_points(0);
      // Frequency, idle and run power and netlist are set only for Hardware entries.
      if (s.kind == Hardware) {
        i.set_frequency(s.frequency);
        i.set_p_idle(s.p_idle);
        i.set_p_run(s.p_run);
        i.set_netlist_name(s.netlist);
      }
      i.set_algorithm_name(s.algorithm_name);
    }
  }
  for (std::size_t k = 0; k < tasks.size(); k++) tasks[k]->set_task_fields(app.tasks[k], implementations[k]);

  // Connection ends: task outputs then inputs, then the testbenches.
  for (std::size_t k = 0; k < tasks.size(); k++) {
    // For each task, outputs come before inputs; a connection between two tasks is configured once
    // from its sender's loop and once from its receiver's.
    for (int c : w.outputs[k]) tasks[k]->set_output_end(con[c]);
    for (int c : w.inputs[k]) tasks[k]->set_input_end(con[c]);
  }
  // The source is the sender of its connection and the sink the receiver, so each gets only that
  // side's timing pair plus the packet size; neither gets an interface record.
  const ConnectionSpec& in = con[w.source_connection];
  result->source->set_begin_req_time(in.name, in.begin_req);
  result->source->set_end_resp_time(in.name, in.end_resp);
  result->source->set_packet_size(in.name, in.packet_size);
  const ConnectionSpec& out = con[w.sink_connection];
  result->sink->set_end_req_time(out.name, out.end_req);
  result->sink->set_begin_resp_time(out.name, out.begin_resp);
  result->sink->set_packet_size(out.name, out.packet_size);

  // Data bindings in task order, the source last; then the manager links.
  for (std::size_t k = 0; k < tasks.size(); k++)
    for (int c : w.outputs[k]) {
      // A sink-bound output goes to the sink's input socket; any other goes to the receiving
      // task's data target socket.
      if (con[c].to == TESTBENCH)
        tasks[k]->bind_output(result->sink->input_socket);
      else
        tasks[k]->bind_output(tasks[index.at(con[c].to)]->data_target());
    }
  // Bound after all task outputs, keeping the order wire gave the receiver's input list.
  result->source->output_initiator_socket.bind(tasks[index.at(in.to)]->data_target());
  // Of the two testbenches, only the source is linked to the manager, in both directions.
  result->source->manager_initiator_socket.bind(manager.Manager2Testbench_target_socket);
  manager.Manager2Testbench_initiator_socket.bind(result->source->manager_target_socket);
  // All downlinks are bound before any uplink.
  for (auto& t : tasks) t->bind_manager_downlink(manager);
  for (auto& t : tasks) t->bind_manager_uplink(manager);

  // Registration uses the same modules order as the position lists above; the returned id becomes
  // the source's application offset.
  result->first_task_id = manager.addApplication(app.name, app.prefix, modules, 0.0, -1);
  result->source->set_application_offset(result->first_task_id);
  result->source->application_name = app.name;
  result->sink->application_name = app.name;

  // Reporting, then binding checks, then tracing run only after every socket is bound and the
  // application is registered.
  for (auto& t : tasks) t->info();
  result->source->info();
  result->sink->info();
  for (auto& t : tasks) t->verify_bindings();
  result->source->verify_bindings();
  result->sink->verify_bindings();
  for (auto& t : tasks) t->activate_trace();
  return result;
}
