/*
 * Checks RZStats two ways: each case of the first test builds stats, captures both output streams
 * while printRZStats runs, and compares stdout to the exact report text and stderr to nothing. The
 * second test reads the state times and the task map back.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "rz_stats.h"
#include "../resdesc/stream_capture.h"

TEST(ZoneReport, PrintsTheExactReport) {
  struct Case {
    std::string name;
    bool isRZ;
    std::array<double, 5> states;
    std::map<std::string, double> tasks;
    std::string expected;
  };
  // The expected lines show how the report is built. Tasks come out in std::map key order, so
  // "Binarize" and "QLM_dilate" come before "_x", which comes before "binarize". Values use
  // default six-digit formatting, so 33.333333 prints as 33.3333 and 1e-7 as 1e-07. A false isRZ
  // prints "Processor". An empty name leaves two spaces after "RZ".
  const std::vector<Case> cases = {
      {"RZ_dilate", true, {50, 10, 15, 5, 20},
       {{"erode_1", 7.5}, {"QLM_dilate", 12.5}, {"Binarize", 33.333333}, {"_x", 0}, {"binarize", 100}},
       "RZ RZ_dilate has the following results:\n"
       "Time blank:\t\t50 %\n"
       "Time reconfiguring:\t10 %\n"
       "Time mapped:\t\t15 %\n"
       "Time active:\t\t5 %\n"
       "Time running:\t\t20 %\n"
       "\tTask Binarize: 33.3333 %\n"
       "\tTask QLM_dilate: 12.5 %\n"
       "\tTask _x: 0 %\n"
       "\tTask binarize: 100 %\n"
       "\tTask erode_1: 7.5 %\n"
       "\n"},
      {"ARM0", false, {0, 0, 0.125, 1e-7, 99.875}, {},
       "Processor ARM0 has the following results:\n"
       "Time blank:\t\t0 %\n"
       "Time reconfiguring:\t0 %\n"
       "Time mapped:\t\t0.125 %\n"
       "Time active:\t\t1e-07 %\n"
       "Time running:\t\t99.875 %\n"
       "\n"},
      {"", true, {100, 0, 0, 0, 0}, {{"t", 100}},
       "RZ  has the following results:\n"
       "Time blank:\t\t100 %\n"
       "Time reconfiguring:\t0 %\n"
       "Time mapped:\t\t0 %\n"
       "Time active:\t\t0 %\n"
       "Time running:\t\t0 %\n"
       "\tTask t: 100 %\n"
       "\n"},
  };
  for (const Case& c : cases) {
    RZStats stats(c.name, c.isRZ, c.states, c.tasks);
    StreamCapture capture;
    stats.printRZStats();
    EXPECT_EQ(capture.stdoutText(), c.expected);
    EXPECT_EQ(capture.stderrText(), "");
  }
}

TEST(ZoneReport, Queries) {
  RZStats stats("RZ_0", true, {1, 2, 3, 4, 5}, {{"b", 40}, {"a", 60}});
  const RZState states[] = {Blank, Reconfiguring, Mapped, Active, Running};
  // State i is given time i + 1, and the failure message names it through RZState_string.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stats.getRZStateTime(states[i]), i + 1.0) << RZState_string[i];
  // Values just past either end of the five states must throw, not read outside the table.
  EXPECT_THROW(stats.getRZStateTime(static_cast<RZState>(5)), std::out_of_range);
  EXPECT_THROW(stats.getRZStateTime(static_cast<RZState>(-1)), std::out_of_range);

  std::map<std::string, double> tasks = stats.getTaskExecutionTimesMap();
  EXPECT_EQ(tasks, (std::map<std::string, double>{{"a", 60}, {"b", 40}}));
  // Changing the returned map must leave the stats' own map at two tasks.
  tasks["c"] = 1;
  EXPECT_EQ(stats.getTaskExecutionTimesMap().size(), 2u);
}
