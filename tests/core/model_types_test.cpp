// Task implementations, resources and the device record.
#include <gtest/gtest.h>

#include <string>

#include <systemc>

#include "fpga.h"
#include "resources.h"
#include "task.h"
#include "task_implementation.h"

using sc_core::sc_time;
using sc_core::SC_NS;
using sc_core::SC_US;
using sc_core::SC_ZERO_TIME;

// The name is split at the last dot. A name without a dot gives the whole name to both parts, and
// an empty part on either side is kept as an empty string.
TEST(TaskImplementation, SplitsTheFullNameAtTheLastDot) {
  const struct { const char* full; const char* task; const char* impl; } cases[] = {
      {"filter.hw", "filter", "hw"},
      {"fir.hw.fast", "fir.hw", "fast"},
      {"abc", "abc", "abc"},
      {"abc.", "abc", ""},
      {".abc", "", "abc"},
      {".", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    TaskImplementation ti(c.full, 0, 0, 0);
    EXPECT_EQ(ti.getFullName(), c.full);
    EXPECT_EQ(ti.getTaskName(), c.task) << c.full;
    EXPECT_EQ(ti.getImplementationName(), c.impl) << c.full;
  }
}

TEST(TaskImplementation, ConstructedFromNanosecondsAndPlaceholderIsInvalid) {
  // The three arguments are nanoseconds in the order compressed, preload, context switch: 500000
  // gives 500 us, 100000 gives 100 us and 20000 gives 20 us. Every field not passed in stays zero
  // or empty.
  TaskImplementation ti("x.y", 500000, 100000, 20000);
  EXPECT_TRUE(ti.isValid());
  EXPECT_EQ(ti.getCompressedReconfigurationTime(), sc_time(500, SC_US));
  EXPECT_EQ(ti.getPreloadReconfigurationTime(), sc_time(100, SC_US));
  EXPECT_EQ(ti.getContextSwitchTime(), sc_time(20, SC_US));
  EXPECT_EQ(ti.getWorstCaseExecutionTime(), SC_ZERO_TIME);
  EXPECT_EQ(ti.getBestCaseExecutionTime(), SC_ZERO_TIME);
  EXPECT_EQ(ti.getNetlistName(), "");
  EXPECT_EQ(ti.getAlgorithmName(), "");
  EXPECT_EQ(ti.getFrequency(), 0.0);
  EXPECT_EQ(ti.getPidle(), 0.0);
  EXPECT_EQ(ti.getPrun(), 0.0);
  EXPECT_EQ(ti.getEnergyConsumption(), 0.0);
  // The largest time a file can hold must not wrap.
  EXPECT_EQ(TaskImplementation("t.i", 2147483647, 1, 0).getCompressedReconfigurationTime(),
            sc_time(2147483647.0, SC_NS));

  // A default-constructed implementation is invalid and has only empty names and zero values.
  TaskImplementation placeholder;
  EXPECT_FALSE(placeholder.isValid());
  EXPECT_EQ(placeholder.getFullName(), "");
  EXPECT_EQ(placeholder.getTaskName(), "");
  EXPECT_EQ(placeholder.getImplementationName(), "");
  EXPECT_EQ(placeholder.getCompressedReconfigurationTime(), SC_ZERO_TIME);
  EXPECT_EQ(placeholder.getContextSwitchTime(), SC_ZERO_TIME);
  EXPECT_EQ(placeholder.getPrun(), 0.0);
  // Copies keep the flag: the manager stores placeholders in its tables by value.
  TaskImplementation copy = placeholder;
  EXPECT_FALSE(copy.isValid());
  copy = ti;
  EXPECT_TRUE(copy.isValid());
}

// Both names must be non-empty and equal, and the result must be the same in both directions. Two
// empty netlist names do not match.
TEST(TaskImplementation, SameNetlistNeedsTwoEqualNonEmptyNames) {
  const struct { const char* a; const char* b; bool same; } cases[] = {
      {"", "", false}, {"n", "", false}, {"", "n", false}, {"n", "n", true}, {"n", "m", false},
  };
  for (const auto& c : cases) {
    TaskImplementation a("t.a", 1, 1, 1), b("t.b", 1, 1, 1);
    a.setNetlistName(c.a);
    b.setNetlistName(c.b);
    EXPECT_EQ(a.hasSameNetlist(b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(b.hasSameNetlist(a), c.same) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(TaskImplementation, OccupationAccumulatesPerStateAndIsCopiedByValue) {
  // The loop variable is a copy, so each pass works on its own object, one valid and one
  // placeholder. All five states start at zero.
  for (TaskImplementation ti : {TaskImplementation("t.i", 1, 1, 1), TaskImplementation()}) {
    for (RZState s : {Blank, Reconfiguring, Mapped, Active, Running})
      EXPECT_EQ(ti.getOccupationTime(s), SC_ZERO_TIME) << RZState_string[s];
    // Running accumulates: 250 us plus 50 us gives 300 us.
    ti.addOccupationTime(Running, sc_time(250, SC_US));
    ti.addOccupationTime(Running, sc_time(50, SC_US));
    ti.addOccupationTime(Active, sc_time(300, SC_US));
    EXPECT_EQ(ti.getOccupationTime(Running), sc_time(300, SC_US));
    EXPECT_EQ(ti.getOccupationTime(Active), sc_time(300, SC_US));
    EXPECT_EQ(ti.getOccupationTime(Mapped), SC_ZERO_TIME);

    // The copy's occupation times are independent: adding 1 us to the copy gives 301 us, while the
    // original stays at 300 us.
    TaskImplementation copy = ti;
    copy.addOccupationTime(Running, sc_time(1, SC_US));
    EXPECT_EQ(copy.getOccupationTime(Running), sc_time(301, SC_US));
    EXPECT_EQ(ti.getOccupationTime(Running), sc_time(300, SC_US));
  }
}

TEST(ResourceMap, AbsentNameCountsZeroWithoutInserting) {
  Resources r({{"DSP", 40}, {"Slice", 1600}});
  EXPECT_EQ(r.getResourceCount("Slice"), 1600);
  // Looking up an absent name returns 0 and leaves the map at its two entries.
  EXPECT_EQ(r.getResourceCount("BRAM"), 0);
  EXPECT_EQ(r.getResourceMap().size(), 2u);
  EXPECT_EQ(r.getResourceMap().count("BRAM"), 0u);

  // The map handed out is the record's own.
  r.getResourceMap()["BRAM"] = 20;
  EXPECT_EQ(r.getResourceCount("BRAM"), 20);

  // A task hands out a copy.
  Task t("filter.hw", r);
  // Changing the copy leaves the task's DSP count at 40.
  t.get_resources().getResourceMap()["DSP"] = 1;
  EXPECT_EQ(t.get_resources().getResourceCount("DSP"), 40);
  EXPECT_EQ(t.get_task_ID(), "filter.hw");
}

// The device starts as "undef" with an empty resource map. Each setter replaces its field whole,
// so BRAM and DSP are gone once only Slice is set.
TEST(DeviceRecord, StartsUndefinedAndDeviceBlockReplacesBothFields) {
  FPGA fpga;
  EXPECT_EQ(fpga.get_device_ID(), "undef");
  EXPECT_TRUE(fpga.get_resources().getResourceMap().empty());

  fpga.set_device_ID("ZC702");
  fpga.set_resources(Resources({{"BRAM", 140}, {"DSP", 220}}));
  fpga.set_device_ID("XC7");
  fpga.set_resources(Resources({{"Slice", 13300}}));
  EXPECT_EQ(fpga.get_device_ID(), "XC7");
  EXPECT_EQ(fpga.get_resources().getResourceMap(), (std::map<std::string, int>{{"Slice", 13300}}));
}
