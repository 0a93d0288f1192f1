// Waiting queue of the manager: the cursor walk a policy performs and the log
// of the queue.

#include <gtest/gtest.h>

#include <stdexcept>

#include "manager_test_fakes.h"

using namespace manager_test;

namespace {

// Each value picks the manager call the loop below makes for a step. Push bypasses the scheduler
// services and goes straight to waiting_queue.
enum class Op { Push, Next, Erase, Reset, UpdateQueue, Current, Element };

// One row of the scripted walk: the operation to run, then the cursor, last-task flag and queue
// size the manager must report afterwards.
struct Step {
  Op op;
  int arg;                    // Push: task index; Element: position
  std::string expected_name;  // Next / Current / Element; empty when the step throws
  // The position push returns, which in these rows is the queue size before the push: 0, 1 and 2
  // for R1 to R3, and 2 again for R4 after R2 is erased.
  int expected_push_position; // Push only
  // -1 means the cursor is before the first request, as after a reset.
  int cursor_after;
  bool last_after;
  int size_after;
};

}  // namespace

TEST(ManagerQueue, CursorWalkFollowsTheQueue) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {}, {}, nullptr, &device, log.stream, nullptr, table);
  FakeTask r1("R1"), r2("R2"), r3("R3"), r4("R4");
  FakeTask* tasks[] = {&r1, &r2, &r3, &r4};

  // Initially empty: nothing waits and the walk is over at once.
  EXPECT_FALSE(manager.Scheduler_are_tasks_waiting());
  // An empty queue reports cursor -1 and counts as already at its last task.
  EXPECT_EQ(manager.Scheduler_position_of_current_element(), -1);
  EXPECT_TRUE(manager.Scheduler_last_task_waiting());

  // Rows run in order on one manager, so each row starts from the state the previous row left. For
  // example, erasing R2 at cursor 1 moves the cursor back to 0 (R1), so the next Next lands on R3
  // at 1. Pushing R4 while the cursor sits on the last request clears the last flag.
  const Step steps[] = {
      // Stepping past the end of an empty queue throws and leaves the cursor moved.
      {Op::Next, 0, "", 0, 0, true, 0},
      {Op::Reset, 0, "", 0, -1, true, 0},
      {Op::Push, 0, "", 0, -1, false, 1},
      // [R1]: the only request, then erased.
      {Op::Next, 0, "R1", 0, 0, true, 1},
      {Op::Erase, 0, "", 0, -1, true, 0},
      {Op::Push, 0, "", 0, -1, false, 1},
      {Op::Push, 1, "", 1, -1, false, 2},
      {Op::Push, 2, "", 2, -1, false, 3},
      // Erasing R2 under the cursor: the next step reaches R3.
      {Op::Next, 0, "R1", 0, 0, false, 3},
      {Op::Next, 0, "R2", 0, 1, false, 3},
      {Op::Erase, 0, "", 0, 0, false, 2},
      {Op::Current, 0, "R1", 0, 0, false, 2},
      {Op::Next, 0, "R3", 0, 1, true, 2},
      // A request appended while the cursor is on the last one is reached by the same walk.
      {Op::Push, 3, "", 2, 1, false, 3},
      {Op::UpdateQueue, 0, "", 0, 1, false, 3},
      {Op::Element, 2, "R4", 0, 1, false, 3},
      {Op::Next, 0, "R4", 0, 2, true, 3},
      {Op::Element, -1, "", 0, 2, true, 3},
      {Op::Element, 3, "", 0, 2, true, 3},
      {Op::Reset, 0, "", 0, -1, false, 3},
      {Op::Current, 0, "", 0, -1, false, 3},
      {Op::Element, 0, "R1", 0, -1, false, 3},
      {Op::Element, 1, "R3", 0, -1, false, 3},
  };

  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    switch (step.op) {
      case Op::Push:
        // The task index doubles as the request owner, which is why the final check expects owner
        // 3 for R4.
        EXPECT_EQ(manager.waiting_queue.push(SchedulerRequest(tasks[step.arg], step.arg)), step.expected_push_position);
        break;
      case Op::Next:
        // An empty expected name marks a step that must throw std::out_of_range. Positions -1 and
        // 3 on a three-request queue throw this way, and the cursor stays where it was.
        if (step.expected_name.empty())
          EXPECT_THROW(manager.Scheduler_next_task_waiting(), std::out_of_range);
        else
          EXPECT_EQ(manager.Scheduler_next_task_waiting().getName(), step.expected_name);
        break;
      case Op::Erase:
        manager.Scheduler_erase_current_task_waiting();
        break;
      case Op::Reset:
        manager.Scheduler_reset_current_position_in_waiting_queue();
        break;
      case Op::UpdateQueue:
        manager.Scheduler_update_queue();
        break;
      case Op::Current:
        if (step.expected_name.empty())
          EXPECT_THROW(manager.Scheduler_current_task_waiting(), std::out_of_range);
        else
          EXPECT_EQ(manager.Scheduler_current_task_waiting()->getName(), step.expected_name);
        break;
      case Op::Element:
        if (step.expected_name.empty())
          EXPECT_THROW(manager.Scheduler_get_element(step.arg), std::out_of_range);
        else
          EXPECT_EQ(manager.Scheduler_get_element(step.arg)->getName(), step.expected_name);
        break;
    }
    // These four checks run after every step, whether or not it threw. are_tasks_waiting must
    // agree with a non-zero size.
    EXPECT_EQ(manager.Scheduler_position_of_current_element(), step.cursor_after);
    EXPECT_EQ(manager.Scheduler_last_task_waiting(), step.last_after);
    EXPECT_EQ(manager.Scheduler_get_waiting_queue_size(), step.size_after);
    EXPECT_EQ(manager.Scheduler_are_tasks_waiting(), step.size_after > 0);
  }
  // The owner travels with the request.
  EXPECT_EQ(manager.Scheduler_get_element(2)->get_request_owner(), 3);
}

// With the cursor at -1 there is no current request, so erase removes nothing.
TEST(ManagerQueue, EraseWithTheCursorOffTheQueueChangesNothing) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {}, {}, nullptr, &device, log.stream, nullptr, table);
  FakeTask r1("R1");
  manager.waiting_queue.push(SchedulerRequest(&r1, 0));

  manager.Scheduler_erase_current_task_waiting();  // cursor -1
  EXPECT_EQ(manager.Scheduler_get_waiting_queue_size(), 1);
  EXPECT_EQ(manager.Scheduler_position_of_current_element(), -1);
}

TEST(ManagerQueue, LogListsEveryRequestOnOneLine) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  OpenManager manager("Reconfiguration_manager", {}, {}, nullptr, &device, log.stream, nullptr, table);
  FakeTask first("First"), second("Second");
  first.deadline_time = sc_core::sc_time(10, sc_core::SC_MS);
  second.deadline_time = sc_core::sc_time(2, sc_core::SC_SEC);
  // Owner -1 and the deadline appear in the log as "(-1, 10 ms)".
  manager.waiting_queue.push(SchedulerRequest(&first, -1));
  manager.waiting_queue.push(SchedulerRequest(&second, 4));

  manager.Scheduler_display_waiting_queue();
  // VERBOSE_MODE is false by default here, so the display writes nothing.
  EXPECT_EQ(log.content(), "") << "the queue log is optional";

  // VERBOSE_MODE is a process-wide static. It is put back to false at once so later tests start
  // quiet.
  Utils::VERBOSE_MODE = true;
  manager.Scheduler_display_waiting_queue();
  Utils::VERBOSE_MODE = false;
  // Two lines, each stamped with the simulation time: a header with the manager name and size,
  // then every request as "name (owner, deadline)" separated by " - ".
  EXPECT_EQ(log.content(),
            "0 s: Reconfiguration_manager: Tasks waiting in the queue to be executed (size: 2)\n"
            "0 s: Waiting queue size: 2 - First (-1, 10 ms) - Second (4, 2 s)\n");
}
