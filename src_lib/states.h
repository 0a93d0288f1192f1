#ifndef TARVEL_STATES_H
#define TARVEL_STATES_H

#include <string>

// The numeric values are fixed: states index arrays and travel as integers
// between the manager and the task modules. A fixed underlying type keeps any
// int received on the link a valid value of the enum.

enum RZState : int {
  Blank = 0,
  Reconfiguring = 1,
  Mapped = 2,
  Active = 3,
  Running = 4
};

enum Task_state : int {
  INACTIVE = 0,
  QUEUED = 1,
  CONFIG = 2,
  MAPPED = 3,
  RUNNING = 4,
  PREEMPTED_MAPPED = 5,
  PREEMPTED_INACTIVE = 6,
  WAITING = 7,
  IDLE = 8,
  STATIC = 9,
  CONTEXT_SAVE = 10,
  CONTEXT_RESTORE = 11
};

enum PEImplementation : int {
  Hardware = 0,
  Software = 1
};

// Display names, indexed by the enum value; each including unit has its own
// read-only copy.
static const std::string RZState_string[5] = {
  "Blank", "Reconfiguring", "Mapped", "Active", "Running"
};

static const std::string Task_state_string[12] = {
  "INACTIVE", "QUEUED", "CONFIG", "MAPPED", "RUNNING", "PREEMPTED_MAPPED",
  "PREEMPTED_INACTIVE", "WAITING", "IDLE", "STATIC", "CONTEXT_SAVE",
  "CONTEXT_RESTORE"
};

// The display name of a task state; a value outside the enum shows as its number.
std::string task_state_name(int state);

#endif
