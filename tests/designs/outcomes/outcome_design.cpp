// A two-application design whose bodies and scheduling function are written
// the way users write C++ (exceptions caught around their work, an exception
// thrown, a stop of their own, an end reported twice or as a failure), to
// check that every such run ends with its reports and a true verdict. The
// scenario is named by the environment variable OUTCOME_SCENARIO:
//   plain        both applications end, nothing unusual
//   catch_std    task bodies catch const std::exception& around their work
//   catch_all    task bodies catch (...) around their work
//   sink_throws  application A's sink throws after its second frame
//   sink_false   application A's sink reports a failure after its second frame
//   body_stop    application A's task calls sc_stop() before any application ends
//   true_twice   A's sink reports its end twice; B's sink waits for a frame never sent
//   off_grid     as true_twice with A reporting once, the run limit 40.002 ms
//   policy_throws       the design's own scheduling function throws on its third call
//   mapping_past_queue  the design's own mapping reads the waiting queue past its end on its second call
//   same_name           both applications named OUT/A
//   trace_gap           as plain, the trace's writes failing from 1 ms to 2 ms: a file-size limit
//                       at its size, then none
//   end_simulation      application A's sink calls Simulation_controller::endSimulation() after its second frame
//   null_what           application A's sink throws an exception whose what() is null after its second frame
//   leak_and_exit       application A's sink leaks memory after its second frame, then ends the program as a
//                       failed lookup does (status 3)
//   leak_and_abort      application A's sink leaks memory after its second frame, then raises a fatal report
//                       (status 134)
//   leak_in_sink        as plain, application A's sink leaking memory after its last frame
//   leak_in_source      as plain, application A's source leaking memory once its last frame is received
//   leak_in_task        as plain, application A's task leaking memory each time its body starts
//   leak_in_policy      as plain, the design's own scheduling function leaking memory on its third call
//   leak_before_run     as plain, sc_main leaking memory before the run
//   leak_after_run      as plain, sc_main leaking memory once the run is over

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <systemc>

#include "generic_algorithms.h"
#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"
#include "simulation_top.h"
#include "user_scheduling.h"
#include "utils.h"

bool Utils::VERBOSE_MODE = false;
int current_time_state = 0;

namespace {

const int FRAMES = 3;

std::string scenario;
std::string trace_path;  // as the top names it, from the working directory

// Sets the file-size limit, giving back the one it replaces.
rlim_t set_file_size_limit(rlim_t bytes) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no file-size limit to read");
  const rlim_t previous = limit.rlim_cur;
  limit.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("file-size limit not set");
  return previous;
}

// The trace's next writes fail (the top ignores SIGXFSZ) while the log and
// standard output, smaller than the trace, are written as always.
rlim_t cut_trace_writes() {
  struct stat trace;
  if (stat(trace_path.c_str(), &trace) != 0) throw std::runtime_error("no trace file at " + trace_path);
  return set_file_size_limit(static_cast<rlim_t>(trace.st_size));
}

sc_core::sc_time us(double value) { return sc_core::sc_time(value, sc_core::SC_US); }

bool is(const char* name) { return scenario == name; }

// Breaks the contract of what(), as a careless exception class may.
struct WithoutMessage : std::exception {
  const char* what() const noexcept override { return nullptr; }
};

// Blocks that nothing points to once the next one is made: a leak.
char* volatile last_block = nullptr;

void leak_blocks() {
  for (int k = 0; k < 100; k++) last_block = new char[100];
}

void source(Testbench_out_interface<1>& tb) {
  const bool cuts_trace = is("trace_gap") && std::string(tb.TB_IF_name()) == "a__source";
  rlim_t uncut = RLIM_INFINITY;
  for (int i = 0; i < FRAMES; i++) {
    if (cuts_trace && i == 1) uncut = cut_trace_writes();
    if (cuts_trace && i == 2) set_file_size_limit(uncut);
    int* words = tb.TB_IF_get_data_out_ptr(0);
    for (int j = 0; j < tb.TB_IF_get_packet_size(0); j++) words[j] = i;
    tb.TB_IF_nb_send_all_data();
    sc_core::wait(tb.TB_IF_all_responses_received_event());
    if (is("leak_in_source") && i == FRAMES - 1 && std::string(tb.TB_IF_name()) == "a__source") leak_blocks();
    const sc_core::sc_time next = tb.TB_IF_get_period() * static_cast<double>(i + 1);
    if (next > sc_core::sc_time_stamp()) sc_core::wait(next - sc_core::sc_time_stamp());
    tb.TB_IF_increment_current_transaction_id();
  }
}

void sink_a(Testbench_in_interface<1>& tb) {
  const std::string name = tb.TB_IF_name();  // held across the waits
  for (int i = 0; i < FRAMES; i++) {
    sc_core::wait(tb.TB_IF_transaction_received_event());
    if (i != 1) continue;
    if (is("sink_throws")) throw std::runtime_error("bad frame in sink");
    if (is("null_what")) throw WithoutMessage();
    // The sink goes on to wait for its next frame, where the run stops.
    if (is("end_simulation")) Simulation_controller::endSimulation();
    if (is("leak_and_abort")) {
      leak_blocks();
      SC_REPORT_FATAL("outcome", "the sink gave up");
    }
    if (is("leak_and_exit")) {
      leak_blocks();
      Simulation_controller::exitForError("ERROR: " + name + " gave up", 3);
    }
    if (is("sink_false")) {
      tb.TB_IF_notify_simulation_controller(false);
      return;
    }
  }
  if (is("leak_in_sink")) leak_blocks();
  tb.TB_IF_notify_simulation_controller(true);
  if (is("true_twice")) tb.TB_IF_notify_simulation_controller(true);
}

void sink_b(Testbench_in_interface<1>& tb) {
  const bool never_ends = is("true_twice") || is("off_grid");
  for (int i = 0; i < FRAMES + (never_ends ? 1 : 0); i++) sc_core::wait(tb.TB_IF_transaction_received_event());
  tb.TB_IF_notify_simulation_controller(true);
}

void work(User_algorithm_interface<1, 1>& m) {
  const std::string label = std::string(m.get_name()) + " gave up";  // held across the waits
  if (is("catch_std")) {
    try {
      random_bcet_wcet_sw<1, 1>(m);
    } catch (const std::exception& e) {
      std::cerr << label << ": " << e.what() << std::endl;
    }
    return;
  }
  if (is("catch_all")) {
    try {
      random_bcet_wcet_sw<1, 1>(m);
    } catch (...) {
      std::cerr << label << std::endl;
    }
    return;
  }
  if (is("body_stop") && std::string(m.get_name()).rfind("a__", 0) == 0) sc_core::sc_stop();
  if (is("leak_in_task") && std::string(m.get_name()).rfind("a__", 0) == 0) leak_blocks();
  random_bcet_wcet_sw<1, 1>(m);
}

// Smart_Static, as the other scenarios run, until the call that fails.
int policy_calls = 0;

void throwing_policy(Scheduler_interface& s) {
  if (++policy_calls == 3) throw std::runtime_error("policy gave up on its third call");
  waiting_queue_handler_Smart_Static(s);
}

int leaking_policy_calls = 0;

void leaking_policy(Scheduler_interface& s) {
  if (++leaking_policy_calls == 3) leak_blocks();
  waiting_queue_handler_Smart_Static(s);
}

int mapping_calls = 0;

MappingResult mapping_past_queue(Scheduler_interface& s) {
  if (++mapping_calls == 2) s.Scheduler_get_element(s.Scheduler_get_waiting_queue_size());
  return waiting_queue_handler_mapping_Smart_Static(s);
}

void policy_mapping_past_queue(Scheduler_interface& s) { run_waiting_queue_handler(s, mapping_past_queue, false); }

ApplicationSpec application(const std::string& name, const std::string& prefix, Sink_body sink) {
  ImplementationSpec sw;
  sw.name = "SW";
  sw.kind = Software;
  sw.body = task_body<1, 1>(work);
  sw.algorithm_name = "random_bcet_wcet_sw";
  sw.wcet = us(100);
  sw.bcet = us(50);
  TaskSpec t;
  t.name = "work";
  t.deadline = us(1000);
  t.implementations = {sw};
  ApplicationSpec a;
  a.name = name;
  a.prefix = prefix;
  a.source_name = "source";
  a.source_body = source;
  a.source_period = us(1000);
  a.sink_name = "sink";
  a.sink_body = sink;
  a.tasks = {t};
  a.connections = {connection("in", TESTBENCH, "work"), connection("out", "work", TESTBENCH)};
  return a;
}

}  // namespace

int sc_main(int argc, char* argv[]) {
  const char* named = std::getenv("OUTCOME_SCENARIO");
  scenario = named != nullptr ? named : "plain";
  const char* const known[] = {"plain",          "catch_std",      "catch_all",          "sink_throws",
                               "sink_false",     "body_stop",      "true_twice",         "off_grid",
                               "policy_throws",  "mapping_past_queue", "same_name",      "trace_gap",
                               "end_simulation", "null_what",      "leak_and_exit",      "leak_and_abort",
                               "leak_in_sink",   "leak_in_source", "leak_in_task",       "leak_in_policy",
                               "leak_before_run", "leak_after_run"};
  bool found = false;
  for (const char* k : known) found = found || scenario == k;
  if (!found) {
    std::cerr << "ERROR: unknown OUTCOME_SCENARIO " << scenario << std::endl;
    return -1;
  }
  if (argc == 3) trace_path = std::string("../../solutions/solution_") + argv[2] + ".vcd";
  if (is("off_grid")) Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME = us(40002);
  DesignDescription d;
  d.scheduling_function = waiting_queue_handler_Smart_Static;
  if (is("policy_throws")) d.scheduling_function = throwing_policy;
  if (is("leak_in_policy")) d.scheduling_function = leaking_policy;
  if (is("mapping_past_queue")) d.scheduling_function = policy_mapping_past_queue;
  d.applications = {application("OUT/A", "a__", sink_a),
                    application(is("same_name") ? "OUT/A" : "OUT/B", "b__", sink_b)};
  d.scheduler_execution_time = us(0);
  d.global_offset = us(0);
  d.global_hyperperiod = us(1000);
  if (is("leak_before_run")) leak_blocks();
  const int status = run_simulation_top(argc, argv, d);
  if (is("leak_after_run")) leak_blocks();
  return status;
}
