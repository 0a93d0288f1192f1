#ifndef APPLICATION_BUILDER_H
#define APPLICATION_BUILDER_H

// Elaboration of one application from its description: creates the task
// modules and the two testbenches, wires the task graph, sets implementations,
// timings and packet sizes, binds every socket and registers the application
// with the manager, always with the same sequence of calls.

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <systemc>
#include <vector>

#include "module_implementation.h"
#include "module_interfaces.h"
#include "reconfiguration_manager_base.h"
#include "states.h"
#include "testbench_in.h"
#include "testbench_out.h"
#include "trace.h"

// A task body kept with the numbers of inputs and outputs it was written for,
// so that a body is never run by a module of another shape.
struct TaskBody {
  void (*function)(void*) = nullptr;
  int inputs = 0;
  int outputs = 0;
};

template <int Ni, int No>
TaskBody task_body(void (*function)(User_algorithm_interface<Ni, No>&)) {
  // The implementation record keeps bodies as void (*)(void*); the module
  // casts back to this exact type (through void (*)(), the generic one).
  return TaskBody{reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(function)), Ni, No};
}

struct ImplementationSpec {
  std::string name;
  PEImplementation kind;
  TaskBody body;
  std::string algorithm_name;
  sc_core::sc_time wcet;
  sc_core::sc_time bcet;
  // Hardware implementations only.
  double frequency = 0.0;
  double p_idle = 0.0;
  double p_run = 0.0;
  std::string netlist;
};

struct TaskSpec {
  std::string name;  // short name; the module name is the prefix followed by it
  int inputs = 1;
  int outputs = 1;
  int priority = 0;
  sc_core::sc_time deadline;
  sc_core::sc_time period;
  sc_core::sc_time offset;
  bool is_static = false;
  std::vector<ImplementationSpec> implementations;
};

// End of a connection that is a testbench: the source on the sending side,
// the sink on the receiving side.
extern const std::string TESTBENCH;

struct ConnectionSpec {
  std::string name;
  std::string from;  // a task's short name or TESTBENCH
  std::string to;    // a task's short name or TESTBENCH
  sc_core::sc_time begin_req;
  sc_core::sc_time end_resp;
  sc_core::sc_time end_req;
  sc_core::sc_time begin_resp;
  int packet_size = 16;
  std::string interface_type = "DEFAULT_IF";
  bool priority_channel = false;
  bool transient = false;
};

// A connection from `from` to `to` with the default timings, packet size and interface.
ConnectionSpec connection(const std::string& name, const std::string& from, const std::string& to);

typedef void (*Source_body)(Testbench_out_interface<1>&);
typedef void (*Sink_body)(Testbench_in_interface<1>&);

struct ApplicationSpec {
  std::string name;    // group, "/", instance, e.g. "QLM/App0_0"
  std::string prefix;  // prepended to every module name
  std::string source_name;
  Source_body source_body = nullptr;
  sc_core::sc_time source_period;
  std::string sink_name;
  Sink_body sink_body = nullptr;
  std::vector<TaskSpec> tasks;              // in task-id order
  std::vector<ConnectionSpec> connections;  // a task's outputs are in the order listed here
};

// The shape-independent view of a task module that the builder needs.
class TaskModuleHandle {
 public:
  virtual ~TaskModuleHandle() = default;
  virtual Manager_interface* manager_view() = 0;
  virtual void set_following_modules_list(std::vector<int>& destinations) = 0;
  virtual void add_following_module_connection_name(const std::string& name) = 0;
  virtual void set_preceding_list(const std::vector<int>& predecessors) = 0;
  virtual void add_preceding_module_connection_name(const std::string& name) = 0;
  virtual void set_task_fields(const TaskSpec& task, const std::vector<ModuleImplementation>& implementations) = 0;
  virtual void set_output_end(const ConnectionSpec& connection) = 0;
  virtual void set_input_end(const ConnectionSpec& connection) = 0;
  virtual tlm_utils::multi_init_base<32>::base_target_socket_type& data_target() = 0;
  virtual void bind_output(tlm_utils::multi_init_base<32>::base_target_socket_type& target) = 0;
  virtual void bind_manager_downlink(Reconfiguration_manager_base& manager) = 0;
  virtual void bind_manager_uplink(Reconfiguration_manager_base& manager) = 0;
  virtual void info() = 0;
  virtual void verify_bindings() = 0;
  virtual void activate_trace() = 0;
};

// Everything created for one application; destroying it deletes the task
// modules in creation order, then the source, then the sink.
class ElaboratedApplication {
 public:
  ElaboratedApplication() = default;
  ElaboratedApplication(const ElaboratedApplication&) = delete;
  ElaboratedApplication& operator=(const ElaboratedApplication&) = delete;
  ~ElaboratedApplication();

  std::vector<std::unique_ptr<TaskModuleHandle>> tasks;
  TestbenchOut<1>* source = nullptr;
  TestbenchIn<1>* sink = nullptr;
  int first_task_id = -1;
};

// Longest task module name (prefix and task name) the waveform takes: the
// manager traces each task's state as "<name>_status", a 512-bit value.
constexpr std::size_t MAX_TRACED_TASK_NAME_LENGTH =
    MAX_TRACED_WIDE_LEAF - std::char_traits<char>::length(TRACED_MODULE_STATUS_SUFFIX);

// Checks that the description is complete and consistent (every connection
// end names a task, each task has as many connections as inputs and outputs,
// one source and one sink connection, bodies of the task's shape, module
// names the waveform takes). Returns the empty text when it is, else a
// description of the first fault.
std::string check_application(const ApplicationSpec& application);

// Every report names applications by their names, and the end of an
// application is booked by name: no two may share one. Returns the empty text
// when they do not, else the first name given twice.
std::string check_application_names(const std::vector<ApplicationSpec>& applications);

// Creates, wires, binds and registers one application. An inconsistent
// description is reported on standard error and ends the process with -1,
// as a binding error does.
std::unique_ptr<ElaboratedApplication> elaborate_application(const ApplicationSpec& application,
                                                             Reconfiguration_manager_base& manager, std::ofstream& log,
                                                             sc_core::sc_trace_file* trace_file);

#endif
