// Waiting-queue entries and zone configuration requests.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <systemc>

#include "configuration_request.h"
#include "module_interfaces.h"
#include "scheduler_request.h"
#include "task_implementation.h"

using sc_core::sc_time;
using sc_core::SC_NS;
using sc_core::SC_US;

namespace {

// Zones are only compared and printed as pointers here, never dereferenced.
alignas(8) char zone_storage[2][8];
// Two distinct 8-byte-aligned addresses, so zone_a and zone_b differ as pointers, which the
// equality and fits cases rely on.
RZ* const zone_a = reinterpret_cast<RZ*>(zone_storage[0]);
RZ* const zone_b = reinterpret_cast<RZ*>(zone_storage[1]);

// A do-nothing function handed to ModuleImplementation.
void body(void*) {}

// Answers every operation with a value of its own and records what it was asked.
class FakeTask : public Task_to_schedule_interface {
 public:
  // Mutable because the const overrides also record their calls.
  mutable std::vector<std::string> calls;
  mutable const TaskImplementation* seen_implementation = nullptr;
  RZ* seen_zone = nullptr;
  // 7 is the answer the priority check expects; set_task_priority overwrites it.
  int priority = 7;

  sc_time get_deadline_time() const override { return log("deadline_time", sc_time(1, SC_NS)); }
  sc_time get_task_deadline() const override { return log("task_deadline", sc_time(2, SC_NS)); }
  sc_time get_task_period() const override { return log("period", sc_time(3, SC_NS)); }
  sc_time get_task_offset() const override { return log("offset", sc_time(4, SC_NS)); }
  int get_task_priority() const override { return log("priority", priority); }
  bool has_implementation(TaskImplementation& implementation) const override {
    seen_implementation = &implementation;
    return log("has_implementation", true);
  }
  bool fits(RZ* zone) override {
    seen_zone = zone;
    // True only for zone_b, so a request that forwards fits answers true for zone_b.
    return log("fits", zone == zone_b);
  }
  std::string getName() const override { return log("getName", std::string("App.Task_B")); }
  sc_time get_new_period_start_time() const override { return log("period_start", sc_time(5, SC_NS)); }
  void set_task_priority(int p) override {
    log("set_priority", 0);
    priority = p;
  }
  ModuleImplementation get_current_implementation() override {
    return log("current_implementation",
               ModuleImplementation("Impl_2", Hardware, &body, sc_time(9, SC_US), sc_time(0, SC_NS), 1, 2, 3));
  }
  bool has_current_implementation() override { return log("has_current", false); }
  std::vector<int> getFollowingList() const override { return log("following", std::vector<int>{4, 5}); }
  std::vector<int> getPrecedingList() const override { return log("preceding", std::vector<int>{1}); }

 private:
  // Appends the operation name and hands the value back unchanged, so each override stays a single
  // return.
  template <typename T>
  T log(const char* op, T value) const {
    calls.push_back(op);
    return value;
  }
};

}  // namespace

TEST(SchedulerRequest, ForwardsEveryOperationToItsTask) {
  FakeTask task;
  // 3 is the owner checked at the end of the test.
  SchedulerRequest request(&task, 3);
  TaskImplementation implementation;

  // Distinct answers per operation: a call wired to the wrong one shows.
  struct Check {
    const char* op;
    std::function<void()> run;
  };
  const std::vector<Check> checks{
      {"deadline_time", [&] { EXPECT_EQ(request.get_deadline_time(), sc_time(1, SC_NS)); }},
      {"task_deadline", [&] { EXPECT_EQ(request.get_task_deadline(), sc_time(2, SC_NS)); }},
      {"period", [&] { EXPECT_EQ(request.get_task_period(), sc_time(3, SC_NS)); }},
      {"offset", [&] { EXPECT_EQ(request.get_task_offset(), sc_time(4, SC_NS)); }},
      {"priority", [&] { EXPECT_EQ(request.get_task_priority(), 7); }},
      {"has_implementation",
       [&] {
         EXPECT_TRUE(request.has_implementation(implementation));
         EXPECT_EQ(task.seen_implementation, &implementation);
       }},
      {"fits",
       [&] {
         EXPECT_TRUE(request.fits(zone_b));
         EXPECT_EQ(task.seen_zone, zone_b);
       }},
      {"getName", [&] { EXPECT_EQ(request.getName(), "App.Task_B"); }},
      {"period_start", [&] { EXPECT_EQ(request.get_new_period_start_time(), sc_time(5, SC_NS)); }},
      {"set_priority",
       [&] {
         request.set_task_priority(12);
         EXPECT_EQ(task.priority, 12);
       }},
      {"current_implementation",
       [&] {
         ModuleImplementation current = request.get_current_implementation();
         EXPECT_EQ(current.get_name(), "Impl_2");
         EXPECT_EQ(current.get_best_case_execution_time(), sc_time(9, SC_US));
       }},
      {"has_current", [&] { EXPECT_FALSE(request.has_current_implementation()); }},
      {"following", [&] { EXPECT_EQ(request.getFollowingList(), (std::vector<int>{4, 5})); }},
      {"preceding", [&] { EXPECT_EQ(request.getPrecedingList(), (std::vector<int>{1})); }},
  };
  // Clearing the record before each check and expecting exactly one entry catches both a call sent
  // to the wrong operation and an extra call.
  for (const Check& c : checks) {
    task.calls.clear();
    c.run();
    EXPECT_EQ(task.calls, std::vector<std::string>{c.op}) << c.op;
  }
  EXPECT_EQ(request.get_request_owner(), 3);
}

TEST(SchedulerRequest, CopiesShareTheTaskAndKeepTheOwner) {
  FakeTask task;
  // A task module, the task itself, the source testbenches of applications 0 and 2.
  for (int owner : {5, 3, ~0, ~2}) {
    // ~0 and ~2 are -1 and -3, so negative owners are kept as given too.
    const SchedulerRequest original(&task, owner);
    SchedulerRequest copy = original;
    // Setting the priority through the copy and reading it through the original shows that both
    // reach the same task.
    copy.set_task_priority(owner + 100);
    EXPECT_EQ(original.get_task_priority(), owner + 100);
    EXPECT_EQ(copy.get_request_owner(), owner);
    EXPECT_EQ(original.get_request_owner(), owner);
  }
  EXPECT_EQ(SchedulerRequest(&task, ~0).get_request_owner(), -1);
}

TEST(SchedulerRequest, RefusesANullTask) {
  // A null task is refused at construction, before any call could be forwarded to it.
  EXPECT_THROW(SchedulerRequest(nullptr, 0), std::invalid_argument);
}

TEST(ConfigurationRequest, DefaultValueAndFields) {
  // A default request is task 0, implementation 0 and no zone.
  const ConfigurationRequest empty;
  EXPECT_EQ(empty.getTaskID(), 0);
  EXPECT_EQ(empty.getTaskImplementationID(), 0);
  EXPECT_EQ(empty.getHostingRZ(), nullptr);

  const ConfigurationRequest r(3, 1, zone_a);
  EXPECT_EQ(r.getTaskID(), 3);
  EXPECT_EQ(r.getTaskImplementationID(), 1);
  EXPECT_EQ(r.getHostingRZ(), zone_a);
}

TEST(ConfigurationRequest, EqualOnlyWhenAllThreeFieldsAre) {
  const ConfigurationRequest base(3, 1, zone_a);
  struct Case {
    ConfigurationRequest other;
    bool equal;
  };
  const Case cases[] = {
      {ConfigurationRequest(3, 1, zone_a), true},
      {ConfigurationRequest(3, 1, zone_b), false},  // same task and implementation, other zone
      {ConfigurationRequest(4, 1, zone_a), false},
      {ConfigurationRequest(3, 0, zone_a), false},
      {ConfigurationRequest(1, 3, zone_a), false},  // fields swapped
      {ConfigurationRequest(), false},
  };
  // Each case is compared from both sides.
  for (const Case& c : cases) {
    EXPECT_EQ(base == c.other, c.equal) << c.other;
    EXPECT_EQ(c.other == base, c.equal) << c.other;
  }
  // So a request for task 0, implementation 0 and no zone cannot be told apart from a default one.
  EXPECT_TRUE(ConfigurationRequest() == ConfigurationRequest(0, 0, nullptr));
}

TEST(ConfigurationRequest, PrintsTaskImplementationAndZonePointer) {
  std::ostringstream pointer_text;
  // The expected text uses the same pointer formatting as the output operator, so it does not
  // depend on how the platform prints pointers. A null zone prints as 0.
  pointer_text << static_cast<const void*>(zone_a);

  std::ostringstream out;
  out << ConfigurationRequest(3, 1, zone_a) << "|" << ConfigurationRequest(3, 1, nullptr);
  EXPECT_EQ(out.str(), "Request(3, 1, " + pointer_text.str() + ")|Request(3, 1, 0)");
}

namespace {

// Reads a zone's request buffer the way the zone's configuration thread does.
struct BufferReader : sc_core::sc_module {
  // sc_buffer notifies value_changed_event on every write, even of an equal value, which the
  // repeated write relies on. An sc_signal would stay silent for the equal value.
  sc_core::sc_buffer<ConfigurationRequest> buffer;
  std::vector<ConfigurationRequest> received;
  ConfigurationRequest initial;

  SC_HAS_PROCESS(BufferReader);
  explicit BufferReader(sc_core::sc_module_name name) : sc_core::sc_module(name), buffer("buffer") {
    SC_THREAD(read);
    SC_THREAD(write);
  }
  void read() {
    // Read before any write, so it holds the default-constructed request.
    initial = buffer.read();
    for (;;) {
      wait(buffer.value_changed_event());
      received.push_back(buffer.read());
    }
  }
  void write() {
    // The writes land at 1, 2 and 3 ns, each in its own time step, so the reader wakes once per
    // write.
    wait(1, SC_NS);
    buffer.write(ConfigurationRequest(2, 1, zone_a));
    wait(1, SC_NS);
    buffer.write(ConfigurationRequest(2, 1, zone_a));  // the same order again must wake the reader
    wait(1, SC_NS);
    buffer.write(ConfigurationRequest(5, 0, zone_b));
  }
};

}  // namespace

TEST(ConfigurationRequest, ZoneBufferWakesItsReaderOnEveryWrite) {
  BufferReader reader("reader");
  // 10 ns is past the last write at 3 ns.
  sc_core::sc_start(10, SC_NS);
  EXPECT_TRUE(reader.initial == ConfigurationRequest());
  const std::vector<ConfigurationRequest> expected{ConfigurationRequest(2, 1, zone_a),
                                                   ConfigurationRequest(2, 1, zone_a),
                                                   ConfigurationRequest(5, 0, zone_b)};
  ASSERT_EQ(reader.received.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(reader.received[i] == expected[i]) << i;
}
