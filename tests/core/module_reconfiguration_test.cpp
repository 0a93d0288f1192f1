// Implementations of a task module, the switch between them and its reconfiguration thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fake_manager.h"
#include "module.h"

using sc_core::sc_time;
using sc_core::SC_US;

namespace {

// Builds a time in microseconds, so the expected stamps print as "N us".
sc_time us(double v) { return sc_time(v, SC_US); }

// Every implementation built here is software, with a worst case of 10 us and a best case of 5 us.
// A null body suits tests that never start one.
ModuleImplementation implementation(const std::string& name, void (*body)(User_algorithm_interface<1, 1>&) = nullptr) {
  return ModuleImplementation(name, Software, reinterpret_cast<void (*)(void*)>(body), us(10), us(5), 100, 0, 0);
}

// The module is bound to a fake manager and a data peer, so all its sockets are connected before
// the simulation starts. It has no trace file.
struct Bench {
  TestLog log;
  FakeManager manager{"manager"};
  DataPeer peer{"peer"};
  ModuleProbe<1, 1> module{"T", reconf_thread_standard<1, 1>, log.stream, nullptr, "QLM/App"};
  Bench() {
    manager.bind(module);
    peer.bind(module);
  }
};

// --- body bookkeeping ---

std::vector<std::string> g_events;
// g_alive counts the bodies currently inside tagged_body, and g_max_alive keeps the highest count
// seen, which shows whether two bodies ever overlapped.
int g_alive = 0;
int g_max_alive = 0;
// Holds the interface the last started body received, so the test can check which object the
// bodies were given.
User_algorithm_interface<1, 1>* g_interface = nullptr;

// Appends "what@time" using the stamp's printed form, for example "A runs@1 us".
void record(const std::string& what) {
  std::ostringstream text;
  text << what << "@" << sc_core::sc_time_stamp();
  g_events.push_back(text.str());
}

// Each Tag gives a separate function, so implementations A and B have bodies that can be told
// apart in the record.
template <char Tag>
void tagged_body(User_algorithm_interface<1, 1>& m) {
  g_alive++;
  g_max_alive = std::max(g_max_alive, g_alive);
  g_interface = &m;
  record(std::string(1, Tag) + " start");
  while (true) {
    m.b_execution_requested();
    record(std::string(1, Tag) + " runs");
    m.end_of_algorithm();
    m.wait_for_update_user_algorithm();
    // After each activation the body waits for an update. A set kill flag makes it leave the loop,
    // record its return and give up its count.
    if (m.kill_user_algorithm()) break;
  }
  record(std::string(1, Tag) + " returns");
  g_alive--;
}

// Trace: at 1 us A is set and started, so A is spawned and runs at once. At 5 us B is set while A
// waits for an update. At 7 us the start wakes A, which returns, and then B is spawned and runs.
// At 10 us B runs again.
TEST(ModuleReconfiguration, NewBodyStartsOnlyAfterTheOldOneEnded) {
  Bench bench;
  bench.module.implementation_vector = {implementation("A", &tagged_body<'A'>), implementation("B", &tagged_body<'B'>)};
  sc_core::sc_spawn([&] {
    sc_core::wait(us(1));
    bench.module.set_current_implementation("A");
    // This start both spawns body A and is taken by it, giving "A start" and "A runs" at the same
    // time.
    bench.module.send_start_algorithm_event();
    sc_core::wait(us(4));
    // The old body still waits for its next start: nothing new is spawned yet.
    bench.module.set_current_implementation("B");
    // Switching to a different implementation sets the kill flag at once, though the old body only
    // sees it once it next wakes.
    EXPECT_TRUE(bench.module.kill_user_algorithm());
    sc_core::wait(us(2));
    record("start sent");
    bench.module.send_start_algorithm_event();
    sc_core::wait(us(3));
    // Same implementation again: the running body takes the next activation.
    bench.module.set_current_implementation("B");
    // Setting the implementation that is already current leaves the kill flag clear, so the
    // running body stays.
    EXPECT_FALSE(bench.module.kill_user_algorithm());
    bench.module.send_start_algorithm_event();
  });
  sc_core::sc_start(us(50));

  EXPECT_EQ(g_events, (std::vector<std::string>{"A start@1 us", "A runs@1 us", "start sent@7 us", "A returns@7 us",
                                                "B start@7 us", "B runs@7 us", "B runs@10 us"}));
  EXPECT_EQ(g_max_alive, 1);
  // The body receives the module itself through its user-algorithm view, not a separate object.
  User_algorithm_interface<1, 1>* module_view = &bench.module;
  EXPECT_EQ(g_interface, module_view);
}

TEST(ModuleReconfiguration, CurrentImplementationAndItsQueries) {
  // Verbose mode is needed for the implementation change to be written to the log.
  Utils::VERBOSE_MODE = true;
  Bench bench;
  ModuleImplementation hw = implementation("HW");
  ModuleImplementation sw = implementation("SW");
  sw.set_nb_preemption_points(2);
  sw.set_use_context_switch_mode(true);
  // This third entry repeats the name "SW". Lookups stop at the first match, index 1, which is why
  // the worst case read later is 10 us and not 99 us.
  ModuleImplementation duplicate("SW", Hardware, nullptr, us(99), us(98), 1, 0, 0);
  bench.module.implementation_vector = {hw, sw, duplicate};

  EXPECT_FALSE(bench.module.has_current_implementation());
  // With no current implementation the current ID is -1, and both queries throw std::out_of_range
  // instead of returning a value.
  EXPECT_THROW(bench.module.get_WCET(), std::out_of_range);
  EXPECT_THROW(bench.module.get_current_implementation_fullname(), std::out_of_range);
  // The context-switch flag is looked up by name, so it works before any implementation is
  // current.
  EXPECT_TRUE(bench.module.use_context_switch_mode("SW"));
  EXPECT_FALSE(bench.module.use_context_switch_mode("HW"));

  sc_core::sc_spawn([&] {
    sc_core::wait(us(3));
    // The change is made at 3 us, so both log lines it writes carry that stamp.
    bench.module.set_current_implementation("SW");
  });
  sc_core::sc_start(us(10));

  EXPECT_EQ(bench.module.get_current_implementation_id(), 1);
  EXPECT_TRUE(bench.module.has_current_implementation());
  EXPECT_EQ(bench.module.get_current_implementation_fullname(), "T.SW");
  EXPECT_EQ(bench.module.get_current_implementation().get_name(), "SW");
  EXPECT_EQ(bench.module.get_WCET(), us(10));
  EXPECT_EQ(bench.module.get_BCET(), us(5));
  EXPECT_EQ(bench.module.get_nb_preemption_points(), 2);
  std::string text = bench.log.contents();
  // The expected text is the change notice followed by the request line, both stamped 3 us.
  EXPECT_NE(text.find("3 us: Module T: Changing current implementation to SW (1)\n3 us: TSending request to change conf\n"),
            std::string::npos)
      << text;

  // The two views of the implementation list hand out equal, independent copies.
  const Manager_interface& manager_view = bench.module;
  // The same module is read through two of its interfaces, and both must return the same list.
  Reconf_thread_interface& thread_view = bench.module;
  std::vector<ModuleImplementation> a = manager_view.get_implementation_vector();
  std::vector<ModuleImplementation> b = thread_view.get_implementation_vector();
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  for (std::size_t k = 0; k < 3; k++) {
    EXPECT_EQ(a[k].get_name(), b[k].get_name());
    EXPECT_EQ(a[k].get_worst_case_execution_time(), b[k].get_worst_case_execution_time());
  }
  // Changing the returned copy leaves the module's own list as it was, which shows the vector is
  // returned by value.
  a[0].set_worst_case_execution_time(us(1));
  EXPECT_EQ(bench.module.implementation_vector[0].get_worst_case_execution_time(), us(10));
}

// The channel counts the implementation and the interfaces give, as logged
// before the priority channels are set apart.
TEST(ModuleReconfiguration, FreeChannelsFollowTheImplementation) {
  Utils::VERBOSE_MODE = true;
  Bench bench;
  ModuleImplementation provides_three = implementation("Three");
  // "Three" provides 3 channels of type DEFAULT_IF, while "None" provides no channel count of its
  // own.
  provides_three.add_physical_channels("DEFAULT_IF", 3);
  ModuleImplementation provides_none = implementation("None");
  bench.module.implementation_vector = {provides_three, provides_none};
  // Interfaces a and b are DEFAULT_IF, and c, d and e are type T. The priority flags are set on a,
  // c and d.
  bench.module.add_interface(ModuleInterface("a", "DEFAULT_IF", true, false));
  bench.module.add_interface(ModuleInterface("b", "DEFAULT_IF", false, false));
  bench.module.add_interface(ModuleInterface("c", "T", true, false));
  bench.module.add_interface(ModuleInterface("d", "T", true, false));
  bench.module.add_interface(ModuleInterface("e", "T", false, false));

  std::vector<std::string> blocks;
  // Looks back from the end of the log to the second-to-last map header and collects the lines
  // with free channels from there up to the next header.
  auto first_block = [&] {
    std::vector<std::string> lines = bench.log.lines();
    std::string block;
    auto start = std::find(lines.rbegin(), lines.rend(), "Physical channel map state");
    // The last two blocks belong to this change; take the first of them.
    start = std::find(start + 1, lines.rend(), "Physical channel map state");
    // base() of a reverse iterator points one element past it in forward order, so the walk starts
    // on the line after the header found.
    for (auto it = start.base(); it != lines.end() && *it != "Physical channel map state"; ++it)
      if (it->find(" channel(s) free") != std::string::npos) block += *it + "|";
    return block;
  };
  sc_core::sc_spawn([&] {
    // Trace: "Three" gives DEFAULT_IF its own count of 3. T has no count from the implementation,
    // so it takes the module's value, which the test expects to be 3, the number of T interfaces.
    bench.module.set_current_implementation("Three");
    blocks.push_back(first_block());
    // With no count from "None", DEFAULT_IF drops to 2, the number of DEFAULT_IF interfaces, while
    // T stays at 3.
    bench.module.set_current_implementation("None");
    blocks.push_back(first_block());
    // Setting it again rebuilds the map all the same.
    bench.module.set_current_implementation("None");
    blocks.push_back(first_block());
  });
  sc_core::sc_start(us(1));

  EXPECT_EQ(blocks, (std::vector<std::string>{"DEFAULT_IF: 3 channel(s) free|T: 3 channel(s) free|",
                                              "DEFAULT_IF: 2 channel(s) free|T: 3 channel(s) free|",
                                              "DEFAULT_IF: 2 channel(s) free|T: 3 channel(s) free|"}));
  std::string text = bench.log.contents();
  EXPECT_NE(text.find("Updating channel resources for interface DEFAULT_IF with value 3\n"), std::string::npos);
  // With no count from the implementation, the log names the module value as the source instead of
  // a number.
  EXPECT_NE(text.find("Updating channel resources for interface T with module value\n"), std::string::npos);
}

TEST(ModuleReconfiguration, SendStartAlgorithmEventWakesBothWaits) {
  Bench bench;
  std::vector<std::string> order;
  // Stays 0 until the starting process records the delta count just before it sends the start.
  sc_dt::uint64 start_delta = 0;
  sc_core::sc_spawn([&] {
    // This waiter wakes in the same delta in which the start is sent.
    sc_core::wait(bench.module.update_user_algorithm());
    order.push_back("update " + std::to_string(sc_core::sc_delta_count() - start_delta));
  });
  sc_core::sc_spawn([&] {
    // This call returns one delta after the start is sent, so the update waiter records first.
    bench.module.b_execution_requested();
    order.push_back("started " + std::to_string(sc_core::sc_delta_count() - start_delta));
  });
  sc_core::sc_spawn([&] {
    sc_core::wait(us(1));
    start_delta = sc_core::sc_delta_count();
    bench.module.send_start_algorithm_event();
  });
  sc_core::sc_start(us(2));
  EXPECT_EQ(order, (std::vector<std::string>{"update 0", "started 1"}));
}

TEST(ModuleReconfiguration, HasImplementationAndFits) {
  Bench bench;
  struct Case {
    const char* full_name;
    bool expected;
  };
  // The bench module has no implementations, so the result depends only on the full name. It
  // matches when the part before the dot is exactly "T", whatever follows the dot.
  for (const Case& c : {Case{"T.X", true}, Case{"T.HW", true}, Case{"U.HW", false}, Case{"TT.HW", false}}) {
    TaskImplementation ti(c.full_name, 0, 0, 0);
    EXPECT_EQ(bench.module.has_implementation(ti), c.expected) << c.full_name;
  }
  RZ hosts_task("RZ_a", {TaskImplementation("U.HW", 0, 0, 0), TaskImplementation("T.HW", 0, 0, 0)}, Hardware);
  RZ hosts_other("RZ_b", {TaskImplementation("U.HW", 0, 0, 0)}, Hardware);
  RZ hosts_nothing("RZ_c", {}, Hardware);
  // A zone fits when it lists at least one implementation this module has. A zone listing only
  // other tasks, or nothing at all, does not fit.
  EXPECT_TRUE(bench.module.fits(&hosts_task));
  EXPECT_FALSE(bench.module.fits(&hosts_other));
  EXPECT_FALSE(bench.module.fits(&hosts_nothing));
}

TEST(ModuleReconfigurationDeathTest, UnknownImplementationNamesEndWithStatus3) {
  auto set_unknown = [] {
    TestLog log;
    // The module is built inside the lambda, so it exists only in the child process that
    // EXPECT_EXIT creates.
    Module<1, 1> module("T", reconf_thread_standard<1, 1>, log.stream, nullptr, "A/B");
    module.implementation_vector = {implementation("HW")};
    module.set_current_implementation("nope");
  };
  // An unknown name ends the process with status 3 and one line on stderr, which is the stream
  // EXPECT_EXIT matches.
  EXPECT_EXIT(set_unknown(), testing::ExitedWithCode(3), "^ERROR: Implementation not found!\n$");

  auto ask_context_switch = [] {
    TestLog log;
    Module<1, 1> module("T", reconf_thread_standard<1, 1>, log.stream, nullptr, "A/B");
    module.implementation_vector = {implementation("HW")};
    // The name lookup for the context-switch flag fails in the same way but writes its own message
    // naming the module.
    module.use_context_switch_mode("nope");
  };
  EXPECT_EXIT(ask_context_switch(), testing::ExitedWithCode(3),
              "^T: Unable to retrieve implementation by its name\\.\\.\\. Implementation name: nope\\. Exiting\n$");
}

}  // namespace
