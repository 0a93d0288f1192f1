/*
 * Builds the example design: three ApplicationSpec values for elaborate_application plus the
 * scheduler settings in a DesignDescription. The top application forks and joins: IMG_load feeds
 * Thread_dispatch, whose two outputs reach Main_Task and Follow_Task1, and IMG_write joins both
 * before the sink. The two pipelines share one 17-stage chain, CHAIN. Its stages all run the same
 * timed body and differ only in timings, netlists and names. pipeline creates the tasks in a given
 * creation order but always connects them in chain order.
 */
#include "example_applications.h"

#include <string>
#include <vector>

#include "example_bodies.h"
#include "example_testbenches.h"
#include "generic_algorithms.h"
#include "user_scheduling.h"

namespace {

sc_core::sc_time us(double value) { return sc_core::sc_time(value, sc_core::SC_US); }

// Every task built by task() gets this deadline.
sc_core::sc_time deadline() { return us(10000); }
sc_core::sc_time source_period() { return us(2000000); }

ImplementationSpec software(const std::string& name, TaskBody body, const std::string& algorithm, double wcet_us,
                            double bcet_us) {
  ImplementationSpec s;
  s.name = name;
  s.kind = Software;
  s.body = body;
  s.algorithm_name = algorithm;
  s.wcet = us(wcet_us);
  s.bcet = us(bcet_us);
  return s;
}

ImplementationSpec hardware(const std::string& name, TaskBody body, const std::string& algorithm, double wcet_us,
                            double bcet_us, const std::string& netlist, double p_idle, double p_run) {
  // Starts from software() so name, body, algorithm and times are shared, then switches the kind;
  // frequency is always 0.0 in these examples.
  ImplementationSpec s = software(name, body, algorithm, wcet_us, bcet_us);
  s.kind = Hardware;
  s.netlist = netlist;
  s.frequency = 0.0;
  s.p_idle = p_idle;
  s.p_run = p_run;
  return s;
}

TaskSpec task(const std::string& name, int inputs, int outputs, int priority, bool is_static,
              std::vector<ImplementationSpec> implementations) {
  TaskSpec t;
  t.name = name;
  t.inputs = inputs;
  t.outputs = outputs;
  t.priority = priority;
  t.deadline = deadline();
  t.is_static = is_static;
  t.implementations = std::move(implementations);
  return t;
}

// ---- Refinement pipelines ----

const TaskBody TIMED = task_body<1, 1>(random_bcet_wcet_sw<1, 1>);
// The algorithm name paired with TIMED for every chain stage.
const char* const TIMED_NAME = "random_bcet_wcet_sw";

enum class Stage { erode, dilate, erode_fifo, Binarize, im_preprocessing };

// Where a stage has a hardware entry, it comes first; Binarize and im_preprocessing have software
// only. In every entry bcet is half of wcet, e.g. erode hardware 4400 and 2200 microseconds.
std::vector<ImplementationSpec> stage_implementations(Stage kind) {
  switch (kind) {
    case Stage::erode:
      return {hardware("HW", TIMED, TIMED_NAME, 4400, 2200, "erode", 35.0, 64.0),
              software("SW", TIMED, TIMED_NAME, 17300, 8650)};
    case Stage::dilate:
      return {hardware("HW", TIMED, TIMED_NAME, 4300, 2150, "dilate", 38.0, 63.0),
              software("SW", TIMED, TIMED_NAME, 17500, 8750)};
    case Stage::erode_fifo:
      return {hardware("HW", TIMED, TIMED_NAME, 12100, 6050, "erode_fifo", 42.6, 46.0),
              software("SW", TIMED, TIMED_NAME, 167000, 83500)};
    case Stage::Binarize:
    case Stage::im_preprocessing:
      return {software("SW", TIMED, TIMED_NAME, 24000, 12000)};
  }
  // Reached only for a value outside the enum; the resulting task has no implementation, which
  // check_application rejects.
  return {};
}

const char* stage_kind_name(Stage kind) {
  switch (kind) {
    case Stage::erode:
      return "erode";
    case Stage::dilate:
      return "dilate";
    case Stage::erode_fifo:
      return "erode_fifo";
    case Stage::Binarize:
      return "Binarize";
    case Stage::im_preprocessing:
      return "im_preprocessing";
  }
  return "";
}

// Stage kinds along the chain, positions 1 to 17.
const std::vector<Stage> CHAIN = {Stage::dilate, Stage::erode_fifo,      Stage::dilate, Stage::erode,  Stage::Binarize,
                                  Stage::erode,  Stage::dilate,          Stage::erode,  Stage::dilate, Stage::dilate,
                                  Stage::dilate, Stage::erode,           Stage::erode,  Stage::dilate, Stage::erode,
                                  Stage::dilate, Stage::im_preprocessing};

// Stage names along the chain: erode and dilate stages are numbered per kind,
// the single stages carry the kind alone; separator is "T" or "_".
std::vector<std::string> chain_names(bool follow_style) {
  std::vector<std::string> names;
  int erodes = 0, dilates = 0;
  for (Stage kind : CHAIN) {
    std::string base = stage_kind_name(kind);
    if (kind == Stage::erode || kind == Stage::dilate) {
      // Example: follow style names positions 1 to 5 dilateT1, erode_fifoT, dilateT2, erodeT1,
      // BinarizeT, and the other style dilate_1, erode_fifo, dilate_2, erode_1, Binarize. The
      // chain holds eight dilate and six erode stages.
      int number = kind == Stage::erode ? ++erodes : ++dilates;
      names.push_back(base + (follow_style ? "T" : "_") + std::to_string(number));
    } else {
      names.push_back(follow_style ? base + "T" : base);
    }
  }
  return names;
}

// creation_order: chain positions (1-based) in task-id order.
ApplicationSpec pipeline(const std::string& name, const std::string& prefix, const std::string& source,
                         Source_body source_body, const std::string& sink, Sink_body sink_body, bool follow_style,
                         const std::vector<int>& creation_order, const std::vector<std::string>& connection_names) {
  ApplicationSpec a;
  a.name = name;
  a.prefix = prefix;
  a.source_name = source;
  a.source_body = source_body;
  a.source_period = source_period();
  a.sink_name = sink;
  a.sink_body = sink_body;
  std::vector<std::string> names = chain_names(follow_style);
  // Task id k is the stage at chain position creation_order[k]. Each position from 1 to 17 must
  // appear once, or a connection end names no task or a task name repeats, and the check fails.
  for (int position : creation_order)
    a.tasks.push_back(task(names[position - 1], 1, 1, 0, false, stage_implementations(CHAIN[position - 1])));
  // p = 0 joins the source to position 1 and p = 17 joins position 17 to the sink, so
  // connection_names needs 18 entries.
  for (std::size_t p = 0; p <= CHAIN.size(); p++) {
    std::string from = p == 0 ? TESTBENCH : names[p - 1];
    std::string to = p == CHAIN.size() ? TESTBENCH : names[p];
    a.connections.push_back(connection(connection_names[p], from, to));
  }
  return a;
}

}  // namespace

ApplicationSpec example_top_application() {
  ApplicationSpec a;
  a.name = "QLM/App0_0";
  a.prefix = "QLM__";
  a.source_name = "StreamIN";
  a.source_body = TBout2;
  a.source_period = source_period();
  a.sink_name = "IntermediateOUT";
  a.sink_body = TB_Intermediate_OUT;
  // A 1/1 software body, listed after the Virtual hardware entry of both static tasks.
  const TaskBody placeholder = task_body<1, 1>(user_algorithm_SW<1, 1>);
  // Only IMG_load (6) and Thread_dispatch (5) get nonzero priorities; Main_Task and Follow_Task1
  // are the static tasks.
  a.tasks = {
      task("IMG_load", 1, 1, 6, false, {software("SWImpl", TIMED, "random_bcet_wcet_sw", 31000, 15500)}),
      task("Thread_dispatch", 1, 2, 5, false, {software("SWImpl", task_body<1, 2>(dispatch<1, 2>), "dispatch", 0, 0)}),
      task("IMG_write", 2, 1, 0, false, {software("SW", task_body<2, 1>(retach<2, 1>), "retach", 15000, 7500)}),
      task("Main_Task", 1, 1, 0, true,
           {hardware("Virtual", task_body<1, 1>(Main_Task<1, 1>), "Main_Task", 0, 0, "", 0.0, 0.0),
            software("foo", placeholder, "user_algorithm_SW", 0, 0)}),
      task("Follow_Task1", 1, 1, 0, true,
           {hardware("Virtual", task_body<1, 1>(Follow_Task<1, 1>), "Follow_Task", 0, 0, "", 0.0, 0.0),
            software("foo", placeholder, "user_algorithm_SW", 0, 0)}),
  };
  // D_MT is listed before D_FT1, so it is Thread_dispatch's first output. Main_Task being task 3
  // and Follow_Task1 task 4 makes MT_W IMG_write's first input.
  a.connections = {
      connection("TB_to_EG1", TESTBENCH, "IMG_load"),     connection("EG1_to_MBH1", "IMG_load", "Thread_dispatch"),
      connection("D_MT", "Thread_dispatch", "Main_Task"), connection("D_FT1", "Thread_dispatch", "Follow_Task1"),
      connection("MT_W", "Main_Task", "IMG_write"),       connection("FT1_W", "Follow_Task1", "IMG_write"),
      connection("LAST", "IMG_write", TESTBENCH),
  };
  return a;
}

ApplicationSpec example_follow_pipeline() {
  std::vector<std::string> names;
  // Connection names "1" to "18"; task id 0 is chain position 4, named erodeT1.
  for (int k = 1; k <= 18; k++) names.push_back(std::to_string(k));
  return pipeline("QLM_followS/App0_10", "QLM_followS__", "Follow_Task_IN", TB_Follow_Task_IN, "Follow_Task_OUT",
                  TB_Follow_Task_OUT, true, {4, 1, 2, 3, 7, 9, 10, 11, 14, 16, 5, 6, 8, 12, 13, 15, 17}, names);
}

ApplicationSpec example_main_pipeline() {
  std::vector<std::string> names;
  // 'A' to 'R' gives 18 names, one per connection; tasks are created in chain order.
  for (char c = 'A'; c <= 'R'; c++) names.push_back(std::string(1, c));
  std::vector<int> chain_order;
  for (int p = 1; p <= 17; p++) chain_order.push_back(p);
  return pipeline("QLM_mainS/App0_20", "QLM_mainS__", "Main_Task_IN", TB_Main_Task_IN, "Main_Task_OUT",
                  TB_Main_Task_OUT, false, chain_order, names);
}

DesignDescription example_design() {
  DesignDescription d;
  d.scheduling_function = waiting_queue_handler_Smart_Static;
  // The three application names differ, as check_application_names requires.
  d.applications = {example_top_application(), example_follow_pipeline(), example_main_pipeline()};
  d.scheduler_execution_time = us(0);
  d.generate_zeros_in_csv = false;
  d.global_offset = us(0);
  // Equal to the source period used by every application here.
  d.global_hyperperiod = us(2000000);
  return d;
}
