// Application parameters: key names of the hierarchical semaphores and the
// semaphores built before the simulation starts.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "user_parameters.h"

using namespace sc_core;

// Returns the text before the first underscore, the whole name when there is none, and an empty
// string when the name starts with one. A slash is kept, so "QLM_mainS/App0_20" gives "QLM".
TEST(ExtractApplicationName, KeepsTheTextBeforeTheFirstUnderscore) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"App0_20", "App0"}, {"App0_10", "App0"}, {"App0_0", "App0"},         {"App0", "App0"},
      {"_20", ""},         {"", ""},            {"QLM_mainS/App0_20", "QLM"}, {"App1_2_3", "App1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractApplicationName(c.name), c.expected) << c.name;
  }
}

// The map iterates in key order, so the keys arrive sorted. Each semaphore must be non-null, hold
// value 0 and have no parent object, and all four must be distinct.
TEST(HierarchicalSemaphores, FourDistinctEmptySemaphoresExistBeforeTheRun) {
  // Nothing in this program has built the map: static initialisation did.
  EXPECT_EQ(sc_get_status(), SC_ELABORATION);
  std::vector<std::string> keys;
  std::set<sc_semaphore*> distinct;
  for (const auto& entry : hierarchical_sem_map) {
    keys.push_back(entry.first);
    ASSERT_NE(entry.second, nullptr) << entry.first;
    EXPECT_EQ(entry.second->get_value(), 0) << entry.first;
    distinct.insert(entry.second);
    // Outside every module's hierarchy.
    EXPECT_EQ(entry.second->get_parent_object(), nullptr) << entry.first;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"App0FOLLOW_TASKIN", "App0FOLLOW_TASKOUT", "App0MAIN_TASKIN",
                                            "App0MAIN_TASKOUT"}));
  EXPECT_EQ(distinct.size(), 4u);
}

TEST(HierarchicalSemaphores, KeyBuiltFromATopApplicationNameFindsItsSemaphore) {
  // Joining the prefix constants gives App0MAIN_TASKOUT, one of the four keys listed above.
  const std::string key = APP_PREFIX + std::string("0") + MAIN_TASK + HSEM_OUT;
  EXPECT_EQ(&get_hierarchical_semaphore(extractApplicationName("App0_20") + MAIN_TASK + HSEM_OUT),
            hierarchical_sem_map.at(key));
}

// A key absent from the map makes the lookup print an error naming the key and exit with status 3.
// No App1 key exists.
TEST(HierarchicalSemaphoresDeathTest, MissingKeyEndsTheRunWithStatus3) {
  const size_t entries = hierarchical_sem_map.size();
  EXPECT_EXIT(get_hierarchical_semaphore(extractApplicationName("App1_0") + MAIN_TASK + HSEM_IN),
              ::testing::ExitedWithCode(3), "ERROR: Hierarchical semaphore App1MAIN_TASKIN not found!");
  EXPECT_EQ(hierarchical_sem_map.size(), entries);
}

// global_operating_point starts at 2, which indexes 666 in the frequency steps and 1.0 in the
// voltage steps.
TEST(ApplicationParameters, InitialValues) {
  EXPECT_EQ(tasks_execution_time, 0);
  EXPECT_EQ(global_operating_point, 2);
  EXPECT_EQ(CPU_FREQUENCIES_STEPS[global_operating_point], 666u);
  EXPECT_EQ(CPU_VOLTAGES_STEPS[global_operating_point], 1.0);
  EXPECT_EQ(application_start_time, SC_ZERO_TIME);
}
