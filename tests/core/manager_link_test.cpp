// The manager link: uplink replies and effects, the rule that queues a
// requested task, static tasks, downlink routing and the name lookups.

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include <systemc>

#include "fake_module.h"
#include "unlinked_log.h"

using namespace sc_core;
using fake::Bench;
using fake::FakeModule;
using fake::ready_word;

namespace {

// Zone RZ0 hosts every non-static task; the modules are app__t0..app__t<n-1>.
void add_tasks(Bench& bench, int n) {
  std::vector<TaskImplementation> implementations;
  for (int t = 0; t < n; t++) {
    std::string short_name = "t" + std::to_string(t);
    implementations.push_back(TaskImplementation("app__" + short_name + ".hw", 1000, 0, 0));
    bench.add_module(short_name).add_implementation("hw", Hardware, "n" + std::to_string(t));
  }
  bench.add_zone("RZ0", Hardware, implementations);
}

std::vector<int> queued_owners(Reconfiguration_manager& manager) {
  std::vector<int> owners;
  for (int i = 0; i < manager.Scheduler_get_waiting_queue_size(); i++)
    owners.push_back(manager.Scheduler_get_element(i)->get_request_owner());
  return owners;
}

}  // namespace

// Drives task 0's uplink with each request kind in turn, from one simulation thread, and checks
// the reply, the status, t0's state, the growth of the waiting queue and whether a policy pass
// ran. The rows run in order and their effects pile up on one bench.
TEST(ManagerLink, ModuleUplinkRepliesAndEffects) {
  Bench bench;
  add_tasks(bench, 2);
  // Task 1's only predecessor is task 0, so the single kind-2 request from task 0 in the rows is
  // enough to queue task 1.
  bench.module(1).preceding = {0};
  bench.build();
  fake::Manager& manager = *bench.manager;
  FakeModule& t0 = bench.module(0);

  // One uplink and what it must cause: kind is the request kind, argument the value sent with it
  // and reply the word the uplink returns.
  struct Row {
    int kind;
    int argument;
    int reply;
    int state_of_t0;      // -1: not checked
    int queued;           // requests added to the waiting queue
    bool scheduler_runs;  // a scheduling pass follows
  };
  // The rows depend on each other: the preemption row leaves t0 preempted and queued, the next row
  // moves it to MAPPED, and by the end two requests sit in the queue, both owned by task 0.
  const std::vector<Row> rows = {
      {0, 0, 3, PREEMPTED_MAPPED, 1, true},  // preemption point: queued with itself as owner
      {1, 0, 0, MAPPED, 0, true},            // end of computation
      {2, -1, 1, -1, 0, false},              // next is the sink: nothing to configure
      {2, 1, 2, -1, 1, true},                // next is task 1, whose only predecessor is 0
      {3, IDLE, IDLE, IDLE, 0, false},       // algorithm state
      {3, RUNNING, RUNNING, RUNNING, 0, false},
      {4, 0, 0, -1, 0, false},               // no operating point to send: nothing
  };

  fake::run([&] {
    // Task 0 is made the task RZ0 currently holds before any uplink, so the preemption and end
    // rows act on a hosted task.
    manager.Scheduler_set_current_task(bench.zone(0), 0);
    for (const Row& row : rows) {
      SCOPED_TRACE("kind " + std::to_string(row.kind) + " argument " + std::to_string(row.argument));
      // The pass count and the queue size are read before each uplink, so each row checks only the
      // change it caused.
      int passes = fake::policy_passes;
      int queued = manager.Scheduler_get_waiting_queue_size();
      tlm::tlm_response_status status;
      EXPECT_EQ(t0.uplink(row.kind, row.argument, &status), row.reply);
      EXPECT_EQ(status, tlm::TLM_OK_RESPONSE);
      // Advancing 1 ns lets any effect that follows the uplink's return, such as a scheduling
      // pass, happen before it is checked.
      wait(1, SC_NS);
      if (row.state_of_t0 >= 0) EXPECT_EQ(manager.Scheduler_get_task_state(0), row.state_of_t0);
      EXPECT_EQ(manager.Scheduler_get_waiting_queue_size() - queued, row.queued);
      EXPECT_EQ(fake::policy_passes > passes, row.scheduler_runs);
    }
  });

  // The preemption queued task 0 with itself as owner. The kind-2 row then queued task 1 with task
  // 0, its sender, as owner.
  EXPECT_EQ(queued_owners(manager), (std::vector<int>{0, 0}));
  EXPECT_EQ(manager.Scheduler_get_element(0)->getName(), "app__t0");
  EXPECT_EQ(manager.Scheduler_get_element(1)->getName(), "app__t1");
  // The preempted flag stays set even after the end-of-computation row moved t0 back to MAPPED.
  EXPECT_TRUE(manager.Scheduler_is_task_preempted(0));
  // No row sends anything down to t0.
  EXPECT_TRUE(t0.received.empty());
}

// A module's uplink costs exactly one delta cycle and no time. The testbench's request for the
// first task returns within the same delta.
TEST(ManagerLink, ModuleUplinkTakesOneDeltaTestbenchUplinkNone) {
  Bench bench;
  add_tasks(bench, 1);
  // -1 in the predecessor list stands for the source testbench, so the testbench's request alone
  // queues task 0.
  bench.module(0).preceding = {-1};  // the source testbench
  bench.build();
  sc_dt::uint64 module_deltas = 0, testbench_deltas = 0;
  sc_time module_time, testbench_time;

  fake::run([&] {
    sc_dt::uint64 before = sc_delta_count();
    // Measured at time zero, before any wait. Argument -1 points at the sink, so this call queues
    // nothing.
    bench.module(0).uplink(2, -1);
    module_deltas = sc_delta_count() - before;
    module_time = sc_time_stamp();

    // Moving to 1 ns gives the testbench call its own time stamp, distinct from the module's.
    wait(1, SC_NS);
    before = sc_delta_count();
    EXPECT_EQ(bench.testbench->request_first_task(0), tlm::TLM_OK_RESPONSE);
    testbench_deltas = sc_delta_count() - before;
    testbench_time = sc_time_stamp();
  });

  EXPECT_EQ(module_deltas, 1u);
  EXPECT_EQ(module_time, SC_ZERO_TIME);
  EXPECT_EQ(testbench_deltas, 0u);
  EXPECT_EQ(testbench_time, sc_time(1, SC_NS));
  // Only the testbench's request queued anything, because the module's request pointed at the
  // sink.
  EXPECT_EQ(bench.manager->Scheduler_get_waiting_queue_size(), 1);
}

// The rule that decides when a requested task enters the waiting queue.
struct RuleCase {
  const char* name;
  // Written to the static ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST before the bench is built.
  bool all_dependencies;
  std::vector<int> preceding;
  // transients and processed set task 2's nb_transient_channels and nb_processed_transactions.
  // With a transient input and no processed transaction, one predecessor's request is enough to
  // queue the task. After one processed transaction it is not.
  int transients;
  int processed;
  std::vector<int> senders;           // tasks that ask for task 2, in order
  std::vector<int> queued;            // owners of the requests queued, in order
  std::vector<int> recorded_owners;   // task 2's request-owner list afterwards
};

// Lets gtest print a case by its name instead of dumping the struct's bytes when a check fails.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class QueueingRule : public testing::TestWithParam<RuleCase> {};

// Each case sends kind-2 requests naming task 2 from the listed senders. It then compares the
// queue's owners and the owner list the manager kept for task 2.
TEST_P(QueueingRule, QueuesOnceThePredecessorsHaveAsked) {
  const RuleCase& c = GetParam();
  // The flag is static, so each case sets it before its bench is built rather than inheriting the
  // previous case's value.
  Reconfiguration_manager_base::ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST = c.all_dependencies;
  Bench bench;
  add_tasks(bench, 3);
  bench.module(2).preceding = c.preceding;
  bench.module(2).nb_transient_channels = c.transients;
  bench.module(2).nb_processed_transactions = c.processed;
  bench.build();

  fake::run([&] {
    // Every request is answered with 2, whether or not it queued the task.
    for (int sender : c.senders) EXPECT_EQ(bench.module(sender).uplink(2, 2), 2);
  });

  EXPECT_EQ(queued_owners(*bench.manager), c.queued);
  // at(2) throws, and so fails the case, if the manager holds no entry for task 2. In the case
  // without the rule the entry exists but is empty.
  EXPECT_EQ(bench.manager->request_owner_lists.at(2), c.recorded_owners);
  // Task 2's request time is read once per request, queued or not.
  EXPECT_EQ(bench.module(2).request_time_calls, static_cast<int>(c.senders.size()));
}

// TwoPredecessors: task 0's request alone waits. Task 1's request completes the set, so one
// request is queued with owner 1, and the list reads {0, 1}. RepeatedSender: with one predecessor,
// each of task 0's requests queues, yet 0 is recorded once. Without the rule, every request queues
// and nothing is recorded.
INSTANTIATE_TEST_SUITE_P(
    ManagerLink, QueueingRule,
    testing::Values(
        RuleCase{"TwoPredecessors", true, {0, 1}, 0, 0, {0, 1}, {1}, {0, 1}},
        RuleCase{"TransientInputBeforeFirstActivation", true, {0, 1}, 1, 0, {0}, {0}, {0}},
        RuleCase{"TransientInputAfterFirstActivation", true, {0, 1}, 1, 1, {0}, {}, {0}},
        RuleCase{"RepeatedSenderWhileCountHolds", true, {0}, 0, 0, {0, 0}, {0, 0}, {0}},
        RuleCase{"EveryRequestQueuesWithoutTheRule", false, {0, 1}, 0, 0, {0, 1}, {0, 1}, {}}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// A static task is never queued. A request for it is answered with a ready message before the
// sender's call returns, to a module and to the testbench alike.
TEST(ManagerLink, StaticTaskIsAnsweredInsideTheSendersCall) {
  Bench bench;
  add_tasks(bench, 1);
  FakeModule& fixed = bench.add_module("t1");
  fixed.static_task = true;
  // Two software implementations. The check at the end shows the first is the one chosen both
  // times.
  fixed.add_implementation("first", Software, "");
  fixed.add_implementation("second", Software, "");
  bench.build();
  int reply = 0;
  int passes_after_testbench = 0;

  fake::run([&] {
    reply = bench.module(0).uplink(2, 1);
    wait(1, SC_NS);
    int passes = fake::policy_passes;
    // The testbench then asks for the static task directly, and the policy passes are counted
    // around that call.
    bench.testbench->request_first_task(1);
    wait(1, SC_NS);
    passes_after_testbench = fake::policy_passes - passes;
  });

  EXPECT_EQ(reply, 2);
  ASSERT_EQ(bench.module(0).received.size(), 1u);
  // ready_word(1) is the word the fake builds for a ready message about task 1.
  EXPECT_EQ(bench.module(0).received[0].word, ready_word(1));
  EXPECT_TRUE(bench.module(0).received[0].during_own_uplink);
  ASSERT_EQ(bench.testbench->received.size(), 1u);
  EXPECT_EQ(bench.testbench->received[0].word, ready_word(1));
  EXPECT_TRUE(bench.testbench->received[0].during_own_uplink);
  // One scheduling pass follows the testbench's request even though nothing enters the queue.
  EXPECT_EQ(passes_after_testbench, 1);
  // Each of the two requests set the implementation again, both times to "first".
  EXPECT_EQ(fixed.implementations_set, (std::vector<std::string>{"first", "first"}));
  // The static task never enters the waiting queue.
  EXPECT_EQ(bench.manager->Scheduler_get_waiting_queue_size(), 0);
}

// A ready notice for task 5 goes to whoever owns the request: the testbench, task 5 itself or
// another task.
TEST(ManagerLink, ReadyMessagesGoToTheRequestOwner) {
  Bench bench;
  add_tasks(bench, 6);
  bench.build();
  struct Route {
    int owner;
    int task;
    fake::LinkReceiver* receiver;
    int word;
  };
  // The testbench and another owning task get the same word. The task itself gets 0.
  const std::vector<Route> routes = {
      {-1, 5, bench.testbench.get(), 327681},  // ~0: the testbench of application 0
      {5, 5, &bench.module(5), 0},             // the task itself: resume
      {2, 5, &bench.module(2), 327681},        // another task: task 5 is ready for its data
  };

  fake::run([&] {
    for (const Route& r : routes) bench.manager->Scheduler_notify_request_owner_module_ready(r.owner, r.task);
  });

  // The first message's payload, which every later message is compared against.
  tlm::tlm_generic_payload* first_payload = routes[0].receiver->received.at(0).payload;
  for (const Route& r : routes) {
    SCOPED_TRACE("owner " + std::to_string(r.owner));
    // ASSERT stops this route's checks if the receiver got no message or more than one.
    ASSERT_EQ(r.receiver->received.size(), 1u);
    const fake::LinkMessage& m = r.receiver->received[0];
    EXPECT_EQ(m.address, 0u);
    EXPECT_EQ(m.word, r.word);
    EXPECT_EQ(m.command, tlm::TLM_WRITE_COMMAND);
    EXPECT_EQ(m.length, 4u);
    EXPECT_EQ(m.streaming_width, 4u);
    EXPECT_FALSE(m.byte_enables);
    EXPECT_FALSE(m.dmi_allowed);
    // Each message gives its payload back to the pool before the next one is sent.
    EXPECT_EQ(m.payload, first_payload);
  }
  // Tasks named in no route receive nothing.
  for (int t : {0, 1, 3, 4}) EXPECT_TRUE(bench.module(t).received.empty());
}

// Operating-point updates go, over address 1, to the task a zone currently hosts, and only when
// the zone has properties with a domain. Each other case below sends nothing.
TEST(ManagerLink, OperatingPointGoesToTheZonesTask) {
  Bench bench;
  add_tasks(bench, 2);
  // Two software zones for task 1. The first is left out of the operating-point table, and the
  // second gets an entry whose members are both null.
  bench.add_zone("CoreWithoutEntry", Software, {TaskImplementation("app__t1.sw", 10, 10, 0)});
  bench.add_zone("CoreWithoutDomain", Software, {TaskImplementation("app__t1.sw", 10, 10, 0)});
  // The table is filled first, so the no-domain entry set next replaces any entry the init wrote
  // under that name.
  RZ_config::initRZConfigTable(bench.operating_points);
  // no_domain lives on this function's stack, and the table keeps only its address. It is read
  // only within the run below.
  RZ_config no_domain{nullptr, nullptr};
  bench.operating_points["CoreWithoutDomain"] = &no_domain;
  bench.build();
  fake::Manager& manager = *bench.manager;
  RZ* zone = bench.zone(0);
  RZ* core = bench.zone(1);
  RZ* core_without_domain = bench.zone(2);

  // stderr is captured because the first uplink, made before task 0 is hosted anywhere, prints the
  // single error line checked after the run.
  testing::internal::CaptureStderr();
  fake::run([&] {
    bench.module(0).uplink(4, 0);  // hosted nowhere: nothing to send
    manager.Scheduler_send_update_parameters_to_module(zone);  // empty zone: nothing
    manager.Scheduler_set_current_task(core, 1);
    manager.Scheduler_send_update_parameters_to_module(core);  // no properties: nothing
    manager.Scheduler_set_current_task(core_without_domain, 1);
    manager.Scheduler_send_update_parameters_to_module(core_without_domain);  // no domain: nothing
    // Once task 0 is hosted by RZ0, both the manager's own send and t0's uplink reach it.
    manager.Scheduler_set_current_task(zone, 0);
    manager.Scheduler_send_update_parameters_to_module(zone);
    bench.module(0).uplink(4, 0);
  });

  EXPECT_EQ(testing::internal::GetCapturedStderr(), "0 s: Cannot retrieve RZ ID... (task app__t0 : 0)\n");
  // Each message must carry this same properties pointer.
  RZ_config* properties = manager.Scheduler_get_rz_properties(zone);
  ASSERT_NE(properties, nullptr);
  const std::vector<fake::LinkMessage>& received = bench.module(0).received;
  ASSERT_EQ(received.size(), 2u);
  for (const fake::LinkMessage& m : received) {
    EXPECT_EQ(m.address, 1u);
    EXPECT_EQ(m.zone, zone);
    EXPECT_EQ(m.properties, properties);
  }
  // The first message comes from the manager's own call, and the second arrives inside t0's
  // uplink.
  EXPECT_FALSE(received[0].during_own_uplink);
  EXPECT_TRUE(received[1].during_own_uplink);
  EXPECT_TRUE(bench.module(1).received.empty());
}

// A testbench command naming t1 reaches app__t1 and no other module.
TEST(ManagerLink, TestbenchCommandReachesTheNamedTask) {
  Bench bench;
  add_tasks(bench, 2);
  bench.build();
  tlm::tlm_response_status status = tlm::TLM_INCOMPLETE_RESPONSE;

  fake::run([&] { status = bench.testbench->send_command(AlgorithmModeCommand("t1", "fast", SC_ZERO_TIME)); });

  EXPECT_EQ(status, tlm::TLM_OK_RESPONSE);
  EXPECT_EQ(bench.module(1).modes, (std::vector<std::string>{"fast"}));
  EXPECT_TRUE(bench.module(0).modes.empty());
}

TEST(ManagerLink, NameLookups) {
  Bench bench;
  add_tasks(bench, 1);
  for (const char* short_name : {"a", "b"}) {
    // Both extra modules are named "twin". As static tasks they fit no zone.
    FakeModule& twin = bench.add_module(short_name);
    twin.name_override = "twin";
    twin.static_task = true;  // hosted by no zone
    twin.add_implementation("sw", Software, "");
  }
  bench.build();
  // A zone built outside the bench, which the manager does not know.
  RZ foreign("Foreign", {}, Hardware);

  // With two modules named "twin", the lookup returns 1, the first of the two added, not 2.
  EXPECT_EQ(bench.manager->get_module_ID("twin"), 1);
  EXPECT_EQ(bench.manager->get_module_ID("app__t0"), 0);
  EXPECT_EQ(bench.manager->getRZID(bench.zone(0)), 0);
  // The second line names what was looked up, quoted so that blanks show.
  EXPECT_EXIT(bench.manager->get_module_ID("no body "), testing::ExitedWithCode(3),
              "ERROR: Manager unable to retrieve module ID from module name! Exiting\\.\\.\\.\n"
              "ERROR: Module name looked up: \"no body \"\n$");
  // An unknown zone pointer also exits with code 3.
  EXPECT_EXIT(bench.manager->getRZID(&foreign), testing::ExitedWithCode(3),
              "ERROR: Could not retrieve RZ ID from pointer!");
}

// Uplink address 5 from a module and address 2 from the testbench are not recognised. Both end in
// a fatal SystemC report that aborts the process.
TEST(ManagerLink, UnknownRequestKindsAreFatal) {
  Bench bench;
  add_tasks(bench, 1);
  bench.build();
  // The kernel's report handler writes to standard output: send it where the death test looks.
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        fake::run([&] { bench.module(0).uplink(5, 0); });
      },
      testing::KilledBySignal(SIGABRT),
      "Manager does not recognize the address coming from module 0\n(.|\n)*"
      "Fatal: TLM-2: Manager does not recognize the address during uplink communication\n");
  // The testbench link rejects address 2, which the module link accepts for requests.
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        fake::run([&] {
          // The data pointer is valid, so only the address is at fault.
          int data = 0;
          bench.testbench->send(2, reinterpret_cast<unsigned char*>(&data));
        });
      },
      testing::KilledBySignal(SIGABRT),
      "Fatal: TLM-2: Manager does not recognize the address during uplink communication with TB");
}

// When the receiver answers a ready message with an error status, the manager raises an sc_report
// out of the notifying call, and the thread stops there.
TEST(ManagerLink, FailedDownlinkEndsTheRun) {
  Bench bench;
  add_tasks(bench, 2);
  bench.build();
  // Task 1 answers every downlink with an error, and the notification below goes to owner 1.
  bench.module(1).answer = tlm::TLM_GENERIC_ERROR_RESPONSE;
  bool went_on = false;

  EXPECT_THROW(fake::run([&] {
                 bench.manager->Scheduler_notify_request_owner_module_ready(1, 0);
                 went_on = true;
               }),
               sc_core::sc_report);
  // The thread never got past the notification.
  EXPECT_FALSE(went_on);
}

// A request whose data pointer is null gets an error status from both links. It still costs the
// module one delta and queues nothing.
TEST(ManagerLink, RequestWithoutArgumentGetsAnErrorStatus) {
  Bench bench;
  add_tasks(bench, 2);
  bench.module(1).preceding = {-1};
  bench.build();
  tlm::tlm_response_status module_status = tlm::TLM_OK_RESPONSE, testbench_status = tlm::TLM_OK_RESPONSE;
  sc_dt::uint64 module_deltas = 0;

  fake::run([&] {
    // The payload is built by hand so that its data pointer can be null.
    tlm::tlm_generic_payload payload;
    payload.set_address(2);
    payload.set_data_ptr(nullptr);
    sc_time delay = SC_ZERO_TIME;
    sc_dt::uint64 before = sc_delta_count();
    bench.module(0).Module_MI_socket->b_transport(payload, delay);
    module_deltas = sc_delta_count() - before;
    module_status = payload.get_response_status();
    testbench_status = bench.testbench->send(0, nullptr);
  });

  EXPECT_EQ(module_status, tlm::TLM_GENERIC_ERROR_RESPONSE);
  EXPECT_EQ(module_deltas, 1u);
  EXPECT_EQ(testbench_status, tlm::TLM_GENERIC_ERROR_RESPONSE);
  EXPECT_EQ(bench.manager->Scheduler_get_waiting_queue_size(), 0);
}

// With the optional log on, the link writes one line per event it handles.
TEST(ManagerLink, VerboseLogLines) {
  // VERBOSE_MODE is a global flag. It is set before the bench exists and cleared once the bench's
  // scope has closed.
  Utils::VERBOSE_MODE = true;
  ScratchFile log_file("manager_link_verbose_");
  {
    // The bench writes its log to the scratch file.
    Bench bench(log_file.path());
    // The path is removed right after the bench is created. read() below still returns what was
    // written.
    log_file.unlink();
    add_tasks(bench, 2);
    bench.module(1).preceding = {0};
    FakeModule& fixed = bench.add_module("t2");
    fixed.static_task = true;
    fixed.add_implementation("sw", Software, "");
    bench.build();

    fake::run([&] {
      bench.manager->Scheduler_set_current_task(bench.zone(0), 0);
      FakeModule& t0 = bench.module(0);
      // Arguments -1, 1 and 2 point at the sink, a queued task and the static task t2. Each
      // produces one expected line.
      t0.uplink(2, -1);
      t0.uplink(2, 1);
      t0.uplink(2, 2);
      t0.uplink(3, RUNNING);
      t0.uplink(3, 42);  // not a state: logged as a number
      // Waiting 100 us gives the preemption lines a later time stamp than the state lines.
      wait(100, SC_US);
      t0.uplink(0, 0);
      bench.testbench->send_command(AlgorithmModeCommand("t1", "fast", SC_ZERO_TIME));
    });
  }
  Utils::VERBOSE_MODE = false;

  const std::string log = log_file.read();
  // Lines written without a comma between them form one string, so those lines must appear back to
  // back.
  const std::vector<std::string> lines = {
      "0 s: Reconfiguration_manager Last module reached\n",
      "0 s: Reconfiguration_manager: pushing element 1 (app__t1) into queue. Deadline 1 ms\n",
      "0 s: Reconfiguration_manager: task 2 (app__t2) is static\n",
      "0 s: Reconfiguration_manager: New algorithm state received for task 0 (app__t0)\n"
      "0 s: Reconfiguration_manager: New state RUNNING\n",
      "0 s: Reconfiguration_manager: New state 42\n",
      "100 us: Reconfiguration_manager preemption point reached for task 0 (app__t0)\n"
      "100 us: Reconfiguration_manager New deadline: 1 ms\n",
      "100 us: Reconfiguration_manager: New command received: fast for module app__t1 (1) from testbench 0\n",
  };
  // Each expected line is searched for anywhere in the log, so other lines and their order do not
  // matter.
  for (const std::string& line : lines) EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A periodic task's queued and re-queued requests show the deadline of their
// own activation. Its module's deadline counts only the activations ended, so
// it is a period early while an earlier one is open; it stays at 1300 us here.
TEST(ManagerLink, PeriodicTaskLinesShowTheDeadlineOfTheirActivation) {
  Utils::VERBOSE_MODE = true;
  ScratchFile log_file("manager_link_periodic_");
  {
    Bench bench(log_file.path());
    log_file.unlink();
    add_tasks(bench, 2);
    FakeModule& t1 = bench.module(1);
    t1.preceding = {0};
    t1.offset = sc_time(300, SC_US);  // activation k due 1300 us + k ms
    t1.deadline_time = sc_time(1300, SC_US);
    bench.build();

    fake::run([&] {
      // Task 1 is hosted by RZ0 before its own preemption and end uplinks.
      bench.manager->Scheduler_set_current_task(bench.zone(0), 1);
      FakeModule& t0 = bench.module(0);
      t0.uplink(2, 1);  // opens activation 0
      wait(100, SC_US);
      t0.uplink(2, 1);  // opens activation 1 while 0 is open
      wait(100, SC_US);
      t1.uplink(0, 0);  // preempted in activation 0
      wait(100, SC_US);
      t1.uplink(1, 0);  // activation 0 ends
      wait(100, SC_US);
      t1.uplink(0, 0);  // preempted in activation 1
    });
  }
  Utils::VERBOSE_MODE = false;

  const std::string log = log_file.read();
  // At 200 us the module still reports 1300 us for re-queued activation 0. At 400 us the manager
  // prints 2300 us for activation 1, so each line shows its own activation's deadline.
  const std::vector<std::string> lines = {
      "0 s: Reconfiguration_manager: pushing element 1 (app__t1) into queue. Deadline 1300 us\n",
      "100 us: Reconfiguration_manager: pushing element 1 (app__t1) into queue. Deadline 2300 us\n",
      "200 us: Reconfiguration_manager New deadline: 1300 us\n"
      "200 us: Reconfiguration_manager: pushing element 1 (app__t1) into queue. Deadline 1300 us\n",
      "400 us: Reconfiguration_manager New deadline: 2300 us\n"
      "400 us: Reconfiguration_manager: pushing element 1 (app__t1) into queue. Deadline 2300 us\n",
  };
  // On a miss, the whole log is printed after the missing line.
  for (const std::string& line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << log;
}
