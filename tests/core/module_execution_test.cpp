// Execution services of a task module and its manager link, against a fake manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fake_manager.h"
#include "generic_algorithms.h"
#include "module.h"

using sc_core::sc_time;
using sc_core::SC_US;
using sc_core::SC_ZERO_TIME;

namespace {

// Builds a time in microseconds, so `us(15)` is fifteen microseconds at the kernel's time
// resolution.
sc_time us(double v) { return sc_time(v, SC_US); }

// One module bound to a fake manager and a data peer.
template <int Ni = 1, int No = 1>
struct Bench {
  // Captures the modules' log output so tests can search it afterwards with `contents()`.
  TestLog log;
  FakeManager manager{"manager"};
  DataPeer peer{"peer"};
  // Modules are held through `unique_ptr`, so the references that `add` returns stay valid when
  // later `add` calls grow the vector.
  std::vector<std::unique_ptr<ModuleProbe<Ni, No>>> modules;

  // Creates a module that runs `reconf_thread_standard` and writes to the shared log. It then
  // binds the module to both the fake manager and the data peer, so every module in a bench
  // reaches the same manager.
  ModuleProbe<Ni, No>& add(const std::string& name) {
    modules.emplace_back(new ModuleProbe<Ni, No>(name.c_str(), reconf_thread_standard<Ni, No>, log.stream, nullptr,
                                                 "QLM/App"));
    manager.bind(*modules.back());
    peer.bind(*modules.back());
    return *modules.back();
  }
};

// --- one activation, seen from the manager ---

int g_activations = 0;

// Runs each activation as two slices: 10 us, a preemption point, then 5 us. It bumps
// `g_activations` only after `end_of_algorithm`, so the count shows whether the second slice has
// finished. It returns only when the kill flag is set after an update.
void two_slice_body(User_algorithm_interface<1, 1>& m) {
  while (true) {
    m.b_execution_requested();
    m.set_algorithm_idle();
    m.wait_until_next_period();
    m.set_algorithm_waiting();
    m.set_algorithm_running();
    m.compute(us(10));
    m.preemption_point();
    m.set_algorithm_running();
    m.compute(us(5));
    m.end_of_algorithm();
    g_activations++;
    m.wait_for_update_user_algorithm();
    if (m.kill_user_algorithm()) return;
  }
}

// Traces one activation against the fake manager: it starts at 1 us, stops at the preemption point
// at 11 us, resumes at 15 us and ends at 20 us.
TEST(ModuleExecution, UplinkSequenceOfOneActivation) {
  Bench<> bench;
  auto& module = bench.add("T");
  // Registers the body as a plain function pointer with WCET and BCET both 15 us. The body is
  // global state because it cannot capture the test's locals.
  module.implementation_vector.push_back(ModuleImplementation(
      "SW", Software, reinterpret_cast<void (*)(void*)>(&two_slice_body), us(15), us(15), 100, 0, 0));
  // At 1 us this selects the implementation and starts the task. At 15 us (1 + 14) it checks that
  // the body is still held at its preemption point, then resumes it.
  sc_core::sc_spawn([&] {
    sc_core::wait(us(1));
    module.set_current_implementation("SW");
    module.send_start_algorithm_event();
    sc_core::wait(us(14));
    // The body waits at its preemption point until the manager resumes it.
    EXPECT_EQ(g_activations, 0);
    EXPECT_EQ(bench.manager.send_resume(0), tlm::TLM_OK_RESPONSE);
  });
  sc_core::sc_start(us(100));

  // Second field is the record kind. Kind 3 records are the state reports. Kind 4 appears when
  // each `compute` starts, at 1 us and at 15 us. Kind 0 is the preemption point at 11 us (1 + 10).
  // Kind 1 is the end at 20 us (15 + 5).
  std::vector<UplinkRecord> expected = {
      {0, 3, IDLE, us(1)},    {0, 3, WAITING, us(1)}, {0, 3, RUNNING, us(1)}, {0, 4, 0, us(1)},
      {0, 0, 0, us(11)},      {0, 3, RUNNING, us(15)}, {0, 4, 0, us(15)},     {0, 1, 0, us(20)},
  };
  EXPECT_EQ(bench.manager.uplinks, expected);
  EXPECT_EQ(g_activations, 1);
  // Counts one transaction for the single completed activation.
  EXPECT_EQ(module.get_nb_processed_transactions(), 1);
  // Nothing reconfigured the module, so at 100 us the body is still waiting for an update rather
  // than being killed.
  EXPECT_FALSE(module.kill_user_algorithm());
}

// With `static_task` set, calls that would otherwise block return at once. Even `compute(us(10))`
// returns at 3 us, the moment it was called.
TEST(ModuleExecution, StaticTaskReportsStatesButNeverWaits) {
  Bench<> bench;
  auto& module = bench.add("S");
  module.static_task = true;
  // When each call that may wait returned; nothing starts the task or
  // acknowledges a preemption, so a call that waits never returns.
  std::vector<sc_time> returns;
  sc_core::sc_spawn([&] {
    sc_core::wait(us(3));
    module.b_execution_requested();
    returns.push_back(sc_core::sc_time_stamp());
    module.set_algorithm_idle();
    module.set_algorithm_waiting();
    module.set_algorithm_running();
    module.compute(us(10));
    returns.push_back(sc_core::sc_time_stamp());
    module.preemption_point();
    returns.push_back(sc_core::sc_time_stamp());
    module.wait_for_update_user_algorithm();
    returns.push_back(sc_core::sc_time_stamp());
  });
  sc_core::sc_start(us(100));
  // All four stamps are 3 us: no call waited and no simulated time passed.
  EXPECT_EQ(returns, (std::vector<sc_time>{us(3), us(3), us(3), us(3)}));
  // The state reports are sent; compute asks for no operating point.
  EXPECT_EQ(bench.manager.uplinks,
            (std::vector<UplinkRecord>{{0, 3, IDLE, us(3)}, {0, 3, WAITING, us(3)}, {0, 3, RUNNING, us(3)}}));
}

// --- compute and operating points ---

struct Zone {
  // The zone a module runs on; the fake manager hands its address out in operating-point replies.
  std::unique_ptr<RZ> zone;
  // Lives inside the struct because `domain` keeps its address. A `Zone` must therefore stay where
  // it was built, on the stack or behind a `unique_ptr`.
  Config_fct_point domain_point;
  // Kept empty; `domain` holds its address.
  std::vector<Config_fct_point*> points;
  Config_domain domain;
  // Points at `domain`; its second field is null.
  RZ_config config;

  // The zone's point and the domain's point each pair 1.0 V with a frequency in MHz. The ratio
  // domain/zone gives the time coefficient, so a 50 MHz zone in a 100 MHz domain gives coefficient
  // 2.
  Zone(const std::string& name, float zone_mhz, float domain_mhz) : domain_point(1.0f, domain_mhz) {
    zone.reset(new RZ(name, {}, Hardware));
    Config_fct_point point(1.0f, zone_mhz);
    zone->setConfigFctPoint(&point);
    domain = Config_domain{"ZC702", 0, &domain_point, &points};
    config = RZ_config{&domain, nullptr};
  }
  // Changes only the zone's frequency, leaving the domain's point as built.
  void set_zone_mhz(float mhz) {
    Config_fct_point point(1.0f, mhz);
    zone->setConfigFctPoint(&point);
  }
};

// Checks how `compute` scales its duration by the operating point the manager returns. Verbose
// mode is on so the warnings and coefficient lines reach the log.
TEST(ModuleExecution, ComputeRescalesByTheOperatingPoint) {
  Utils::VERBOSE_MODE = true;
  Bench<> bench;
  struct Case {
    const char* name;
    float zone_mhz;    // 0: no operating point is sent
    float domain_mhz;
    sc_time duration;
    sc_time expected;
  };
  // Worked cases: `half_speed` gives 10 us × 100/50 = 20 us. `odd_ratio` gives 10 us × 100/300 =
  // 3333333 ps, truncated to the picosecond. When either frequency is 0, or no point is registered
  // (`zone_mhz` −1), the duration is left unscaled.
  const std::vector<Case> cases = {
      {"nominal", 100, 100, us(10), us(10)},
      {"half_speed", 50, 100, us(10), us(20)},
      {"no_dvfs", -1, 0, us(10), us(10)},
      {"domain_at_0MHz", 50, 0, us(10), us(10)},
      {"zone_at_0MHz", 0, 100, us(10), us(10)},
      {"odd_ratio", 300, 100, us(10), sc_time::from_value(3333333)},
  };
  // Keeps each zone alive until the simulation ends, since the manager holds raw pointers into it.
  std::vector<std::unique_ptr<Zone>> zones;
  std::vector<sc_time> elapsed(cases.size());
  for (std::size_t k = 0; k < cases.size(); k++) {
    auto& module = bench.add(cases[k].name);
    if (cases[k].zone_mhz >= 0) {
      zones.emplace_back(new Zone(std::string("Z_") + cases[k].name, cases[k].zone_mhz, cases[k].domain_mhz));
      // Registers the reply under index k, the same index as the module added in this iteration.
      // Cases without an entry get no operating point.
      bench.manager.operating_points[k] = {zones.back()->zone.get(), &zones.back()->config};
    }
    // Captures `k` by value because the loop moves on before the spawned thread runs.
    sc_core::sc_spawn([&, k] {
      sc_time start = sc_core::sc_time_stamp();
      module.compute(cases[k].duration);
      elapsed[k] = sc_core::sc_time_stamp() - start;
      // The record was consumed.
      EXPECT_EQ(module.algorithm_parameters, nullptr) << cases[k].name;
    });
  }
  sc_core::sc_start(us(100));

  // Each case is checked by name, so a failure points at the frequency pair that broke.
  for (std::size_t k = 0; k < cases.size(); k++) EXPECT_EQ(elapsed[k], cases[k].expected) << cases[k].name;
  std::string text = bench.log.contents();
  // The first line comes from `half_speed`, the second from `no_dvfs`, and the last two from the
  // zero-frequency cases. Scaling on zero is refused with a warning instead of dividing by zero.
  for (const char* line : {"0 s Acc Coeff : 2\n", "0 s WARNING: No DVFS used !\n",
                           "0 sWarning: Frequency of Z_domain_at_0MHz is 0 MHz.\n",
                           "0 sWarning: Frequency of Z_zone_at_0MHz is 0 MHz.\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_NE(text.find("0 s: half_speed: updated parameters of RZ : Z_half_speed, pt = ( 1 V, 50 Hz )\n"),
            std::string::npos);
  // Even a module with no registered point first sends a kind 4 request when `compute` starts.
  for (std::size_t k = 0; k < cases.size(); k++)
    EXPECT_EQ(bench.manager.uplinks.at(k).kind, 4) << cases[k].name;
}

// At coefficient 2, a 10 us compute is scheduled to end at 20 us. A point change at 6 us makes
// `compute` rescale only the part still to run.
TEST(ModuleExecution, PointChangeDuringComputeRescalesWhatIsLeft) {
  Bench<> bench;
  auto& module = bench.add("T");
  Zone zone("Z", 50, 100);
  bench.manager.operating_points[0] = {zone.zone.get(), &zone.config};
  sc_time end;
  sc_core::sc_spawn([&] {
    module.compute(us(10));
    end = sc_core::sc_time_stamp();
  });
  // Raises the zone to 100 MHz, making the coefficient 1, and pushes the new point to module 0 at
  // 6 us.
  sc_core::sc_spawn([&] {
    sc_core::wait(us(6));
    zone.set_zone_mhz(100);
    bench.manager.send_params(0, zone.zone.get(), &zone.config);
  });
  sc_core::sc_start(us(100));
  // 14 us of scaled time were left at coefficient 2: 7 us nominal at coefficient 1.
  EXPECT_EQ(end, us(13));
}

// A zero-length compute takes exactly one delta cycle and no time, for dynamic and static tasks
// alike. It sends no operating-point request at all.
TEST(ModuleExecution, ComputeOfZeroTakesOneDelta) {
  Bench<> bench;
  auto& dynamic_task = bench.add("D");
  auto& static_task = bench.add("S");
  static_task.static_task = true;
  std::vector<sc_dt::uint64> deltas;
  std::vector<sc_time> times;
  for (auto* module : {&dynamic_task, &static_task}) {
    sc_core::sc_spawn([&, module] {
      sc_core::wait(us(2));
      sc_dt::uint64 before = sc_core::sc_delta_count();
      module->compute(SC_ZERO_TIME);
      deltas.push_back(sc_core::sc_delta_count() - before);
      times.push_back(sc_core::sc_time_stamp());
    });
  }
  sc_core::sc_start(us(10));
  EXPECT_EQ(deltas, (std::vector<sc_dt::uint64>{1, 1}));
  EXPECT_EQ(times, (std::vector<sc_time>{us(2), us(2)}));
  // Unlike the non-zero cases, no kind 4 record is sent.
  EXPECT_TRUE(bench.manager.uplinks.empty());
}

// Records are owned by the module: replaced, consumed and freed without a leak
// (the sanitizer build checks the frees).
TEST(ModuleExecution, OperatingPointRecordsAreOwned) {
  Bench<> bench;
  auto& module = bench.add("T");
  Zone zone("Z", 100, 100);
  sc_core::sc_spawn([&] {
    // `send_params` stores the record before it returns, so it can be read on the next line.
    bench.manager.send_params(0, zone.zone.get(), &zone.config);
    Algorithm_Parameters* first = module.algorithm_parameters;
    ASSERT_NE(first, nullptr);
    // A second record for the same zone replaces the first; the module keeps only one.
    bench.manager.send_params(0, zone.zone.get(), &zone.config);
    EXPECT_NE(module.algorithm_parameters, nullptr);
    EXPECT_EQ(module.algorithm_parameters->zone, zone.zone.get());
    // compute drops a stale record before asking for the current one.
    module.compute(us(1));
    EXPECT_EQ(module.algorithm_parameters, nullptr);
    // This leaves a record alive until the module is destroyed.
    bench.manager.send_params(0, zone.zone.get(), &zone.config);
  });
  sc_core::sc_start(us(10));
  // The last record is freed with the module.
  EXPECT_NE(module.algorithm_parameters, nullptr);
}

// --- period, offset and deadline ---

TEST(ModuleExecution, PeriodOffsetAndDeadline) {
  // Covers three setups: a periodic task, an aperiodic task with the same offset and deadline, and
  // tasks whose offset has passed or is absent when they first wait.
  Bench<> bench;
  auto& periodic = bench.add("P");
  periodic.period = us(100);
  periodic.offset = us(30);
  periodic.task_deadline = us(80);
  auto& aperiodic = bench.add("A");
  aperiodic.offset = us(30);
  aperiodic.task_deadline = us(80);
  auto& late = bench.add("L");
  late.offset = us(5);
  auto& no_offset = bench.add("N");

  std::vector<sc_time> p, a;
  sc_core::sc_spawn([&] {
    periodic.set_request_time();
    // The first deadline is the 30 us offset plus the 80 us deadline after a request at 0.
    p.push_back(periodic.get_deadline_time());  // 110 us
    p.push_back(periodic.get_new_period_start_time());  // 30 us
    periodic.wait_until_next_period();
    p.push_back(sc_core::sc_time_stamp());  // 30 us
    // Ending the activation moves the next period start to 100 us. The next deadline, 210 us, is
    // one period after the first.
    periodic.end_of_algorithm();
    p.push_back(periodic.get_new_period_start_time());  // 100 us
    periodic.set_request_time();
    p.push_back(periodic.get_deadline_time());  // 210 us
    periodic.wait_until_next_period();
    p.push_back(sc_core::sc_time_stamp());  // 100 us
    p.push_back(periodic.get_new_period_start_time());  // 0: already there
  });
  sc_core::sc_spawn([&] {
    aperiodic.wait_until_next_period();
    a.push_back(sc_core::sc_time_stamp());  // 30 us
    aperiodic.end_of_algorithm();
    // Idles past the offset, to 42 us, so the next wait finds its start time already passed.
    sc_core::wait(us(12));
    aperiodic.wait_until_next_period();
    a.push_back(sc_core::sc_time_stamp());  // 42 us: no wait
    aperiodic.set_request_time();
    a.push_back(aperiodic.get_deadline_time());  // 30 + 80 + 42
  });
  sc_time late_return, no_offset_return;
  // At 10 us, `late` has passed its 5 us offset and `no_offset` has none, so both waits return
  // immediately.
  sc_core::sc_spawn([&] {
    sc_core::wait(us(10));
    late.wait_until_next_period();
    late_return = sc_core::sc_time_stamp();
    no_offset.wait_until_next_period();
    no_offset_return = sc_core::sc_time_stamp();
  });
  sc_core::sc_start(us(500));

  // Expected values in call order, matching the inline notes above.
  EXPECT_EQ(p, (std::vector<sc_time>{us(110), us(30), us(30), us(100), us(210), us(100), SC_ZERO_TIME}));
  EXPECT_EQ(a, (std::vector<sc_time>{us(30), us(42), us(152)}));
  EXPECT_EQ(late_return, us(10));
  EXPECT_EQ(no_offset_return, us(10));
}

// --- manager link ---

TEST(ModuleLink, RepliesAndDownlinkReleaseQueuedOutputs) {
  // Verbose mode makes the link write the request and readiness lines that are checked at the end.
  Utils::VERBOSE_MODE = true;
  // One input and two outputs, so `channel_ready` has two events.
  Bench<1, 2> bench;
  auto& module = bench.add("T");
  module.add_preceding_module_connection_name("i0");
  for (const char* name : {"o0", "o1"}) {
    module.add_following_module_connection_name(name);
    module.add_interface(ModuleInterface(name, "DEFAULT_IF", false, false));
  }
  std::vector<std::pair<int, sc_time>> ready;
  // Each method process records which output became ready and when. `dont_initialize` keeps them
  // from firing once at time 0 with no notification.
  for (int o = 0; o < 2; o++) {
    sc_core::sc_spawn_options options;
    options.spawn_method();
    options.dont_initialize();
    options.set_sensitivity(&module.channel_ready[o]);
    sc_core::sc_spawn([&, o] { ready.emplace_back(o, sc_core::sc_time_stamp()); }, nullptr, &options);
  }
  sc_core::sc_spawn([&] {
    // Maps each destination to the output indices waiting for it. Destination 3 holds both
    // outputs, −1 holds output 1, and 4 holds output 0.
    module.pending_outputs[3] = {0, 1};
    module.pending_outputs[-1] = {1};
    module.pending_outputs[4] = {0};

    // A destination that needs configuration: nothing is released yet.
    module.question_manager_b_transport(2, 4);
    EXPECT_EQ(module.pending_outputs[4], std::vector<int>{0});
    EXPECT_TRUE(ready.empty());

    // The sink testbench is always ready: released before the call returns.
    sc_core::wait(us(1));
    module.question_manager_b_transport(2, -1);
    EXPECT_TRUE(module.pending_outputs[-1].empty());

    sc_core::wait(us(1));
    // At 2 us the manager reports module 3 ready. The extra delta lets the module notify outputs 0
    // and 1 before the map is checked.
    EXPECT_EQ(bench.manager.send_ready(0, 3), tlm::TLM_OK_RESPONSE);
    sc_core::wait(SC_ZERO_TIME);
    // The released destination keeps its entry, now empty. Destination 4 is still untouched.
    EXPECT_EQ(module.pending_outputs.count(3), 1u);
    EXPECT_TRUE(module.pending_outputs[3].empty());
    EXPECT_EQ(module.pending_outputs[4], std::vector<int>{0});

    // An address the module does not serve is refused.
    int word = 0;
    // Address 2 sent on the downlink is not one the module serves, and gets an address error.
    EXPECT_EQ(bench.manager.send(0, 2, reinterpret_cast<unsigned char*>(&word)), tlm::TLM_ADDRESS_ERROR_RESPONSE);
  });
  sc_core::sc_start(us(10));

  // Two method processes fire at 2 us in no fixed order, so ties are sorted by output index before
  // comparing.
  std::sort(ready.begin(), ready.end(), [](const std::pair<int, sc_time>& a, const std::pair<int, sc_time>& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  EXPECT_EQ(ready, (std::vector<std::pair<int, sc_time>>{{1, us(1)}, {0, us(2)}, {1, us(2)}}));
  // Only the module's two questions travel up. The manager's ready message and the refused send
  // add no uplink.
  EXPECT_EQ(bench.manager.kinds_and_values(), (std::vector<std::pair<int, int>>{{2, 4}, {2, -1}}));
  std::string text = bench.log.contents();
  for (const char* line : {"0 s: T sending a request to the manager using the uplink (check socket)\n",
                           "1 us: T: Channel 1 ready\n", "2 us: T: Module 3 ready\n", "2 us: T: Channel 0 ready\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Checks that an error reply from the manager reaches the caller as a `TLM-2` report.
TEST(ModuleLink, ErrorStatusFromTheManagerIsReported) {
  Bench<> bench;
  auto& module = bench.add("T");
  // Makes `TLM-2` errors throw, so the spawned thread can catch the report instead of the
  // simulation stopping.
  sc_core::sc_report_handler::set_actions("TLM-2", sc_core::SC_ERROR, sc_core::SC_THROW);
  std::string type, message;
  sc_core::sc_spawn([&] {
    try {
      module.question_manager_b_transport(7, 0);
    } catch (const sc_core::sc_report& report) {
      type = report.get_msg_type();
      message = report.get_msg();
    }
  });
  sc_core::sc_start(us(1));
  EXPECT_EQ(type, "TLM-2");
  EXPECT_EQ(message, "Response error from manager b_transport");
  // The failed question was still recorded once by the manager, with kind 7.
  ASSERT_EQ(bench.manager.uplinks.size(), 1u);
  EXPECT_EQ(bench.manager.uplinks[0].kind, 7);
}

// A start signalled between the end of an activation and the body's wait for
// the next one must not be lost.
Module<1, 1>* g_restarted = nullptr;
// Start time of each activation of `restart_in_window_body`.
std::vector<sc_time> g_starts;

// After its first activation, the body signals a new start at 1 us while it is still busy. It only
// reaches `wait_for_update_user_algorithm` at 2 us.
void restart_in_window_body(User_algorithm_interface<1, 1>& m) {
  while (true) {
    m.b_execution_requested();
    g_starts.push_back(sc_core::sc_time_stamp());
    m.end_of_algorithm();
    if (g_starts.size() == 1) {
      sc_core::wait(us(1));
      // The manager reruns the task while the body is still busy.
      g_restarted->send_start_algorithm_event();
      sc_core::wait(us(1));
    }
    m.wait_for_update_user_algorithm();
    if (m.kill_user_algorithm()) return;
  }
}

// Expects the second activation at 2 us. That is when the body next asks for execution, showing
// that the start signalled at 1 us was kept.
TEST(ModuleExecution, StartBeforeTheWaitForUpdateIsNotLost) {
  Bench<> bench;
  auto& module = bench.add("T");
  // The body is a plain function, so it reaches the module through this global.
  g_restarted = &module;
  module.implementation_vector.push_back(ModuleImplementation(
      "SW", Software, reinterpret_cast<void (*)(void*)>(&restart_in_window_body), us(1), us(1), 100, 0, 0));
  sc_core::sc_spawn([&] {
    module.set_current_implementation("SW");
    module.send_start_algorithm_event();
  });
  sc_core::sc_start(us(10));
  EXPECT_EQ(g_starts, (std::vector<sc_time>{SC_ZERO_TIME, us(2)}));
}

}  // namespace

namespace {

// The generic body on a real module: its reports, its send and its end, in the
// order the manager sees them.
TEST(ModuleExecution, UplinkSequenceOfAGenericBodyActivation) {
  // Runs the generic body on a real module wired to a sink on both sides.
  Bench<> bench;
  auto& module = bench.add("T");
  module.add_preceding_module_connection_name("in");
  module.add_following_module_connection_name("out");
  // The only input carries nothing before the first activation ends.
  module.add_interface(ModuleInterface("in", "DEFAULT_IF", false, true));
  module.add_interface(ModuleInterface("out", "DEFAULT_IF", false, false));
  // Destination −1 is the sink, which never needs a ready message, so the send goes out at once.
  std::vector<int> destinations = {-1};
  module.set_following_modules_list(destinations);
  module.preceding_list = {-1};
  module.implementation_vector.push_back(ModuleImplementation(
      "SW", Software, reinterpret_cast<void (*)(void*)>(&random_bcet_wcet_sw<1, 1>), us(10), us(4), 100, 0, 0));
  // Mode 0 makes the generic body use the WCET, 10 us, so the activation ends at 11 us.
  tasks_execution_time = 0;
  sc_core::sc_spawn([&] {
    sc_core::wait(us(1));
    module.set_current_implementation("SW");
    module.send_start_algorithm_event();
  });
  sc_core::sc_start(us(100));

  // The body sends its question for destination −1 and its end at 11 us. No kind 4 record appears,
  // unlike `two_slice_body`, which calls `compute`.
  std::vector<UplinkRecord> expected = {
      {0, 3, IDLE, us(1)}, {0, 3, WAITING, us(1)}, {0, 3, RUNNING, us(1)}, {0, 2, -1, us(11)}, {0, 1, 0, us(11)},
  };
  EXPECT_EQ(bench.manager.uplinks, expected);
  EXPECT_EQ(module.get_nb_processed_transactions(), 1);
}

}  // namespace
