/*
 * Lists fourteen scheduling policies, each as a name with its waiting-queue handler, so a test can
 * run the same design under every one.
 */
#ifndef TARVEL_TEST_EVERY_POLICY_H
#define TARVEL_TEST_EVERY_POLICY_H

// The table of every scheduling policy, for tests that run a design under each.

#include <ostream>

#include "user_scheduling.h"

namespace e2e {

struct Policy {
  const char* name;
  Scheduling_function handler;
};

const Policy POLICIES[] = {
    {"Static", waiting_queue_handler_Static},     {"Smart_Static", waiting_queue_handler_Smart_Static},
    {"EA1_all", waiting_queue_handler_EA1_all},   {"EA1_free", waiting_queue_handler_EA1_free},
    {"EA2_c", waiting_queue_handler_EA2_c},       {"EA2_cn", waiting_queue_handler_EA2_cn},
    {"EA2_cr", waiting_queue_handler_EA2_cr},     {"EA2_crn", waiting_queue_handler_EA2_crn},
    {"EA3", waiting_queue_handler_EA3},           {"TA1", waiting_queue_handler_TA1},
    {"EA3c", waiting_queue_handler_EA3c},         {"EA3dead", waiting_queue_handler_EA3dead},
    {"EA3dead3", waiting_queue_handler_EA3dead3}, {"EA3dead2", waiting_queue_handler_EA3dead2},
};

// gtest finds this by argument-dependent lookup in e2e, so test output shows the policy's name
// rather than the struct's bytes.
inline void PrintTo(const Policy& policy, std::ostream* out) { *out << policy.name; }

}  // namespace e2e

#endif
