// Zones, sliding windows and reconfiguration units: start-up log, occupation
// accounting across state changes, window rates and busy time.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <systemc>

#include "reconfigurable_zone.h"
#include "reconfiguration_unit.h"
#include "simulation_controller.h"
#include "window_function.h"

using sc_core::sc_time;
using sc_core::SC_NS;
using sc_core::SC_US;

// Checked at compile time, so giving RZ a copy constructor or copy assignment breaks the build of
// this test instead of failing at run time.
static_assert(!std::is_copy_constructible<RZ>::value && !std::is_copy_assignable<RZ>::value,
              "a zone owns its operating point");

namespace {

// The log is an ofstream by type; writing it into a string buffer keeps the
// test off the file system.
struct CapturedLog {
    // Declared before the stream, so the buffer is built first and destroyed last, outliving the
    // stream that points at it.
    std::stringbuf buffer;
    std::ofstream stream;
    CapturedLog() {
        // The qualified call reaches the basic_ios setter, which std::ofstream hides behind its
        // own no-argument rdbuf; the stream never opens a file and writes only into the buffer.
        stream.std::ios::rdbuf(&buffer);
        Simulation_controller::setOutputStreamPtr(&stream);
    }
    // Unregisters the stream, which dies with this object, so later zones do not log through a
    // dangling pointer.
    ~CapturedLog() { Simulation_controller::setOutputStreamPtr(nullptr); }
    std::string text() const { return buffer.str(); }
};

// Simulation time keeps running across tests in the process, so the checks below compare against
// time stamps or differences taken inside each test.
void advance(double us) { sc_core::sc_start(sc_time(us, SC_US)); }

sc_time us(double v) { return sc_time(v, SC_US); }

// These settings are static and stay in force for later tests, so each test that reads window
// rates sets its own first.
void setWindow(sc_time length, sc_time samplingPeriod) {
    WindowFunction::setWindowFunctionPeriod(length);
    WindowFunction::setAnalogTraceSamplingPeriod(samplingPeriod);
}

// Times are in nanoseconds: the start-up log prints 500000 as "500 us".
std::vector<TaskImplementation> oneImplementation() { return {TaskImplementation("filter.hw", 500000, 100000, 20000)}; }

// Index 1 is the second entry; its name shows that the log splits the task from the implementation
// at the last dot ("fir.hw" and "fast").
std::vector<TaskImplementation> twoImplementations() {
    return {TaskImplementation("filter.hw", 500000, 100000, 20000),
            TaskImplementation("fir.hw.fast", 1500, 1500, 0)};
}

}  // namespace

// Hardware zones log as "RZ", software ones as "Processor"; a zone with no implementations logs
// only its header line.
TEST(ZoneStartupLog, HardwareSoftwareAndEmptyZonesLogTheirImplementations) {
    struct Case {
        std::string name;
        std::vector<TaskImplementation> implementations;
        PEImplementation type;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"RZ_0", twoImplementations(), Hardware,
         "RZ RZ_0 can host: \n"
         "Implementation hw of task filter (500 us, 100 us) \n"
         "Implementation fast of task fir.hw (1500 ns, 1500 ns) \n"},
        {"Core_0", {TaskImplementation("filter.sw", 200000, 200000, 10000)}, Software,
         "Processor Core_0 can host: \n"
         "Implementation sw of task filter (200 us, 200 us) \n"},
        {"RZ_empty", {}, Hardware, "RZ RZ_empty can host: \n"},
    };
    for (const Case& c : cases) {
        // A fresh capture per case, so each expected text holds only that zone's lines.
        CapturedLog log;
        RZ zone(c.name, c.implementations, c.type);
        EXPECT_EQ(log.text(), c.expected) << c.name;
        EXPECT_EQ(zone.get_implementation_type(), c.type);
    }
}

TEST(Zone, StartsBlankWithItsFirstImplementationAndAZeroPoint) {
    // No log registered: construction must not need one.
    RZ zone("RZ_0", twoImplementations(), Hardware);
    EXPECT_EQ(zone.getRZState(), Blank);
    EXPECT_EQ(zone.getCurrentImplementation().getFullName(), "filter.hw");
    EXPECT_EQ(zone.getGroupDomainName(), "");
    EXPECT_EQ(zone.getConfigFctPoint()->voltage, 0.0f);
    EXPECT_EQ(zone.getConfigFctPoint()->frequency, 0.0f);
    EXPECT_TRUE(zone.get_resources_ptr()->getResourceMap().empty());

    // The zone keeps its own copy: changing the local map afterwards leaves the zone's count at
    // 1600.
    std::map<std::string, int> resources = {{"Slice", 1600}};
    zone.setResources(resources);
    resources["Slice"] = 1;
    EXPECT_EQ(zone.get_resources_ptr()->getResourceCount("Slice"), 1600);
}

TEST(ZoneOccupation, RunningThenMappedBooksRunningAndActiveInZoneAndImplementation) {
    RZ zone("RZ_0", oneImplementation(), Hardware);
    advance(100);
    const sc_time t1 = sc_core::sc_time_stamp();
    // Time is booked only when the state is set, so the 100 us spent Blank is not counted yet.
    EXPECT_EQ(zone.getOccupationTime(Blank), sc_core::SC_ZERO_TIME) << "time since the last change is not booked";

    zone.setRZState(Running);
    EXPECT_EQ(zone.getRZState(), Running);
    EXPECT_EQ(zone.getOccupationTime(Blank), t1);
    advance(250);
    zone.setRZState(Mapped);

    // Taken after the last change, so this copy already holds the booked times.
    TaskImplementation impl = zone.getCurrentImplementation();
    // Running time is booked to Active as well, in both the zone and its current implementation,
    // so each shows 250 us.
    for (RZState s : {Running, Active}) {
        EXPECT_EQ(zone.getOccupationTime(s), us(250)) << RZState_string[s];
        EXPECT_EQ(impl.getOccupationTime(s), us(250)) << RZState_string[s];
    }
    EXPECT_EQ(impl.getOccupationTime(Blank), t1);

    // Setting the current state again books the elapsed time once.
    advance(50);
    EXPECT_EQ(zone.getOccupationTime(Mapped), sc_core::SC_ZERO_TIME);
    // The first call books the 50 us spent Mapped; the second finds no time elapsed and adds
    // nothing.
    zone.setRZState(Mapped);
    zone.setRZState(Mapped);
    EXPECT_EQ(zone.getOccupationTime(Mapped), us(50));
    EXPECT_EQ(zone.getCurrentImplementation().getOccupationTime(Mapped), us(50));
    EXPECT_EQ(zone.getOccupationTime(Active), us(250)) << "Mapped time is not active time";
}

// The 200 us from Reconfiguring to Mapped, including the 100 us before the index changed, all go
// to implementation 1, the current one when the state is set.
TEST(ZoneOccupation, IndexChangedBetweenChangesBooksTheWholeIntervalToTheNewImplementation) {
    RZ zone("RZ_0", twoImplementations(), Hardware);
    advance(10);
    zone.setRZState(Reconfiguring);
    advance(100);
    zone.setCurrentImplementationID(1);
    advance(100);
    zone.setRZState(Mapped);

    // Entries follow construction order, so index 1 is "fir.hw.fast".
    std::vector<TaskImplementation> impls = zone.getTaskImplementationVector();
    EXPECT_EQ(impls[1].getOccupationTime(Reconfiguring), us(200));
    EXPECT_EQ(impls[0].getOccupationTime(Reconfiguring), sc_core::SC_ZERO_TIME);
    EXPECT_EQ(zone.getOccupationTime(Reconfiguring), us(200));
    EXPECT_EQ(zone.getCurrentImplementation().getFullName(), "fir.hw.fast");
}

// The window is set because the rates are read; with no implementation the state changes are
// ignored and every time and rate stays zero.
TEST(ZoneOccupation, ZoneWithoutImplementationsNeverLeavesBlank) {
    setWindow(us(1000), us(200));
    RZ zone("RZ_empty", {}, Hardware);
    advance(100);
    zone.setRZState(Running);
    advance(100);
    zone.setRZState(Mapped);
    EXPECT_EQ(zone.getRZState(), Blank);
    EXPECT_FALSE(zone.getCurrentImplementation().isValid());
    for (RZState s : {Active, Running, Mapped, Reconfiguring, Blank}) {
        EXPECT_EQ(zone.getOccupationTime(s), sc_core::SC_ZERO_TIME) << RZState_string[s];
        EXPECT_EQ(zone.getStateOccupationRateOverLastWindow(s), 0.0) << RZState_string[s];
    }
}

TEST(ZoneOccupation, IndexOutsideTheListBooksTheZoneButNoImplementation) {
    // Indices 1, 7 and -1 all lie outside a one-entry list; each iteration builds a fresh zone
    // while the simulation time carries on.
    for (int index : {1, 7, -1}) {
        RZ zone("RZ_0", oneImplementation(), Hardware);
        zone.setCurrentImplementationID(index);
        advance(20);
        const sc_time now = sc_core::sc_time_stamp();
        zone.setRZState(Running);
        advance(30);
        zone.setRZState(Mapped);

        EXPECT_EQ(zone.getRZState(), Mapped) << index;
        EXPECT_EQ(zone.getOccupationTime(Running), us(30)) << index;
        // A lower bound only, since the time already run before this iteration varies.
        EXPECT_GE(zone.getOccupationTime(Blank), now - us(20)) << index;
        EXPECT_FALSE(zone.getCurrentImplementation().isValid()) << index;
        TaskImplementation only = zone.getTaskImplementationVector()[0];
        for (RZState s : {Blank, Running, Active})
            EXPECT_EQ(only.getOccupationTime(s), sc_core::SC_ZERO_TIME) << index << " " << RZState_string[s];
    }
}

TEST(ZoneOccupation, StateRatesFollowTheSamplesOfEachWindow) {
    // One sample per window: each rate is the share of the last period.
    setWindow(us(200), us(200));
    RZ zone("RZ_0", oneImplementation(), Hardware);
    const std::vector<RZState> order = {Active, Running, Mapped, Reconfiguring, Blank};
    auto samplePass = [&]() {
        std::map<RZState, double> rates;
        for (RZState s : order) rates[s] = zone.getStateOccupationRateOverLastWindow(s);
        // Clearing after each read makes the next pass see only the following period.
        zone.resetWindow();
        return rates;
    };

    advance(200);
    samplePass();  // drains the Blank time since the start
    zone.setRZState(Running);
    advance(50);
    zone.setRZState(Mapped);
    advance(150);
    // Running 50 of 200 us gives 25, which also counts as Active; Mapped 150 of 200 gives 75.
    std::map<RZState, double> rates = samplePass();
    EXPECT_DOUBLE_EQ(rates[Active], 25.0);
    EXPECT_DOUBLE_EQ(rates[Running], 25.0);
    EXPECT_DOUBLE_EQ(rates[Mapped], 75.0);
    EXPECT_DOUBLE_EQ(rates[Reconfiguring], 0.0);
    EXPECT_DOUBLE_EQ(rates[Blank], 0.0);

    // No state change here: Mapped holds for the whole period, and sampling books its 200 us on
    // top of the earlier 150, making 350.
    advance(200);
    rates = samplePass();
    EXPECT_DOUBLE_EQ(rates[Mapped], 100.0);
    EXPECT_DOUBLE_EQ(rates[Active], 0.0);
    EXPECT_DOUBLE_EQ(rates[Running], 0.0);
    // Sampling books the time of the current state.
    EXPECT_EQ(zone.getOccupationTime(Mapped), us(350));
}

// The window keeps length / period samples, 10000 / 200 = 50 here: ten zeros then fifty full
// leaves fifty full (100); fifty full then ten zeros leaves forty full and ten empty (80).
TEST(WindowFunctionRate, KeepsTheLastSamplesAndGivesTheirShareOfTheSamplingPeriods) {
    struct Case {
        const char* what;
        sc_time length;
        sc_time period;
        std::vector<std::pair<int, double>> samples;  // (count, value in us)
        double expected;
    };
    // With fewer samples than the window holds, the rate is taken over the samples present: one 50
    // us sample gives 50 / 200 = 25. A zero or shorter window keeps only the newest sample: 0 then
    // 100 us gives 100 / 200 = 50.
    const std::vector<Case> cases = {
        {"60 samples, the last 50 full", us(10000), us(200), {{10, 0}, {50, 200}}, 100.0},
        {"60 samples, the first 50 full", us(10000), us(200), {{50, 200}, {10, 0}}, 80.0},
        {"one quarter sample", us(10000), us(200), {{1, 50}}, 25.0},
        {"ten half samples", us(10000), us(200), {{10, 100}}, 50.0},
        // 3500/700 is 5 exactly; a seconds quotient truncates it to 4 (75).
        {"exact ratio of the two times", us(3500), us(700), {{5, 700}, {1, 0}}, 80.0},
        {"window shorter than a period keeps the newest", us(100), us(200), {{1, 0}, {1, 200}}, 100.0},
        {"window shorter than a period drops the older", us(100), us(200), {{1, 200}, {1, 0}}, 0.0},
        {"no sampling period set", sc_core::SC_ZERO_TIME, sc_core::SC_ZERO_TIME, {{3, 100}}, 0.0},
        {"no window length set", sc_core::SC_ZERO_TIME, us(200), {{1, 0}, {1, 100}}, 50.0},
    };
    for (const Case& c : cases) {
        setWindow(c.length, c.period);
        // Built in each case after that case's settings are made.
        WindowFunction window;
        for (const auto& run : c.samples)
            for (int i = 0; i < run.first; i++) window.setNewValue(us(run.second));
        EXPECT_DOUBLE_EQ(window.getInstantOccupationRate(), c.expected) << c.what;
    }
}

TEST(ReconfigurationUnitBusy, BusyPeriodAcrossASampleIsCountedOnce) {
    // A 1000 us window over 200 us samples keeps up to five samples.
    setWindow(us(1000), us(200));
    ReconfigurationUnit unit;
    EXPECT_FALSE(unit.isBusy());
    EXPECT_EQ(unit.getBusyTime(), sc_core::SC_ZERO_TIME);
    const sc_time start = sc_core::sc_time_stamp();

    advance(100);
    unit.setBusy(true);
    EXPECT_TRUE(unit.isBusy());
    // The request time is the moment the unit was marked busy.
    EXPECT_EQ(unit.getRequestTime(), start + us(100));
    advance(200);
    EXPECT_DOUBLE_EQ(unit.getOccupationRateOverLastWindow(), 100.0);
    // The sample taken while busy has already booked its 200 us.
    EXPECT_EQ(unit.getBusyTime(), us(200));
    advance(100);
    unit.setBusy(false);
    // Busy from the request to here is 300 us, of which only the 100 us after the sample is new.
    EXPECT_EQ(unit.getBusyTime(), us(300)) << "only the part after the sample is added";
    advance(100);
    EXPECT_DOUBLE_EQ(unit.getOccupationRateOverLastWindow(), 75.0);  // (200 + 100) / 400
    advance(200);
    EXPECT_DOUBLE_EQ(unit.getOccupationRateOverLastWindow(), 50.0);  // (200 + 100 + 0) / 600
    EXPECT_EQ(unit.getBusyTime(), us(300));

    // Marked busy again while busy: the running period is booked once.
    unit.setBusy(true);
    advance(40);
    // Marking an already busy unit busy again does not restart its period, so the 100 us from 267
    // to 270 is added once, giving 400.
    unit.setBusy(true);
    advance(60);
    unit.setBusy(false);
    EXPECT_EQ(unit.getBusyTime(), us(400));
}

TEST(ZoneOperatingPoint, SetCopiesTheValuesAndIgnoresNull) {
    RZ zone("Core_0", {TaskImplementation("filter.sw", 200000, 200000, 10000)}, Software);
    Config_fct_point* own = zone.getConfigFctPoint();
    Config_fct_point point(1.0f, 667.0f);
    // The values are copied into the zone's own point: changing the local point afterwards has no
    // effect, and the pointer returned stays the same.
    zone.setConfigFctPoint(&point);
    point.voltage = 0.6f;
    point.frequency = 222.0f;
    EXPECT_EQ(zone.getConfigFctPoint(), own);
    EXPECT_EQ(own->voltage, 1.0f);
    EXPECT_EQ(own->frequency, 667.0f);

    // Null is ignored, leaving the earlier values in place.
    zone.setConfigFctPoint(nullptr);
    EXPECT_EQ(own->frequency, 667.0f);

    zone.setGroupDomainName("Zynq");
    EXPECT_EQ(zone.getGroupDomainName(), "Zynq");
}
