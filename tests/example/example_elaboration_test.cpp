// Elaboration of the example design's applications with the real manager and
// task modules, and the consistency check of an application description.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <systemc>
#include <vector>

#include "application_builder.h"
#include "configuration_file_parser.h"
#include "example_applications.h"
#include "fpga.h"
#include "generic_algorithms.h"
#include "reconfiguration_manager.h"
#include "rz_config.h"
#include "user_scheduling.h"

namespace {

// Wraps a brace list in a vector so it can be an EXPECT_EQ argument, where the commas of a bare
// braced list would split the macro arguments.
std::vector<int> ids(std::initializer_list<int> l) { return std::vector<int>(l); }

}  // namespace

TEST(ExampleElaboration, TaskIdsListsAndImplementationsFollowTheDesignOrder) {
  // The process id keeps the log and trace names of concurrent runs apart; SystemC adds ".vcd" to
  // the trace name, which is why that file is removed under the stem plus ".vcd".
  std::string stem = "/tmp/tarvel_elaboration_" + std::to_string(::getpid());
  std::ofstream log(stem + ".log");
  sc_core::sc_trace_file* trace = sc_core::sc_create_vcd_trace_file(stem.c_str());
  std::map<std::string, RZ_config*> points;
  RZ_config::initRZConfigTable(points);
  std::vector<RZ*> zones;
  std::vector<Task> tasks;
  FPGA fpga("undef");
  // ASSERT stops the test here when the configuration file cannot be read, because the manager
  // below is built from the zones and tasks it fills.
  ASSERT_EQ(readRZConfigurationFile(EXAMPLE_RZ, zones, tasks, &fpga), 0);
  Reconfiguration_manager manager("Reconfiguration_manager", zones, tasks, waiting_queue_handler_Smart_Static, &fpga,
                                  log, trace, points);
  DesignDescription design = example_design();
  std::vector<std::unique_ptr<ElaboratedApplication>> apps;
  // Applications are elaborated in design order, and task ids are handed out in that order, so the
  // first ids checked below depend on it.
  for (const ApplicationSpec& a : design.applications) apps.push_back(elaborate_application(a, manager, log, trace));

  // Worked ids: the top application takes 0 to 4 (five tasks), the follow application takes 5 to
  // 21 (local 0 to 16), and the main application starts at 5 + 17 = 22.
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_EQ(apps[0]->first_task_id, 0);
  EXPECT_EQ(apps[1]->first_task_id, 5);
  EXPECT_EQ(apps[2]->first_task_id, 22);
  // Maps an application index and a local task index to the manager's view of that task; at()
  // throws for a local index past the application's tasks.
  auto module = [&](int app, int local) { return apps[app]->tasks.at(local)->manager_view(); };

  // Top application: the join comes before the two tasks that feed it.
  EXPECT_EQ(module(0, 2)->getName(), "QLM__IMG_write");
  // A list holding only -1 marks a task with nothing before it, or with nothing after it in a
  // following list.
  EXPECT_EQ(module(0, 0)->getPrecedingList(), ids({-1}));
  // Global ids equal local ones in the top application because its first id is 0: task 1 feeds 3
  // and 4, and both feed the join at local 2.
  EXPECT_EQ(module(0, 1)->getFollowingList(), ids({3, 4}));
  EXPECT_EQ(module(0, 2)->getPrecedingList(), ids({3, 4}));
  EXPECT_EQ(module(0, 2)->getFollowingList(), ids({-1}));
  for (int k = 0; k < 5; k++) EXPECT_EQ(module(0, k)->is_static(), k == 3 || k == 4) << k;
  EXPECT_EQ(module(0, 0)->get_task_priority(), 6);
  EXPECT_EQ(module(0, 1)->get_task_priority(), 5);
  std::vector<ModuleImplementation> main_task = module(0, 3)->get_implementation_vector();
  ASSERT_EQ(main_task.size(), 2u);
  EXPECT_EQ(main_task[0].get_name(), "Virtual");
  EXPECT_EQ(main_task[0].get_implementation_type(), Hardware);
  EXPECT_EQ(main_task[1].get_name(), "foo");
  EXPECT_EQ(module(0, 0)->get_implementation_vector()[0].get_best_case_execution_time(),
            sc_core::sc_time(15500, sc_core::SC_US));

  // Follow pipeline: created out of chain order, ids shifted by 5.
  EXPECT_EQ(module(1, 0)->getName(), "QLM_followS__erodeT1");
  // Local 0 sits inside the chain: its neighbours are local 3 and 10, shifted by the first id 5 to
  // 8 and 15.
  EXPECT_EQ(module(1, 0)->getPrecedingList(), ids({8}));
  EXPECT_EQ(module(1, 0)->getFollowingList(), ids({15}));
  EXPECT_EQ(module(1, 1)->getName(), "QLM_followS__dilateT1");
  EXPECT_EQ(module(1, 1)->getPrecedingList(), ids({-1}));
  EXPECT_EQ(module(1, 16)->getName(), "QLM_followS__im_preprocessingT");
  EXPECT_EQ(module(1, 16)->getFollowingList(), ids({-1}));
  // Local index 1 plus the first id 5 gives 6.
  EXPECT_EQ(manager.get_module_ID("QLM_followS__dilateT1"), 6);

  // Main pipeline: chain order, ids 22 to 38.
  for (int k = 1; k < 17; k++) {
    // Local k of the main application has id 22 + k, so its predecessor is 22 + k - 1 = 21 + k;
    // for k = 1 that is 22, local 0, which in turn is followed by 23.
    EXPECT_EQ(module(2, k)->getPrecedingList(), ids({21 + k})) << k;
    EXPECT_EQ(module(2, k - 1)->getFollowingList(), ids({22 + k})) << k;
  }
  EXPECT_EQ(module(2, 4)->getName(), "QLM_mainS__Binarize");
  // The erode task has a hardware implementation with netlist "erode" first and a software one,
  // with an empty netlist name, second.
  std::vector<ModuleImplementation> erode = module(2, 3)->get_implementation_vector();
  ASSERT_EQ(erode.size(), 2u);
  EXPECT_EQ(erode[0].get_netlist_name(), "erode");
  EXPECT_EQ(erode[0].get_p_run(), 64.0);
  EXPECT_EQ(erode[1].get_implementation_type(), Software);
  EXPECT_EQ(erode[1].get_netlist_name(), "");

  int implementations = 0;
  for (auto& a : apps)
    for (auto& t : a->tasks) implementations += static_cast<int>(t->manager_view()->get_implementation_vector().size());
  // The total counts every implementation of every task in all three applications.
  EXPECT_EQ(implementations, 71);

  // The elaborated applications, which were given the trace file, are released before that file is
  // closed.
  apps.clear();
  sc_core::sc_close_vcd_trace_file(trace);
  std::remove((stem + ".log").c_str());
  std::remove((stem + ".vcd").c_str());
}

// One way of spoiling the top application: label names the case in failure output, spoil edits a
// copy of the description, and expected is a piece of the message check_application must return.
struct DescriptionFault {
  const char* label;
  std::function<void(ApplicationSpec&)> spoil;
  const char* expected;
};

TEST(ApplicationCheck, FindsInconsistentDescriptions) {
  // An empty message means the description is consistent.
  EXPECT_EQ(check_application(example_top_application()), "");
  // Each case changes one item, chosen by its index in the example's task or connection list, so
  // the cases depend on that order; the last one sizes the prefix so the traced name just passes
  // the VCD limit.
  const std::vector<DescriptionFault> faults = {
      {"unknown end", [](ApplicationSpec& a) { a.connections[4].to = "IMG_writer"; },
       "ends at unknown task IMG_writer"},
      {"missing input", [](ApplicationSpec& a) { a.connections.erase(a.connections.begin() + 5); },
       "task IMG_write has 1 input and 1 output connection(s) for 2 input(s)"},
      {"body of another shape",
       [](ApplicationSpec& a) { a.tasks[1].implementations[0].body = task_body<1, 1>(random_bcet_wcet_sw<1, 1>); },
       "has no body of the task's shape"},
      {"name twice", [](ApplicationSpec& a) { a.connections[3].name = "D_MT"; }, "\"D_MT\" is given twice"},
      {"second source", [](ApplicationSpec& a) { a.connections[1].from = TESTBENCH; },
       "the source and the sink need exactly one connection each"},
      {"unsupported shape", [](ApplicationSpec& a) { a.tasks[0].outputs = 3; }, "supported shapes are"},
      {"no packet", [](ApplicationSpec& a) { a.connections[0].packet_size = 0; }, "no positive packet size"},
      // The prefix is part of the traced module name.
      {"module name one past the trace's limit",
       [](ApplicationSpec& a) { a.prefix = std::string(1954 - a.tasks[0].name.size(), 'p'); },
       "is 1954 bytes long; the VCD trace takes at most 1953"},
  };
  for (const DescriptionFault& f : faults) {
    SCOPED_TRACE(f.label);
    // Each fault is applied to a fresh copy, so the faults never add up.
    ApplicationSpec a = example_top_application();
    f.spoil(a);
    // find makes expected a substring match; on failure the whole message is printed.
    EXPECT_NE(check_application(a).find(f.expected), std::string::npos) << check_application(a);
  }
}

// Builds a manager with no zones, no tasks, no trace and a log to /dev/null, then elaborates a
// description whose connection 4 ends at an unknown task; it runs inside EXPECT_EXIT, in the death
// test's child.
void elaborate_spoiled_top_application() {
  std::ofstream log("/dev/null");
  std::map<std::string, RZ_config*> points;
  FPGA fpga("undef");
  Reconfiguration_manager manager("Reconfiguration_manager", std::vector<RZ*>(), std::vector<Task>(),
                                  waiting_queue_handler_Smart_Static, &fpga, log, nullptr, points);
  ApplicationSpec a = example_top_application();
  a.connections[4].to = "IMG_writer";
  elaborate_application(a, manager, log, nullptr);
}

TEST(ApplicationCheck, ElaboratingAnInconsistentDescriptionEndsWithStatusMinus1) {
  // Exit status -1 is seen as 255, since only its low eight bits reach the parent; the regex is
  // matched against what the child writes to stderr.
  EXPECT_EXIT(elaborate_spoiled_top_application(), testing::ExitedWithCode(255),
              "ERROR: Application QLM/App0_0 is not consistent: .*IMG_writer");
}
