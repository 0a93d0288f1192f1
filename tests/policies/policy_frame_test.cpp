// The generic waiting-queue handler, driven by a scripted mapping against the
// fake manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fake_scheduler.h"
#include "user_parameters.h"
#include "user_scheduling.h"

using namespace sc_core;
using fake::FakeScheduler;
using fake::make_implementation;
using fake::run_in_thread;

namespace {

// What the scripted mapping answers, per task name; tasks not listed are not found.
std::map<std::string, MappingResult> script;
bool script_stop_scan = true;

MappingResult scripted_mapping(Scheduler_interface& s) {
  auto& manager = dynamic_cast<FakeScheduler&>(s);
  const std::string name = s.Scheduler_current_task_waiting()->getName();
  manager.calls.push_back("mapping(" + name + ")");
  auto it = script.find(name);
  if (it != script.end()) return it->second;
  return initial_mapping_result(script_stop_scan);
}

MappingResult placed_on(RZ* zone, int index, Config_fct_point* point = nullptr) {
  MappingResult r = initial_mapping_result(true);
  r.found = true;
  r.rz = zone;
  r.implementation_index = index;
  r.operating_point = point;
  return r;
}

void run_handler(FakeScheduler& s, bool blank_first = false) {
  run_in_thread([&s, blank_first] { run_waiting_queue_handler(s, scripted_mapping, blank_first); });
}

class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.clear();
    script_stop_scan = true;
  }
};

}  // namespace

TEST_F(HandlerTest, EmptyQueueReturnsAtOnce) {
  FakeScheduler s;
  s.add_zone("Core_0", Software, {make_implementation("T.sw", "", sc_time(1, SC_MS), 0.0)});
  global_operating_point = 2;
  sc_dt::uint64 before = 0, after = 1;
  run_in_thread([&] {
    before = sc_delta_count();
    run_waiting_queue_handler(s, scripted_mapping, false);
    after = sc_delta_count();
  });
  EXPECT_EQ(s.calls, std::vector<std::string>{"reset"});
  EXPECT_EQ(after, before);
  EXPECT_EQ(global_operating_point, 2);

  // Handlers that blank first do so even with nothing waiting.
  run_handler(s, true);
  EXPECT_EQ(global_operating_point, 0);
}

// One pass over every kind of request: placed, rerun, answered, recorded, own request.
TEST_F(HandlerTest, WalkActsOnEachRequestByTaskState) {
  FakeScheduler s;
  RZ* rz0 = s.add_zone("RZ0", Hardware,
                       {make_implementation("X.hw", "nX", sc_time(1, SC_MS), 1.0),
                        make_implementation("A.hw", "nA", sc_time(1, SC_MS), 1.0)},
                       1000);
  const int a = s.add_task("A", INACTIVE);
  s.add_task("B", MAPPED);
  s.add_task("C", IDLE);
  const int d = s.add_task("D", QUEUED);
  const int e = s.add_task("E", RUNNING);
  s.request(a, -1);
  s.request(1, -1);
  s.request(2, 3);
  s.request(d, 4);
  s.request(e, e);
  script["A"] = placed_on(rz0, 1);

  run_handler(s);

  const std::vector<std::string> expected = {
      "reset",
      "display_queue", "next", "active(A)", "mapping(A)", "erase(A)", "emulate", "configure(RZ0,A,1,-1)",
      "display_tasks", "display_zones",
      "display_queue", "next", "active(B)", "erase(B)", "emulate", "rerun(B,-1)", "display_tasks", "display_zones",
      "display_queue", "next", "active(C)", "emulate", "erase(C)", "notify_ready(3,C)", "display_tasks",
      "display_zones",
      "display_queue", "next", "active(D)", "emulate", "erase(D)", "add_finished_precedence(D,4)",
      "display_tasks", "display_zones",
      "display_queue", "next", "active(E)", "display_tasks", "display_zones"};
  EXPECT_EQ(s.calls, expected);
  EXPECT_EQ(s.queued_task_names(), std::vector<std::string>{"E"});
  EXPECT_EQ(s.task_states[a], QUEUED);
}

TEST_F(HandlerTest, UnplacedRequestStopsTheWalkOnlyWithStopScan) {
  struct Case {
    bool stop_scan;
    std::vector<std::string> queue_after;
    std::vector<std::string> visited;
  };
  const std::vector<Case> cases = {
      {true, {"A", "B"}, {"active(A)"}},
      {false, {"A"}, {"active(A)", "active(B)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_scan);
    script_stop_scan = c.stop_scan;
    FakeScheduler s;
    s.add_task("A", PREEMPTED_INACTIVE);
    s.add_task("B", PREEMPTED_MAPPED);
    s.request(0, -1);
    s.request(1, -1);
    run_handler(s);
    EXPECT_EQ(s.queued_task_names(), c.queue_after);
    EXPECT_EQ(s.calls_starting_with("active"), c.visited);
    EXPECT_TRUE(s.calls_starting_with("configure").empty());
    // The unplaced request still costs one scheduler run.
    EXPECT_EQ(s.calls_starting_with("emulate").size(), c.visited.size());
  }
}

TEST_F(HandlerTest, BusyTaskRequestsThatStopTheWalk) {
  struct Case {
    const char* what;
    int owner;
    bool owner_recorded;
    std::size_t emulations;
  };
  // D has id 0; a second request F waits behind it and must not be visited.
  const std::vector<Case> cases = {
      {"owner already recorded", 4, true, 1},
      {"the task's own request", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScheduler s;
    const int d = s.add_task("D", RUNNING);
    const int f = s.add_task("F", MAPPED);
    if (c.owner_recorded) s.finished_precedence[d].push_back(c.owner);
    s.request(d, c.owner);
    s.request(f, -1);
    sc_dt::uint64 deltas = 0;
    run_in_thread([&s, &deltas] {
      const sc_dt::uint64 before = sc_delta_count();
      run_waiting_queue_handler(s, scripted_mapping, false);
      deltas = sc_delta_count() - before;
    });
    // One delta cycle for the visit, one per (zero-time) emulation.
    EXPECT_EQ(deltas, 1 + c.emulations);
    EXPECT_EQ(s.queued_task_names(), (std::vector<std::string>{"D", "F"}));
    EXPECT_EQ(s.calls_starting_with("active"), std::vector<std::string>{"active(D)"});
    EXPECT_EQ(s.calls_starting_with("emulate").size(), c.emulations);
    EXPECT_TRUE(s.calls_starting_with("add_finished").empty());
    EXPECT_TRUE(s.calls_starting_with("notify").empty());
  }
}

// Another task's request for a busy task is answered by the state the task is
// in after the emulation: told now when the task is ready for data of a new
// activation, recorded when a configuration that tells its owners is under
// way, and otherwise kept, ending the walk, until the task can be rerun or
// configured for it (recorded owners of a running or leaving task would be
// dropped with the list at its end of computation).
TEST_F(HandlerTest, BusyTaskRequestIsAnsweredRecordedOrKeptByTheStateAfterTheEmulation) {
  struct Case {
    Task_state before;
    Task_state during_emulation;
    bool preempted;
    std::string expected;  // empty: kept
  };
  const std::vector<Case> cases = {
      {QUEUED, IDLE, false, "notify_ready(5,C)"},
      {CONFIG, WAITING, false, "notify_ready(5,C)"},
      {CONTEXT_SAVE, CONTEXT_RESTORE, false, "notify_ready(5,C)"},
      {CONFIG, CONFIG, false, "add_finished_precedence(C,5)"},
      {IDLE, QUEUED, false, "add_finished_precedence(C,5)"},
      {IDLE, RUNNING, false, ""},
      {RUNNING, RUNNING, false, ""},
      // Done and leaving its zone: nothing would configure it again for this request.
      {CONTEXT_SAVE, CONTEXT_SAVE, false, ""},
      {CONTEXT_SAVE, INACTIVE, false, ""},
      {RUNNING, MAPPED, false, ""},
      // A preempted task resumes where it stopped: the request is for its next activation.
      {QUEUED, QUEUED, true, ""},
      {CONTEXT_RESTORE, CONTEXT_RESTORE, true, ""},
      {CONTEXT_SAVE, PREEMPTED_INACTIVE, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.expected.empty() ? std::string("kept") : c.expected) + " from " + Task_state_string[c.before] +
                 " to " + Task_state_string[c.during_emulation] + (c.preempted ? ", preempted" : ""));
    FakeScheduler s;
    const int task = s.add_task("C", c.before);
    const int behind = s.add_task("F", MAPPED);
    if (c.preempted) s.preempted.insert(task);
    s.request(task, 5);
    s.request(behind, -1);
    s.on_emulate = [&s, task, &c] {
      s.task_states[task] = c.during_emulation;
      s.on_emulate = nullptr;
    };
    run_handler(s);
    std::vector<std::string> answers = s.calls_starting_with("notify");
    for (const auto& added : s.calls_starting_with("add_finished")) answers.push_back(added);
    if (c.expected.empty()) {
      EXPECT_TRUE(answers.empty());
      EXPECT_EQ(s.queued_task_names(), (std::vector<std::string>{"C", "F"}));
      EXPECT_EQ(s.calls_starting_with("active"), std::vector<std::string>{"active(C)"});
      EXPECT_EQ(s.calls_starting_with("emulate").size(), 1u);
    } else {
      EXPECT_EQ(answers, std::vector<std::string>{c.expected});
      EXPECT_EQ(s.queued_task_names(), std::vector<std::string>{});
      EXPECT_EQ(s.calls_starting_with("rerun"), std::vector<std::string>{"rerun(F,-1)"});
    }
  }
}

// A preempted task resumes through its own request; another task's request
// for it (for its next activation) keeps its place in the queue, whether the
// own request stands behind it or before it (visited and not placed yet).
// Without an own request the other one is served, as before. The owner of
// the next request is recorded, so it stays queued once it is visited. Each
// request is visited once in a walk, with one emulation per visit, and the
// requests between are served in the same walk.
TEST_F(HandlerTest, PreemptedTaskIsServedThroughItsOwnRequest) {
  struct Case {
    const char* what;
    Task_state state;
    std::vector<std::pair<std::string, int>> queue;  // task name, owner
    std::vector<std::string> served;                  // rerun or configure calls
    std::vector<std::string> queue_after;             // name(owner)
    std::vector<std::string> visits;                  // tasks in visiting order
    bool keeps_wake_ups;                              // the walk went on past the other request
  };
  // X (id 0) is preempted, P (id 1) requests it, Y (id 2) is MAPPED.
  const std::vector<Case> cases = {
      {"rerun, own request behind", PREEMPTED_MAPPED, {{"X", 1}, {"Y", -1}, {"X", 0}},
       {"rerun(X,0)", "rerun(Y,-1)"}, {"X(1)"}, {"X", "Y"}, true},
      {"rerun, own request right behind", PREEMPTED_MAPPED, {{"X", 1}, {"X", 0}}, {"rerun(X,0)"}, {"X(1)"}, {"X"},
       true},
      {"rerun, own request before", PREEMPTED_MAPPED, {{"X", 0}, {"Y", -1}, {"X", 1}},
       {"rerun(X,0)", "rerun(Y,-1)"}, {"X(1)"}, {"X", "Y", "X"}, false},
      {"rerun, no own request", PREEMPTED_MAPPED, {{"X", 1}, {"Y", -1}}, {"rerun(X,1)", "rerun(Y,-1)"}, {},
       {"X", "Y"}, false},
      {"configure, own request behind", PREEMPTED_INACTIVE, {{"X", 1}, {"Y", -1}, {"X", 0}},
       {"configure(RZ0,X,0,0)", "rerun(Y,-1)"}, {"X(1)"}, {"X", "Y"}, true},
      {"configure, own request before and not placed then", PREEMPTED_INACTIVE, {{"X", 0}, {"Y", -1}, {"X", 1}},
       {"rerun(Y,-1)", "configure(RZ0,X,0,0)"}, {"X(1)"}, {"X", "Y", "X"}, false},
      {"configure, no own request", PREEMPTED_INACTIVE, {{"X", 1}, {"Y", -1}},
       {"configure(RZ0,X,0,1)", "rerun(Y,-1)"}, {}, {"X", "Y"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.clear();
    script_stop_scan = false;
    FakeScheduler s;
    RZ* rz0 = s.add_zone("RZ0", Hardware, {make_implementation("X.hw", "nX", sc_time(1, SC_MS), 1.0)}, 100);
    const int x = s.add_task("X", c.state);
    const int p = s.add_task("P", RUNNING);
    s.add_task("Y", MAPPED);
    s.preempted.insert(x);
    s.finished_precedence[x].push_back(p);
    for (const auto& entry : c.queue) s.request(entry.first == "X" ? x : 2, entry.second);
    if (std::string(c.what).find("not placed then") != std::string::npos) {
      // Not placed at its first visit, placed from the next one on.
      s.on_emulate = [&s, rz0] {
        script["X"] = placed_on(rz0, 0);
        s.on_emulate = nullptr;
      };
    } else {
      script["X"] = placed_on(rz0, 0);
    }
    run_handler(s);
    std::vector<std::string> in_order;
    for (const auto& call : s.calls)
      if (call.rfind("rerun", 0) == 0 || call.rfind("configure", 0) == 0) in_order.push_back(call);
    EXPECT_EQ(in_order, c.served);
    std::vector<std::string> queue_after;
    for (const auto& r : s.queue) queue_after.push_back(r.getName() + "(" + std::to_string(r.get_request_owner()) + ")");
    EXPECT_EQ(queue_after, c.queue_after);
    std::vector<std::string> visits;
    for (const auto& call : s.calls_starting_with("active(")) visits.push_back(call.substr(7, call.size() - 8));
    EXPECT_EQ(visits, c.visits);
    EXPECT_EQ(s.calls_starting_with("emulate").size(), c.visits.size());
    const auto keep = std::find(s.calls.begin(), s.calls.end(), "keep_wake_ups");
    EXPECT_EQ(keep != s.calls.end(), c.keeps_wake_ups);
    // Asked before the served task's own emulation, which it covers too.
    if (keep != s.calls.end()) {
      EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), "keep_wake_ups"), 1);
      ASSERT_NE(keep + 1, s.calls.end());
      EXPECT_EQ(*(keep + 1), "emulate");
    }
  }
}

namespace {

std::string described(const SchedulerRequest& r) {
  return r.getName() + "(" + std::to_string(r.get_request_owner()) + ") " + r.get_deadline_time().to_string();
}

// The requests the mapping was called on, as described() shows them.
std::vector<std::string> seen_by_mapping;

MappingResult recording_mapping(Scheduler_interface& s) {
  seen_by_mapping.push_back(described(*s.Scheduler_current_task_waiting()));
  return scripted_mapping(s);
}

}  // namespace

// A preempted periodic task resumes the activation it stopped in. When the
// walk reaches it by another task's request, for its next activation, the
// mapping weighs the own request, which carries the earlier deadline of the
// activation it resumes. When the mapping finds nothing, the queue stays as
// it was.
TEST_F(HandlerTest, MappingOfAPreemptedTaskWeighsItsOwnRequest) {
  enum class Placed { always, from_second_mapping, never };
  struct Case {
    const char* what;
    std::vector<int> queue;  // owners of X's requests; 2 stands for Y's request
    Placed placed;
    bool stop_scan;
    std::vector<std::string> seen;  // by each mapping call
    std::vector<std::string> queue_after;
    std::vector<std::string> configured;
  };
  // X (id 0) is preempted in activation 0, due at 110 us; P (id 1) asks for
  // activation 1, due at 210 us. Y (id 2) is MAPPED.
  const std::string own = "X(0) 110 us";
  const std::string next = "X(1) 210 us";
  const std::string y_request = "Y(-1) 10 ms";
  const std::vector<Case> cases = {
      {"own request behind, placed", {1, 2, 0}, Placed::always, false, {own}, {next}, {"configure(RZ0,X,0,0)"}},
      {"own request before, placed at the second visit", {0, 2, 1}, Placed::from_second_mapping, false, {own, own},
       {next}, {"configure(RZ0,X,0,0)"}},
      {"own request behind, not placed, the walk stops", {1, 2, 0}, Placed::never, true, {own},
       {next, y_request, own}, {}},
      {"own request before, never placed", {0, 2, 1}, Placed::never, false, {own, own}, {own, next}, {}},
      {"no own request", {1, 2}, Placed::always, false, {next}, {}, {"configure(RZ0,X,0,1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.clear();
    script_stop_scan = c.stop_scan;
    seen_by_mapping.clear();
    FakeScheduler s;
    RZ* rz0 = s.add_zone("RZ0", Hardware, {make_implementation("X.hw", "nX", sc_time(1, SC_MS), 1.0)}, 100);
    const int x = s.add_task("X", PREEMPTED_INACTIVE);
    const int p = s.add_task("P", RUNNING);
    const int y = s.add_task("Y", MAPPED);
    s.tasks[x]->period = sc_time(100, SC_US);
    s.preempted.insert(x);
    s.finished_precedence[x].push_back(p);
    for (int owner : c.queue) {
      if (owner == y)
        s.request(y, -1);
      else
        s.request(x, owner, sc_time(owner == x ? 110 : 210, SC_US));
    }
    if (c.placed == Placed::always) script["X"] = placed_on(rz0, 0);
    if (c.placed == Placed::from_second_mapping) {
      s.on_emulate = [&s, rz0] {
        script["X"] = placed_on(rz0, 0);
        s.on_emulate = nullptr;
      };
    }
    run_in_thread([&s] { run_waiting_queue_handler(s, recording_mapping, false); });

    EXPECT_EQ(seen_by_mapping, c.seen);
    std::vector<std::string> queue_after;
    for (const auto& r : s.queue) queue_after.push_back(described(r));
    EXPECT_EQ(queue_after, c.queue_after);
    EXPECT_EQ(s.calls_starting_with("configure"), c.configured);
  }
}

TEST_F(HandlerTest, RequestAppendedWhileWaitingIsVisitedInTheSamePass) {
  FakeScheduler s;
  s.emulate_time = sc_time(1, SC_US);
  const int b = s.add_task("B", MAPPED);
  const int c = s.add_task("C", IDLE);
  s.request(b, -1);
  s.on_emulate = [&s, c] {
    if (s.queue.size() < 2) s.request(c, 3);
    s.on_emulate = nullptr;
  };
  run_handler(s);
  EXPECT_EQ(s.calls_starting_with("rerun"), std::vector<std::string>{"rerun(B,-1)"});
  EXPECT_EQ(s.calls_starting_with("notify"), std::vector<std::string>{"notify_ready(3,C)"});
  EXPECT_TRUE(s.queue.empty());
}

TEST_F(HandlerTest, OperatingPointIsSwitchedBeforeConfiguring) {
  struct Case {
    const char* what;
    std::string chosen;
    // Point of the table to apply: domain key, index in its list (-1: none).
    std::string table_key;
    int point_index;
    bool domain_missing;
    std::vector<std::string> updates;
  };
  const std::vector<Case> cases = {
      // A zone with its own point gets it even when it does not change.
      {"fabric, same point", "RZ0", "RZDefaultGroupName", 0, false, {"update_parameters(RZ0)"}},
      {"fabric, new point", "RZ0", "RZDefaultGroupName", 1, false, {"update_parameters(RZ0)"}},
      // A shared point moves the whole group, in zone order.
      {"processor group", "Core_0", "Core_0", 1, false,
       {"update_parameters(Core_1)", "update_parameters(Core_0)"}},
      {"processor, same point", "Core_0", "Core_0", 2, false, {}},
      {"zone outside the table", "Core_1", "Core_0", 1, false, {}},
      {"table entry without domain", "Core_0", "Core_0", 1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScheduler s;
    RZ* core1 = s.add_zone("Core_1", Software, {make_implementation("A.sw", "", sc_time(1, SC_MS), 0.0)});
    RZ* rz0 = s.add_zone("RZ0", Hardware, {make_implementation("A.hw", "nA", sc_time(1, SC_MS), 1.0)}, 100);
    RZ* core0 = s.add_zone("Core_0", Software, {make_implementation("A.sw", "", sc_time(1, SC_MS), 0.0)});
    core1->setGroupDomainName(core0->getGroupDomainName());
    core1->setConfigFctPoint(core0->getConfigFctPoint());
    Config_fct_point* point = s.properties[c.table_key]->domain->points->at(c.point_index);
    if (c.domain_missing) s.properties["Core_0"] = new RZ_config{nullptr, nullptr};
    std::map<std::string, RZ*> by_name = {{"RZ0", rz0}, {"Core_0", core0}, {"Core_1", core1}};
    RZ* chosen = by_name.at(c.chosen);
    const Config_fct_point before = *chosen->getConfigFctPoint();

    const int a = s.add_task("A", INACTIVE);
    s.request(a, -1);
    script["A"] = placed_on(chosen, 0, point);
    run_handler(s);

    std::vector<std::string> expected = {"mapping(A)"};
    expected.insert(expected.end(), c.updates.begin(), c.updates.end());
    expected.insert(expected.end(), {"erase(A)", "emulate", "configure(" + c.chosen + ",A,0,-1)"});
    std::vector<std::string> actions;
    for (const auto& call : s.calls) {
      if (call.rfind("mapping", 0) == 0 || call.rfind("update", 0) == 0 || call.rfind("erase", 0) == 0 ||
          call == "emulate" || call.rfind("configure", 0) == 0) {
        actions.push_back(call);
      }
    }
    EXPECT_EQ(actions, expected);
    const Config_fct_point expected_point = c.updates.empty() ? before : *point;
    EXPECT_EQ(chosen->getConfigFctPoint()->voltage, expected_point.voltage);
    EXPECT_EQ(chosen->getConfigFctPoint()->frequency, expected_point.frequency);
    if (c.chosen == "Core_0" && !c.updates.empty()) {
      EXPECT_EQ(core1->getConfigFctPoint()->frequency, point->frequency);
    }
    if (c.domain_missing) delete s.properties["Core_0"];
  }
}

namespace {

struct CapturedReport {
  std::string type;
  std::string message;
  std::string file;
  sc_severity severity;
};
std::vector<CapturedReport> reports;

void capture_report(const sc_report& report, const sc_actions&) {
  reports.push_back({report.get_msg_type(), report.get_msg(), report.get_file_name(), report.get_severity()});
}

}  // namespace

TEST_F(HandlerTest, ImpossibleTaskStatesAreFatalReports) {
  struct Case {
    Task_state state;
    std::string type;
    std::string message;
    // What the walk does once the report returns (only when its action does not abort).
    std::vector<std::string> queue_after;
    std::vector<std::string> recorded;
  };
  const std::vector<Case> cases = {
      {STATIC, "TLM-2.0", "Reconfiguration manager: Static state should not happen at this point!", {"A"}, {}},
      {static_cast<Task_state>(12), "TLM-2", "Manager cannot recognize task state", {"A"}, {}},
  };
  sc_report_handler::set_handler(capture_report);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    reports.clear();
    FakeScheduler s;
    s.add_task("A", c.state);
    s.request(0, -1);
    run_handler(s);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].severity, SC_FATAL);
    EXPECT_EQ(reports[0].type, c.type);
    EXPECT_EQ(reports[0].message, c.message);
    EXPECT_EQ(reports[0].file.rfind("src_gen/user_scheduling", 0), 0u) << reports[0].file;
    EXPECT_EQ(s.queued_task_names(), c.queue_after);
    EXPECT_EQ(s.calls_starting_with("add_finished"), c.recorded);
  }
  sc_report_handler::set_handler(sc_report_handler::default_handler);
}
