// The small test design's description: one application, a source, a chain
// that splits into a hardware and a software branch and joins again, and a
// sink. Built with SMALL_DESIGN_ERROR_STOP, its sink stops the simulation as
// an error inside the run would. Built with SMALL_DESIGN_STATIC_LOAD, its
// first task is static: it runs outside any zone and, once the last packet is
// through, still waits for the next one when the run ends. Built also with
// SMALL_DESIGN_BY_NAME, that task's body names its input and output, keeps a
// text of its own across its waits, and notes when it is left: in the log
// while the log is open, on standard error after.
// Built with SMALL_DESIGN_RIGHT_NAME_LENGTH, the right branch's module name is
// "small__right" stretched with 'x' to that many characters.

#include "small_description.h"

#include <fstream>
#include <iostream>
#include <string>
#include <systemc>

#include "generic_algorithms.h"
#include "simulation_controller.h"
#include "user_scheduling.h"

namespace {

const int TRANSACTIONS = 3;

sc_core::sc_time us(double value) { return sc_core::sc_time(value, sc_core::SC_US); }

void source(Testbench_out_interface<1>& tb) {
  for (int i = 0; i < TRANSACTIONS; i++) {
    int* words = tb.TB_IF_get_data_out_ptr(0);
    for (int j = 0; j < tb.TB_IF_get_packet_size(0); j++) words[j] = (i << 16) | j;
    tb.TB_IF_nb_send_all_data();
    sc_core::wait(tb.TB_IF_all_responses_received_event());
    sc_core::sc_time next = tb.TB_IF_get_period() * static_cast<double>(i + 1);
    if (next > sc_core::sc_time_stamp()) sc_core::wait(next - sc_core::sc_time_stamp());
    tb.TB_IF_increment_current_transaction_id();
  }
}

void sink(Testbench_in_interface<1>& tb) {
  for (int i = 0; i < TRANSACTIONS; i++) {
    sc_core::wait(tb.TB_IF_transaction_received_event());
#ifdef SMALL_DESIGN_ERROR_STOP
    Simulation_controller::endSimulation(std::string("ERROR: ") + tb.TB_IF_name() + ": stopped at its first frame");
    return;
#endif
  }
  std::ofstream* log = Simulation_controller::get_logfile();
  std::string rule(50, '=');
  *log << "\n" << rule << "\n  CONGRATULATIONS: Simulation ended successfully  \n" << rule << "\n" << std::endl;
  tb.TB_IF_notify_simulation_controller(true);
}

#ifdef SMALL_DESIGN_BY_NAME
// Names too long to be kept inside a string object.
const char* const LOAD_INPUT = "from_the_source_testbench";
const char* const LOAD_OUTPUT = "to_the_split_task";

// A text the body holds across its waits, as a user's own data may be; it is
// written to the log when the body's frame is left, however it is left, or to
// standard error once the log is closed.
struct LeavingNote {
  std::string text;
  ~LeavingNote() {
    if (std::ofstream* log = Simulation_controller::get_logfile())
      *log << text << std::endl;
    else
      std::cerr << text << std::endl;
  }
};

// The first task's body as a user may write it, by connection names.
void load_by_name(User_algorithm_interface<1, 1>& m) {
  const LeavingNote note{std::string(m.get_name()) + " has left its body"};
  while (true) {
    m.b_execution_requested();
    m.set_algorithm_idle();
    m.wait_until_next_period();
    m.set_algorithm_waiting();
    m.b_data_received(LOAD_INPUT);
    m.set_algorithm_running();
    sc_core::wait(m.get_WCET());
    m.start_new_transaction_sequence(LOAD_OUTPUT);
    m.release_input_socket(LOAD_INPUT);
    m.end_of_algorithm();
    m.b_send_data(LOAD_OUTPUT);
    m.wait_for_update_user_algorithm();
    if (m.kill_user_algorithm()) return;
  }
}
#endif

ImplementationSpec implementation(const std::string& name, PEImplementation kind, TaskBody body, double wcet_us) {
  ImplementationSpec s;
  s.name = name;
  s.kind = kind;
  s.body = body;
  s.algorithm_name = "random_bcet_wcet_sw";
  s.wcet = us(wcet_us);
  s.bcet = us(wcet_us / 2);
  if (kind == Hardware) {
    s.netlist = "branch";
    s.p_idle = 10.0;
    s.p_run = 20.0;
  }
  return s;
}

TaskSpec task(const std::string& name, int inputs, int outputs, TaskBody body, PEImplementation kind) {
  TaskSpec t;
  t.name = name;
  t.inputs = inputs;
  t.outputs = outputs;
  t.priority = 0;
  t.deadline = us(10000);
  t.implementations = {implementation(kind == Hardware ? "HW" : "SW", kind, body, 1000)};
  return t;
}

}  // namespace

DesignDescription small_design(Scheduling_function policy) {
  ApplicationSpec a;
  a.name = "SMALL/App0_0";
  a.prefix = "small__";
  a.source_name = "source";
  a.source_body = source;
  a.source_period = us(10000);
  a.sink_name = "sink";
  a.sink_body = sink;
#ifdef SMALL_DESIGN_RIGHT_NAME_LENGTH
  const std::string right = "right" + std::string(SMALL_DESIGN_RIGHT_NAME_LENGTH - a.prefix.size() - 5, 'x');
#else
  const std::string right = "right";
#endif
  a.tasks = {task("load", 1, 1, task_body<1, 1>(random_bcet_wcet_sw<1, 1>), Software),
             task("split", 1, 2, task_body<1, 2>(random_bcet_wcet_sw<1, 2>), Software),
             task("join", 2, 1, task_body<2, 1>(random_bcet_wcet_sw<2, 1>), Software),
             task("left", 1, 1, task_body<1, 1>(random_bcet_wcet_sw<1, 1>), Hardware),
             task(right, 1, 1, task_body<1, 1>(random_bcet_wcet_sw<1, 1>), Software)};
  a.connections = {connection("in", TESTBENCH, "load"),     connection("to_split", "load", "split"),
                   connection("to_left", "split", "left"),  connection("to_right", "split", right),
                   connection("from_left", "left", "join"), connection("from_right", right, "join"),
                   connection("out", "join", TESTBENCH)};
#ifdef SMALL_DESIGN_STATIC_LOAD
  a.tasks[0].is_static = true;
  // A name too long to be kept inside a string object.
  a.connections[0].name = "from_the_source_testbench";
#endif
#ifdef SMALL_DESIGN_BY_NAME
  a.tasks[0].implementations[0].body = task_body<1, 1>(load_by_name);
  a.connections[0].name = LOAD_INPUT;
  a.connections[1].name = LOAD_OUTPUT;
#endif
  DesignDescription d;
  d.scheduling_function = policy;
  d.applications = {a};
  d.scheduler_execution_time = us(0);
  d.global_offset = us(0);
  d.global_hyperperiod = us(10000);
  return d;
}
