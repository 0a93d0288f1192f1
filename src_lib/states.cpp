/*
 * Maps a task state number to its display name, or its digits.
 */
#include "states.h"

#include "utils.h"

std::string task_state_name(int state) {
  if (state < 0 || state > CONTEXT_RESTORE) return Utils::itoa(state);
  return Task_state_string[state];
}
