#ifndef TARVEL_TEST_COUNTED_TESTBENCHES_H
#define TARVEL_TEST_COUNTED_TESTBENCHES_H

// Testbench bodies of the test designs: a source that sends Count packets, one
// per period once the previous one is answered, and a sink that notes in the
// log that its application got Count transactions through, then ends it.

#include <ostream>
#include <string>

#include <systemc>

#include "application_builder.h"
#include "testbench_in.h"
#include "testbench_out.h"
#include "simulation_controller.h"

template <int Count>
void counted_source(Testbench_out_interface<1>& tb) {
  for (int i = 0; i < Count; i++) {
    int* words = tb.TB_IF_get_data_out_ptr(0);
    for (int j = 0; j < tb.TB_IF_get_packet_size(0); j++) words[j] = (i << 16) | j;
    tb.TB_IF_nb_send_all_data();
    sc_core::wait(tb.TB_IF_all_responses_received_event());
    sc_core::sc_time next = tb.TB_IF_get_period() * static_cast<double>(i + 1);
    if (next > sc_core::sc_time_stamp()) sc_core::wait(next - sc_core::sc_time_stamp());
    tb.TB_IF_increment_current_transaction_id();
  }
}

template <int Count>
void counted_sink(Testbench_in_interface<1>& tb) {
  for (int i = 0; i < Count; i++) sc_core::wait(tb.TB_IF_transaction_received_event());
  *Simulation_controller::get_logfile() << "All transactions received by " << tb.TB_IF_name() << std::endl;
  tb.TB_IF_notify_simulation_controller(true);
}

// An application of one software task between a counted source (one packet
// per millisecond) and a counted sink; the task takes 400 us and has a 10 ms
// deadline.
template <int Count>
ApplicationSpec counted_one_task_application(const std::string& name, const std::string& prefix,
                                             const std::string& task, TaskBody body,
                                             const std::string& algorithm_name) {
  ImplementationSpec s;
  s.name = "SW";
  s.kind = Software;
  s.body = body;
  s.algorithm_name = algorithm_name;
  s.wcet = sc_core::sc_time(400, sc_core::SC_US);
  s.bcet = s.wcet;
  TaskSpec t;
  t.name = task;
  t.deadline = sc_core::sc_time(10, sc_core::SC_MS);
  t.implementations = {s};
  ApplicationSpec a;
  a.name = name;
  a.prefix = prefix;
  a.source_name = "source";
  a.source_body = counted_source<Count>;
  a.source_period = sc_core::sc_time(1, sc_core::SC_MS);
  a.sink_name = "sink";
  a.sink_body = counted_sink<Count>;
  a.tasks = {t};
  a.connections = {connection("in", TESTBENCH, task), connection("out", task, TESTBENCH)};
  return a;
}

#endif
