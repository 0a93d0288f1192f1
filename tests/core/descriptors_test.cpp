// Module implementation, module interface and algorithm-mode command values.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <systemc>

#include "algorithm_mode_command.h"
#include "module_implementation.h"

using sc_core::sc_time;
using sc_core::SC_MS;
using sc_core::SC_US;
using sc_core::SC_ZERO_TIME;

namespace {

// Two distinct empty bodies, so the pointer checks below can tell which algorithm thread an
// implementation kept.
void body_a(void*) {}
void body_b(void*) {}

// Every helper-built object is named "SWImpl" whatever its type, with frequency 666.5, idle power
// 0.25 and run power 1.75, so only type and the two times vary between cases.
ModuleImplementation make_impl(PEImplementation type = Software, sc_time wcet = sc_time(31, SC_MS),
                               sc_time bcet = sc_time(15.5, SC_MS)) {
  return ModuleImplementation("SWImpl", type, &body_a, wcet, bcet, 666.5, 0.25, 1.75);
}

// Captures the text that info() writes to a stream, so a test can compare two objects or check the
// exact layout as one string.
std::string info_of(const ModuleImplementation& m) {
  std::ostringstream out;
  m.info(out);
  return out.str();
}

}  // namespace

// A zero BCET given to the constructor falls back to the WCET, and any nonzero BCET is kept as
// given, with no check against the WCET. With both zero, the result stays zero.
TEST(ModuleImplementation, ConstructorBcetRule) {
  struct Case {
    sc_time wcet, bcet, expected_bcet;
  };
  const Case cases[] = {
      {sc_time(31, SC_MS), SC_ZERO_TIME, sc_time(31, SC_MS)},          // not given: the WCET
      {sc_time(31, SC_MS), sc_time(15.5, SC_MS), sc_time(15.5, SC_MS)},  // given: kept
      {sc_time(10, SC_MS), sc_time(20, SC_MS), sc_time(20, SC_MS)},      // kept even above the WCET
      {SC_ZERO_TIME, SC_ZERO_TIME, SC_ZERO_TIME},
  };
  for (const Case& c : cases) {
    ModuleImplementation m = make_impl(Software, c.wcet, c.bcet);
    // The streamed times name the failing row, because the loop runs all cases under one test.
    EXPECT_EQ(m.get_best_case_execution_time(), c.expected_bcet) << "wcet " << c.wcet << ", bcet " << c.bcet;
    EXPECT_EQ(m.get_worst_case_execution_time(), c.wcet);
  }
}

// Covers the fields the constructor leaves at defaults: empty netlist and algorithm names,
// enabled, zero preemption points, no context-switch mode and no channels.
TEST(ModuleImplementation, ConstructorStoresArgumentsAndDefaults) {
  ModuleImplementation m("HWImpl", Hardware, &body_b, sc_time(5, SC_US), sc_time(2, SC_US), 100.5, 0.125, 2.5);
  EXPECT_EQ(m.get_name(), "HWImpl");
  EXPECT_EQ(m.get_implementation_type(), Hardware);
  EXPECT_EQ(m.get_algorithm_thread_ptr(), &body_b);
  EXPECT_EQ(m.get_worst_case_execution_time(), sc_time(5, SC_US));
  EXPECT_EQ(m.get_best_case_execution_time(), sc_time(2, SC_US));
  EXPECT_DOUBLE_EQ(m.get_frequency(), 100.5);
  EXPECT_DOUBLE_EQ(m.get_p_idle(), 0.125);
  EXPECT_DOUBLE_EQ(m.get_p_run(), 2.5);
  EXPECT_EQ(m.get_netlist_name(), "");
  EXPECT_EQ(m.get_algorithm_name(), "");
  EXPECT_TRUE(m.is_implementation_enabled());
  EXPECT_EQ(m.get_nb_preemption_points(), 0);
  EXPECT_FALSE(m.use_context_switch_mode());
  EXPECT_TRUE(m.get_physical_channel_map().empty());
}

// Setters store values as given, with no validation. A negative frequency of -3 and a preemption
// count of -2 read back unchanged.
TEST(ModuleImplementation, SettersStoreWhatTheyAreGiven) {
  ModuleImplementation m = make_impl();
  m.set_best_case_execution_time(SC_ZERO_TIME);  // no WCET substitution here
  // The WCET changes after the BCET was zeroed, and the BCET still reads zero, so it is not
  // recomputed from the WCET.
  m.set_worst_case_execution_time(sc_time(40, SC_MS));
  m.set_frequency(-3);
  m.set_netlist_name("net.bit");
  m.set_algorithm_name("filter");
  m.set_p_idle(0.5);
  m.set_p_run(0.75);
  m.set_nb_preemption_points(-2);
  m.set_use_context_switch_mode(true);
  m.deactivate_implementation();

  EXPECT_EQ(m.get_best_case_execution_time(), SC_ZERO_TIME);
  EXPECT_EQ(m.get_worst_case_execution_time(), sc_time(40, SC_MS));
  EXPECT_DOUBLE_EQ(m.get_frequency(), -3);
  EXPECT_EQ(m.get_netlist_name(), "net.bit");
  EXPECT_EQ(m.get_algorithm_name(), "filter");
  EXPECT_DOUBLE_EQ(m.get_p_idle(), 0.5);
  EXPECT_DOUBLE_EQ(m.get_p_run(), 0.75);
  EXPECT_EQ(m.get_nb_preemption_points(), -2);
  EXPECT_TRUE(m.use_context_switch_mode());
  EXPECT_FALSE(m.is_implementation_enabled());
  m.activate_implementation();
  EXPECT_TRUE(m.is_implementation_enabled());
}

// Counts for one interface type add up: DEFAULT_IF gets 2 + 2 = 4. A count of zero or less is
// dropped entirely, so AXI never gets an entry and -5 does not reduce DEFAULT_IF.
TEST(ModuleImplementation, PhysicalChannelsAccumulateAndIgnoreNonPositiveCounts) {
  ModuleImplementation m = make_impl();
  m.add_physical_channels("DEFAULT_IF", 2);
  m.add_physical_channels("DEFAULT_IF", 2);
  m.add_physical_channels("AXI", 0);
  m.add_physical_channels("AXI", -1);
  m.add_physical_channels("DEFAULT_IF", -5);
  m.add_physical_channels("BUS", 1);

  const std::map<std::string, int> expected{{"BUS", 1}, {"DEFAULT_IF", 4}};
  EXPECT_EQ(m.get_physical_channel_map(), expected);

  // The getter hands out a copy.
  std::map<std::string, int> copy = m.get_physical_channel_map();
  // Both overwriting an existing key and inserting a new one in the copy must leave the object's
  // own map untouched.
  copy["DEFAULT_IF"] = 99;
  copy["NEW"] = 1;
  EXPECT_EQ(m.get_physical_channel_map(), expected);
}

// Copy construction and copy assignment both give independent values. Later changes to the copy's
// channel map, strings or enabled flag do not reach the source.
TEST(ModuleImplementation, CopiesAreIndependentValues) {
  ModuleImplementation source = make_impl(Hardware);
  source.set_netlist_name("n1");
  source.set_nb_preemption_points(3);
  source.add_physical_channels("DEFAULT_IF", 1);

  ModuleImplementation copy = source;
  EXPECT_EQ(copy.get_name(), source.get_name());
  EXPECT_EQ(copy.get_implementation_type(), source.get_implementation_type());
  EXPECT_EQ(copy.get_algorithm_thread_ptr(), source.get_algorithm_thread_ptr());
  EXPECT_EQ(copy.get_netlist_name(), "n1");
  EXPECT_EQ(copy.get_nb_preemption_points(), 3);
  // Comparing the full info text also covers the fields that have no separate check here, such as
  // times and frequency.
  EXPECT_EQ(info_of(copy), info_of(source));

  copy.add_physical_channels("DEFAULT_IF", 5);
  copy.set_netlist_name("n2");
  copy.deactivate_implementation();
  EXPECT_EQ(source.get_physical_channel_map().at("DEFAULT_IF"), 1);
  EXPECT_EQ(source.get_netlist_name(), "n1");
  EXPECT_TRUE(source.is_implementation_enabled());

  // The target starts with different times (its zero BCET becomes 1 us), so matching info text
  // proves that assignment overwrote them.
  ModuleImplementation assigned = make_impl(Software, sc_time(1, SC_US), SC_ZERO_TIME);
  assigned = source;
  EXPECT_EQ(info_of(assigned), info_of(source));
  EXPECT_EQ(assigned.get_physical_channel_map(), source.get_physical_channel_map());
}

// BCET 15.5 ms prints as "15500 us" while WCET prints as "31 ms", following sc_time's own stream
// format. Energy reads 0uJ in every case even though the power values are nonzero.
TEST(ModuleImplementation, InfoText) {
  struct Case {
    const char* label;
    PEImplementation type;
    bool disable;
    int preemption_points;
    const char* expected;
  };
  const Case cases[] = {
      {"software", Software, false, 0,
       "Implementation SWImpl: Software, ENABLED\nBCET: 15500 us\nWCET: 31 ms\nFrequency: 666.5 MHz\n"
       "Energy consumption: 0uJ\nPreemption points: 0\n\n"},
      {"hardware, disabled", Hardware, true, 4,
       "Implementation SWImpl: Hardware, DISABLED\nBCET: 15500 us\nWCET: 31 ms\nFrequency: 666.5 MHz\n"
       "Energy consumption: 0uJ\nPreemption points: 4\n\n"},
      // Any kind other than hardware reads as software.
      {"unknown kind", static_cast<PEImplementation>(7), false, 1,
       "Implementation SWImpl: Software, ENABLED\nBCET: 15500 us\nWCET: 31 ms\nFrequency: 666.5 MHz\n"
       "Energy consumption: 0uJ\nPreemption points: 1\n\n"},
  };
  for (const Case& c : cases) {
    ModuleImplementation m = make_impl(c.type);
    // Disabling is the only change that flips ENABLED to DISABLED in the header line.
    if (c.disable) m.deactivate_implementation();
    m.set_nb_preemption_points(c.preemption_points);
    EXPECT_EQ(info_of(m), c.expected) << c.label;
  }
}

// A default interface has empty name and type and both flags false. The constructor takes name,
// type, priority and transient, in that order.
TEST(ModuleInterface, DefaultAndGivenValues) {
  const ModuleInterface empty;
  EXPECT_EQ(empty.get_name(), "");
  EXPECT_EQ(empty.get_type(), "");
  EXPECT_FALSE(empty.is_priority_channel());
  EXPECT_FALSE(empty.is_transient());

  // Both flags set separately, so a swapped pair would show.
  const ModuleInterface a("in0", "DEFAULT_IF", true, false);
  const ModuleInterface b = ModuleInterface("in1", "AXI", false, true);
  EXPECT_EQ(a.get_name(), "in0");
  EXPECT_EQ(a.get_type(), "DEFAULT_IF");
  EXPECT_TRUE(a.is_priority_channel());
  EXPECT_FALSE(a.is_transient());
  EXPECT_EQ(b.get_name(), "in1");
  EXPECT_EQ(b.get_type(), "AXI");
  EXPECT_FALSE(b.is_priority_channel());
  EXPECT_TRUE(b.is_transient());
}

// The copy keeps its target, command and delay after the original is reassigned, so the two share
// no state.
TEST(AlgorithmModeCommand, KeepsTargetCommandAndDelay) {
  AlgorithmModeCommand command("Task_B", "FAST", sc_time(250, SC_US));
  AlgorithmModeCommand copy = command;
  command = AlgorithmModeCommand("other", "SLOW", sc_time(1, SC_MS));

  EXPECT_EQ(copy.get_target_module(), "Task_B");
  EXPECT_EQ(copy.get_command(), "FAST");
  EXPECT_EQ(copy.get_delay(), sc_time(250, SC_US));
  EXPECT_EQ(command.get_target_module(), "other");
  EXPECT_EQ(command.get_command(), "SLOW");
  EXPECT_EQ(command.get_delay(), sc_time(1, SC_MS));
}
