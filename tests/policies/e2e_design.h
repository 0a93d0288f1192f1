/*
 * RZ_FILE is the platform text. design() assembles one application from two tasks made by task(),
 * each pairing a hardware and a software implementation built by implementation(). Only the
 * scheduling policy changes between calls, and the scheduler is given zero execution time.
 */
#ifndef TARVEL_E2E_DESIGN_H
#define TARVEL_E2E_DESIGN_H

// The policies' end-to-end design: one application (source -> A -> B -> sink)
// on two hardware zones and a core.

#include <ostream>
#include <string>

#include "every_policy.h"
#include "example_testbenches.h"
#include "generic_algorithms.h"
#include "simulation_top.h"
#include "user_scheduling.h"

namespace e2e {


// Two hardware zones and a core; A and B each have a hardware and a software implementation.
const char* const RZ_FILE =
    "FPGA e2e_device\nSlice: 13300\nend\n"
    "Task E2E__A.HW\nSlice: 500\nend\n"
    "Task E2E__B.HW\nSlice: 500\nend\n"
    "RZ RZ0\nSlice: 800\nend\n"
    "Task E2E__A.HW\nCompressedTime = 200000\nPreloadTime = 100000\nContextSwitchTime = 20000\n"
    "Task E2E__B.HW\nCompressedTime = 200000\nPreloadTime = 100000\nContextSwitchTime = 20000\n"
    "end\n"
    "RZ RZ1\nSlice: 800\nend\n"
    "Task E2E__B.HW\nCompressedTime = 200000\nPreloadTime = 100000\nContextSwitchTime = 20000\n"
    "end\n"
    "Processor Core_0\nCpuId = 0\nContextSwitchTime = 10000\n"
    "Task E2E__A.SW\nBinaryLoadingTime = 200000\n"
    "Task E2E__B.SW\nBinaryLoadingTime = 200000\n"
    "end\n";

inline ImplementationSpec implementation(const std::string& name, PEImplementation kind, double wcet_us,
                                         const std::string& netlist) {
  ImplementationSpec s;
  s.name = name;
  s.kind = kind;
  s.body = task_body<1, 1>(random_bcet_wcet_sw<1, 1>);
  s.algorithm_name = "random_bcet_wcet_sw";
  s.wcet = sc_core::sc_time(wcet_us, sc_core::SC_US);
  // The BCET is half the WCET: 100 us hardware gives 50 us, and 400 us software gives 200 us.
  s.bcet = sc_core::sc_time(wcet_us / 2, sc_core::SC_US);
  // Only hardware implementations get a netlist and idle and run power; software ones leave those
  // fields untouched.
  if (kind == Hardware) {
    s.netlist = netlist;
    s.p_idle = 10.0;
    s.p_run = 50.0;
  }
  return s;
}

inline TaskSpec task(const std::string& name, const std::string& netlist) {
  TaskSpec t;
  t.name = name;
  t.priority = 1;
  t.deadline = sc_core::sc_time(10, sc_core::SC_MS);
  // Hardware has a 100 us WCET and software 400 us, both under the task's 10 ms deadline.
  t.implementations = {implementation("HW", Hardware, 100, netlist), implementation("SW", Software, 400, "")};
  return t;
}

// Source -> A -> B -> sink; the source sends four packets 50 ms apart.
inline DesignDescription design(Scheduling_function policy) {
  ApplicationSpec app;
  app.name = "E2E/App0_0";
  app.prefix = "E2E__";
  app.source_name = "E2E_source";
  app.source_body = TBout2;
  app.source_period = sc_core::sc_time(50, sc_core::SC_MS);
  app.sink_name = "E2E_sink";
  app.sink_body = TB_Intermediate_OUT;
  app.tasks = {task("A", "nA"), task("B", "nB")};
  app.connections = {connection("in", TESTBENCH, "A"), connection("ab", "A", "B"), connection("out", "B", TESTBENCH)};
  DesignDescription design;
  design.scheduling_function = policy;
  design.applications = {app};
  design.scheduler_execution_time = sc_core::SC_ZERO_TIME;
  return design;
}

}  // namespace e2e

#endif
