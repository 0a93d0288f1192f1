#ifndef EXAMPLE_TESTBENCHES_H
#define EXAMPLE_TESTBENCHES_H

// Testbench bodies of the example design: the top application's source and
// sink, and the sources and sinks of the two refinement pipelines, which are
// paced by the hierarchical semaphores.

#include <systemc>

#include "testbench_in.h"
#include "testbench_out.h"

void TBout2(Testbench_out_interface<1>& tb);
void TB_Intermediate_OUT(Testbench_in_interface<1>& tb);
void TB_Main_Task_IN(Testbench_out_interface<1>& tb);
void TB_Main_Task_OUT(Testbench_in_interface<1>& tb);
void TB_Follow_Task_IN(Testbench_out_interface<1>& tb);
void TB_Follow_Task_OUT(Testbench_in_interface<1>& tb);

// The time at which a sink stops waiting: 1 us before the end of the run,
// and never before time zero.
sc_core::sc_time sink_time_limit();

#endif
