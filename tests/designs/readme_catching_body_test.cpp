// The README's task body that catches exceptions, as a user copies it: one
// application, a source, that body and a sink. The run must end as any run of
// a ready body does. In a leak-checked build the end of the run unwinds the
// body, still blocked in its wait for the next activation; had it swallowed
// the unwinding, the kernel would abort this process (F539).

#include <gtest/gtest.h>

#include <string>

#include "counted_testbenches.h"
#include "design_run.h"
#include "simulation_top.h"
#include "user_scheduling.h"
#include "utils.h"

#include "readme_catching_body.h"

using namespace sc_core;

namespace {

const int PACKETS = 2;

const char* const RZ_FILE =
    "FPGA readme_device\nSlice: 1000\nend\n"
    "Processor Core_0\nCpuId = 0\nContextSwitchTime = 1000\n"
    "Task RDC__careful.SW\nBinaryLoadingTime = 10000\nend\n";

}  // namespace

TEST(ReadmeCatchingBody, RunsAndLetsTheUnwindingThrough) {
  ImplementationSpec s;
  s.name = "SW";
  s.kind = Software;
  s.body = task_body<1, 1>(careful_body<1, 1>);
  s.algorithm_name = "careful_body";
  s.wcet = sc_time(400, SC_US);
  s.bcet = s.wcet;
  TaskSpec t;
  t.name = "careful";
  t.deadline = sc_time(10, SC_MS);
  t.implementations = {s};
  ApplicationSpec a;
  a.name = "RDC/App0_0";
  a.prefix = "RDC__";
  a.source_name = "source";
  a.source_body = counted_source<PACKETS>;
  a.source_period = sc_time(1, SC_MS);
  a.sink_name = "sink";
  a.sink_body = counted_sink<PACKETS>;
  a.tasks = {t};
  a.connections = {connection("in", TESTBENCH, "careful"), connection("out", "careful", TESTBENCH)};
  DesignDescription d;
  d.scheduling_function = waiting_queue_handler_Static;
  d.applications = {a};

  const DesignRun run = run_design_in_scratch("readme_catching", "body", d, RZ_FILE);
  ASSERT_EQ(run.status, 0) << run.log();
  const std::string log = run.log();
  EXPECT_NE(log.find("All transactions received by RDC__sink"), std::string::npos) << log;
  EXPECT_EQ(run.result().rfind("Simulation: Passed\n", 0), 0u) << run.result();
  run.remove();
}
