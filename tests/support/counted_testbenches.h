#ifndef TARVEL_TEST_COUNTED_TESTBENCHES_H
#define TARVEL_TEST_COUNTED_TESTBENCHES_H

// Testbench bodies of the test designs: a source that sends Count packets, one
// per period once the previous one is answered, and a sink that notes in the
// log that its application got Count transactions through, then ends it.

#include <ostream>

#include <systemc>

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

#endif
