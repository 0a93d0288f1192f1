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
  DesignDescription d;
  d.scheduling_function = waiting_queue_handler_Static;
  d.applications = {counted_one_task_application<PACKETS>("RDC/App0_0", "RDC__", "careful",
                                                          task_body<1, 1>(careful_body<1, 1>), "careful_body")};

  const DesignRun run = run_design_in_scratch("readme_catching", "body", d, RZ_FILE);
  ASSERT_EQ(run.status, 0) << run.log();
  const std::string log = run.log();
  EXPECT_NE(log.find("All transactions received by RDC__sink"), std::string::npos) << log;
  EXPECT_EQ(run.result().rfind("Simulation: Passed\n", 0), 0u) << run.result();
  run.remove();
}
