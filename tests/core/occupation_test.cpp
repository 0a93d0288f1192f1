// Occupation accounting: the 200 us sampler's window rates, the processor
// utilisation and the closing of the accounting at the end of the run.

#include <gtest/gtest.h>

#include "manager_test_fakes.h"

using namespace manager_test;
using sc_core::sc_time;
using sc_core::SC_MS;
using sc_core::SC_US;

namespace {

// Re-declares the manager's unit table, task state table and trace packet as public, so the test
// can set a unit busy and read the sampler's rates straight from the packet.
class SampledManager : public Reconfiguration_manager {
 public:
  using Reconfiguration_manager::Reconfiguration_manager;
  using Reconfiguration_manager_base::hw_reconfiguration_units;
  using Reconfiguration_manager_base::task_state_table;
  using Reconfiguration_manager_base::trace_packet;
};

// Blocks the calling thread until absolute time t. It can only be called from a spawned thread,
// and t must not lie before the current simulation time.
void at(sc_time t) { sc_core::wait(t - sc_core::sc_time_stamp()); }

// The fields are in the order the spawned thread copies them from the trace packet. core_blank is
// the blank rate of the second zone, the core, and processor is the processor utilisation.
struct Rates {
  double hw_unit, sw_unit, occupation, running, mapped, config, blank, core_blank, processor;
};

void expect_rates(const Rates& seen, const Rates& expected) {
  EXPECT_DOUBLE_EQ(seen.hw_unit, expected.hw_unit);
  EXPECT_DOUBLE_EQ(seen.sw_unit, expected.sw_unit);
  EXPECT_DOUBLE_EQ(seen.occupation, expected.occupation);
  EXPECT_DOUBLE_EQ(seen.running, expected.running);
  EXPECT_DOUBLE_EQ(seen.mapped, expected.mapped);
  EXPECT_DOUBLE_EQ(seen.config, expected.config);
  EXPECT_DOUBLE_EQ(seen.blank, expected.blank);
  EXPECT_DOUBLE_EQ(seen.core_blank, expected.core_blank);
  EXPECT_DOUBLE_EQ(seen.processor, expected.processor);
}

}  // namespace

// The hardware unit is busy from 0 to 100 us; zone RZ0 runs from 0 to 150 us and
// is Mapped afterwards; the core stays blank.
TEST(Occupation, SamplerWindowsAndEndOfRunClosing) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  RZ* zone = hardware_zone("RZ0", {implementation("A.hw")});
  RZ* processor = core("Core0", {implementation("A.sw")});
  SampledManager manager("Reconfiguration_manager", {zone, processor}, {}, nullptr, &device, log.stream, nullptr,
                         table);
  FakeTask a("A");
  LinkPeer testbench("Testbench");
  a.fitting_zones = {"RZ0", "Core0"};
  a.period = sc_time(20, SC_MS);
  a.bind_to(manager);
  testbench.bind_as_testbench(manager);
  manager.addApplication("App0", "App0__", {&a}, 0.0, -1);
  // applicationDefined prints to standard output, and capturing that output and dropping it keeps
  // the test output quiet.
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  testing::internal::GetCapturedStdout();
  // Registers one monitor, so the manager's sampler runs during this test.
  manager.setMonitoringEvent(1);

  struct Check {
    sc_time when;  // just after a sample
    Rates expected;
  };
  // Each time is 1 us after a 200 us sample. At 201 us the only sample covers 0 to 200 us: the
  // unit was busy 100 us (50), the zone ran 150 us (75 running and occupied) and was Mapped for 50
  // us (25). The next sample has the zone Mapped throughout, so the two averaged give 25, 37.5 and
  // 62.5. At 10001 us the first sample's 75 is shared by fifty: 75 / 50 = 1.5, 50 / 50 = 1, and
  // 98.5 Mapped.
  const Check checks[] = {
      {sc_time(201, SC_US), {50, 0, 75, 75, 25, 0, 0, 100, 100}},
      // Two samples: the window averages them.
      {sc_time(401, SC_US), {25, 0, 37.5, 37.5, 62.5, 0, 0, 100, 100}},
      // Fifty samples fill the window; the fifty-first pushes the first out.
      {sc_time(10001, SC_US), {1, 0, 1.5, 1.5, 98.5, 0, 0, 100, 100}},
      {sc_time(10201, SC_US), {0, 0, 0, 0, 100, 0, 0, 100, 100}},
  };
  std::vector<Rates> seen;
  sc_core::sc_spawn([&] {
    // From time 0 the hardware unit is busy and the zone runs implementation 0.
    manager.hw_reconfiguration_units[0].setBusy(true);
    zone->setCurrentImplementationID(0);
    manager.set_rz_state(0, Running);
    at(sc_time(100, SC_US));
    manager.hw_reconfiguration_units[0].setBusy(false);
    at(sc_time(150, SC_US));
    // At 150 us the task becomes Mapped on the zone, and the zone books Mapped time from then on,
    // which is where the Mapped totals below start.
    manager.set_task_state(0, 0, MAPPED);
    for (const Check& check : checks) {
      at(check.when);
      const trace_packet_manager_t& trace = *manager.trace_packet;
      seen.push_back({trace.hw_reconfiguration_unit_occupation_rate[0], trace.sw_reconfiguration_unit_occupation_rate[0],
                      trace.rz_occupation_rate[0], trace.rz_running_rate[0], trace.rz_mapped_rate[0],
                      trace.rz_config_rate[0], trace.rz_blank_rate[0], trace.rz_blank_rate[1],
                      trace.processor_utilization});
    }
  });
  // 11 ms covers the last check at 10.201 ms and leaves the sampler's last booking at 10.8 ms, 200
  // us before the stop, for the closing to add.
  sc_core::sc_start(11, SC_MS);

  // The checks' instants rest on these two periods, since 10000 / 200 gives fifty samples per
  // window.
  EXPECT_EQ(WindowFunction::WINDOW_FUNCTION_PERIOD, sc_time(10000, SC_US));
  EXPECT_EQ(WindowFunction::ANALOG_TRACE_SAMPLING_PERIOD, sc_time(200, SC_US));
  ASSERT_EQ(seen.size(), sizeof checks / sizeof checks[0]);
  for (std::size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(checks[i].when.to_string());
    expect_rates(seen[i], checks[i].expected);
  }

  // The sampler has booked the zone up to its last sample (10.8 ms); closing adds the rest.
  ASSERT_EQ(sc_core::sc_time_stamp(), sc_time(11, SC_MS));
  EXPECT_EQ(zone->getOccupationTime(Mapped), sc_time(10800 - 150, SC_US));
  // Taken before closing, so the comparison afterwards shows that closing leaves the zone's
  // waveform text as it was.
  const std::string zone_text = decode(manager.trace_packet->rz_status[0]);
  // Books the 200 us between the last sample and the stop: 10650 us Mapped becomes 10850 us.
  manager.update_occupation_rate_end_simulation();
  EXPECT_EQ(zone->getOccupationTime(Mapped), sc_time(11000 - 150, SC_US));
  EXPECT_EQ(zone->getOccupationTime(Running), sc_time(150, SC_US));
  EXPECT_EQ(processor->getOccupationTime(Blank), sc_time(11, SC_MS));
  // Closing leaves the zone Blank, while the task table still says MAPPED, as checked next.
  EXPECT_EQ(zone->getRZState(), Blank);
  // Neither the task table nor the zone's waveform text change.
  EXPECT_EQ(manager.task_state_table.at(0), MAPPED);
  EXPECT_EQ(decode(manager.trace_packet->rz_status[0]), zone_text);
  EXPECT_EQ(zone_text, "Mapped A.hw");
}

// With no core in the platform, the update must still write a value instead of keeping the old
// one.
TEST(Occupation, ProcessorUtilisationWithoutCores) {
  TempLog log;
  FPGA device;
  std::map<std::string, RZ_config*> table;
  SampledManager manager("Reconfiguration_manager", {hardware_zone("RZ0", {implementation("S.hw")})}, {}, nullptr,
                         &device, log.stream, nullptr, table);
  FakeTask s("S");
  LinkPeer testbench("Testbench");
  s.static_task = true;
  s.bind_to(manager);
  testbench.bind_as_testbench(manager);
  manager.addApplication("App0", "App0__", {&s}, 0.0, -1);
  testing::internal::CaptureStdout();
  manager.applicationDefined();
  testing::internal::GetCapturedStdout();
  // -1 cannot come from a rate, so reading 0 afterwards proves the update wrote the field.
  manager.trace_packet->processor_utilization = -1;
  manager.update_processor_occupation_rate();
  EXPECT_EQ(manager.trace_packet->processor_utilization, 0.0);
}
