/*
 * Implements the manager's scheduler interface over plain containers that a test fills and reads
 * directly. Tasks and zones take their index as id, current_module maps a zone to its occupant,
 * and queue with cursor models the manager's walk over waiting requests. Each call that moves the
 * cursor or acts on a task or zone appends a text such as "configure(RZ0,A,1,-1)" to calls, so a
 * test can compare the exact order of a handler's actions. A test builds the scene with add_zone,
 * add_task, occupy and request, runs a handler through run_in_thread because emulation and
 * configuration call wait, and then checks calls, queue and task_states.
 */
#ifndef TESTS_POLICIES_FAKE_SCHEDULER_H
#define TESTS_POLICIES_FAKE_SCHEDULER_H

// A stand-in for the reconfiguration manager as the scheduling policies see
// it: tasks with states, zones with their occupants, a waiting queue with the
// manager's cursor rules, the operating-point table, and a log of every call
// that walks the queue or acts on the manager.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <systemc>

#include "manager_interfaces.h"
#include "reconfigurable_zone.h"
#include "rz_config.h"
#include "scheduler_request.h"
#include "states.h"
#include "task_implementation.h"

namespace fake {

// A task module as a waiting request sees it.
class FakeTask : public Task_to_schedule_interface {
 public:
  // The deadline defaults to 10 ms and both deadline getters return it; the period stays zero
  // unless a test assigns it.
  explicit FakeTask(std::string name, sc_core::sc_time deadline = sc_core::sc_time(10, sc_core::SC_MS))
      : name(std::move(name)), deadline(deadline) {}

  sc_core::sc_time get_deadline_time() const override { return deadline; }
  sc_core::sc_time get_task_deadline() const override { return deadline; }
  sc_core::sc_time get_task_period() const override { return period; }
  sc_core::sc_time get_task_offset() const override { return sc_core::SC_ZERO_TIME; }
  int get_task_priority() const override { return priority; }
  // An implementation belongs to this task when its task name equals the task's name, so every
  // fake task of that name shares it.
  bool has_implementation(TaskImplementation& implementation) const override {
    return implementation.getTaskName() == name;
  }
  // Every zone fits every fake task, so placement depends only on the compatible lists and the
  // mapping.
  bool fits(RZ*) override { return true; }
  std::string getName() const override { return name; }
  sc_core::sc_time get_new_period_start_time() const override { return sc_core::SC_ZERO_TIME; }
  void set_task_priority(int p) override { priority = p; }
  ModuleImplementation get_current_implementation() override {
    // Callers that check has_current_implementation first get false and never reach this throw.
    throw std::logic_error("FakeTask::get_current_implementation is not modelled");
  }
  bool has_current_implementation() override { return false; }
  std::vector<int> getFollowingList() const override { return {}; }
  std::vector<int> getPrecedingList() const override { return {}; }

  std::string name;
  sc_core::sc_time deadline;
  sc_core::sc_time period = sc_core::SC_ZERO_TIME;
  int priority = 0;
};

// Implementation record "task.impl" with the figures the policies read.
inline TaskImplementation make_implementation(const std::string& full_name, const std::string& netlist,
                                              sc_core::sc_time wcet, double p_run,
                                              int compressed_reconfiguration_ns = 0) {
  // Only the reconfiguration time of the three constructor figures is settable here; the other two
  // are passed as zero.
  TaskImplementation implementation(full_name, compressed_reconfiguration_ns, 0, 0);
  implementation.setNetlistName(netlist);
  implementation.setWorstCaseExecutionTime(wcet);
  implementation.setPrun(p_run);
  return implementation;
}

class FakeScheduler : public Scheduler_interface {
 public:
  // Fills properties from the configuration table before any zone is added; add_zone and every
  // property lookup read it.
  FakeScheduler() { RZ_config::initRZConfigTable(properties); }
  ~FakeScheduler() override = default;

  // ---- Building the scene ----

  // Adds a task (its id is its index) in the given state.
  int add_task(const std::string& name, Task_state state = INACTIVE) {
    // tasks and task_states grow together, so a task's id indexes both.
    tasks.push_back(std::make_unique<FakeTask>(name));
    task_states.push_back(state);
    return static_cast<int>(tasks.size()) - 1;
  }

  // Adds a zone or core (its id is its index), owned by the fake. Hardware zones
  // take the fabric domain, cores the domain stored under their own name.
  RZ* add_zone(const std::string& name, PEImplementation type, std::vector<TaskImplementation> implementations,
               int slices = 0) {
    zones.push_back(std::make_unique<RZ>(name, implementations, type));
    // Each zone sits behind a unique_ptr, so this pointer stays valid when later zones grow the
    // vector, and it is the key used in current_module.
    RZ* zone = zones.back().get();
    // A count of zero or less leaves the zone's resources unset.
    if (slices > 0) {
      std::map<std::string, int> resources{{"Slice", slices}};
      zone->setResources(resources);
    }
    // Without a table entry or a domain, the zone keeps its own point; with one, it shares the
    // domain's name and current point, which Scheduler_get_current_fct_point then returns.
    auto entry = properties.find(property_key(zone));
    if (entry != properties.end() && entry->second != nullptr && entry->second->domain != nullptr) {
      zone->setGroupDomainName(entry->second->domain->name);
      zone->setConfigFctPoint(entry->second->domain->current_point);
    }
    return zone;
  }

  // Puts task on zone with the zone's implementation index, as a configuration would.
  void occupy(RZ* zone, int task, int implementation_index, Task_state state) {
    // Overwrites any earlier occupant and state without checking them and records no call.
    current_module[zone] = task;
    zone->setCurrentImplementationID(implementation_index);
    task_states.at(task) = state;
  }

  void set_compatible(int task, std::vector<RZ*> list) { compatible[task] = std::move(list); }

  // Appends a request of task for owner to the waiting queue.
  void request(int task, int owner) { queue.emplace_back(tasks.at(task).get(), owner); }
  // The same for a periodic task's request, which carries its activation's deadline.
  void request(int task, int owner, sc_core::sc_time activation_deadline) {
    queue.emplace_back(tasks.at(task).get(), owner, activation_deadline);
  }

  std::vector<RZ*> zone_list() const {
    std::vector<RZ*> list;
    for (const auto& z : zones) list.push_back(z.get());
    return list;
  }

  // Recorded calls whose text starts with prefix, in call order.
  std::vector<std::string> calls_starting_with(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& c : calls) {
      if (c.compare(0, prefix.size(), prefix) == 0) found.push_back(c);
    }
    return found;
  }

  // Lines written to the output stream so far.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(log.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::vector<std::string> queued_task_names() const {
    std::vector<std::string> names;
    for (const auto& r : queue) names.push_back(r.getName());
    return names;
  }

  // ---- Scene ----

  std::vector<std::unique_ptr<FakeTask>> tasks;
  std::vector<Task_state> task_states;
  std::vector<std::unique_ptr<RZ>> zones;
  std::map<int, std::vector<RZ*>> compatible;
  std::map<RZ*, int> current_module;
  // Requests copy the task pointer; tasks must outlive the queue, which holds since both are
  // members of this object.
  std::vector<SchedulerRequest> queue;
  // -1 stands before the first request: Scheduler_next_task_waiting increments before reading, so
  // its first call yields element 0.
  int cursor = -1;
  std::map<std::string, RZ_config*> properties;
  std::map<int, std::vector<int>> finished_precedence;
  // Tasks in the manager's preemption list.
  std::set<int> preempted;
  std::ostringstream log;
  std::vector<std::string> calls;
  // Run inside every emulation (before its wait): lets a test change states or
  // append requests while the handler is suspended.
  std::function<void()> on_emulate;
  // Time one emulation consumes.
  sc_core::sc_time emulate_time = sc_core::SC_ZERO_TIME;

  // ---- Scheduler_interface ----

  bool Scheduler_are_tasks_waiting() const override { return !queue.empty(); }
  // Reading before the first next throws, because checked rejects the cursor of -1; past the end,
  // at throws.
  SchedulerRequest* Scheduler_current_task_waiting() override { return &queue.at(checked(cursor)); }
  int Scheduler_get_waiting_queue_size() override { return static_cast<int>(queue.size()); }
  int Scheduler_position_of_current_element() override { return cursor; }
  SchedulerRequest* Scheduler_get_element(int position) override { return &queue.at(checked(position)); }
  void Scheduler_update_queue() override {}
  Task_to_schedule_interface* Scheduler_get_task_to_schedule_ptr(int task) override {
    return tasks.at(checked(task)).get();
  }
  // Also true for an empty queue, since a cursor of -1 is then at least size minus one.
  bool Scheduler_last_task_waiting() const override { return cursor >= static_cast<int>(queue.size()) - 1; }
  void Scheduler_erase_current_task_waiting() override {
    calls.push_back("erase(" + queue.at(checked(cursor)).getName() + ")");
    // Stepping the cursor back makes the next call land on the request that moved into the erased
    // slot: with A, B, C and the cursor on B (1), erasing leaves the cursor at 0 and next reads C
    // at 1.
    queue.erase(queue.begin() + cursor);
    cursor--;
  }
  SchedulerRequest Scheduler_next_task_waiting() override {
    cursor++;
    calls.push_back("next");
    // The cursor stays incremented even when at throws past the end.
    return queue.at(checked(cursor));
  }
  void Scheduler_reset_current_position_in_waiting_queue() override {
    calls.push_back("reset");
    cursor = -1;
  }

  // operator[] inserts an empty list for a task never given one, so such a task has no compatible
  // zone.
  std::vector<RZ*> Scheduler_get_compatible_rz_vector(int task) override { return compatible[task]; }
  sc_core::sc_time Scheduler_get_task_running_time(int) override { return sc_core::SC_ZERO_TIME; }
  std::vector<RZ*> Scheduler_get_all_rz_vector() override { return zone_list(); }
  int Scheduler_get_current_module_ID(RZ* zone) override {
    auto it = current_module.find(zone);
    // -1 marks a zone never occupied or blanked by set_blank.
    return it == current_module.end() ? -1 : it->second;
  }
  bool Scheduler_is_RZ_blank(RZ* zone) override { return Scheduler_get_current_module_ID(zone) == -1; }
  int Scheduler_get_module_ID(SchedulerRequest& request) override {
    // Linear search by name: with duplicate names the lowest id wins, and an unknown name throws.
    for (std::size_t i = 0; i < tasks.size(); i++) {
      if (tasks[i]->getName() == request.getName()) return static_cast<int>(i);
    }
    throw std::out_of_range("unknown task " + request.getName());
  }
  int Scheduler_get_application_number() override { return 0; }
  Application_interface* Scheduler_get_application_interface(int) override { return nullptr; }

  // operator[] inserts a null entry for a missing key, so asking about an unknown key adds it to
  // properties and still answers false.
  bool Scheduler_exist_rz_properties(std::string key) override { return properties[key] != nullptr; }
  bool Scheduler_exist_rz_properties(RZ* zone) override { return properties[property_key(zone)] != nullptr; }
  RZ_config* Scheduler_get_rz_properties(std::string key) override { return properties[key]; }
  RZ_config* Scheduler_get_rz_properties(RZ* zone) override { return properties[property_key(zone)]; }
  Config_fct_point* Scheduler_get_current_fct_point(RZ* zone) override { return zone->getConfigFctPoint(); }

  // on_emulate runs before the wait so its changes are visible when the handler resumes; even a
  // zero emulate_time costs the caller one delta cycle.
  void Scheduler_emulate_scheduler_behavior() override {
    calls.push_back("emulate");
    if (on_emulate) on_emulate();
    sc_core::wait(emulate_time);
  }
  void Scheduler_keep_wake_ups_until_end_of_pass() override { calls.push_back("keep_wake_ups"); }
  void Scheduler_set_scheduler_active(int task) override { calls.push_back("active(" + name_of(task) + ")"); }
  bool Scheduler_has_task_already_requested_mapping(int task, int owner) override {
    // operator[] leaves an empty owner list for a task never recorded.
    for (int o : finished_precedence[task]) {
      if (o == owner) return true;
    }
    return false;
  }
  void Scheduler_add_finished_precedence(int task, int owner) override {
    calls.push_back("add_finished_precedence(" + name_of(task) + "," + std::to_string(owner) + ")");
    finished_precedence[task].push_back(owner);
  }
  void Scheduler_notify_request_owner_module_ready(int owner, int task) override {
    calls.push_back("notify_ready(" + std::to_string(owner) + "," + name_of(task) + ")");
  }
  void Scheduler_print_finished_precedence_vector(int) override {}
  void Scheduler_send_update_parameters_to_module(RZ* zone) override {
    calls.push_back("update_parameters(" + zone->getName() + ")");
  }
  void Scheduler_configure_task(RZ* zone, int task, int implementation, int owner) override {
    calls.push_back("configure(" + zone->getName() + "," + name_of(task) + "," + std::to_string(implementation) +
                    "," + std::to_string(owner) + ")");
    // The occupant is set at once, the state moves to QUEUED only after one delta cycle, and the
    // implementation index appears only in the recorded text, not on the zone.
    current_module[zone] = task;
    sc_core::wait(sc_core::SC_ZERO_TIME);
    task_states.at(task) = QUEUED;
  }
  void Scheduler_rerun_task(SchedulerRequest& request) override {
    calls.push_back("rerun(" + request.getName() + "," + std::to_string(request.get_request_owner()) + ")");
    // Any rerun leaves the task IDLE whatever its state was.
    task_states.at(Scheduler_get_module_ID(request)) = IDLE;
  }
  void Scheduler_set_current_task(RZ* zone, int task) override { current_module[zone] = task; }
  Task_state Scheduler_get_task_state(int task) override { return task_states.at(checked(task)); }
  Task_state Scheduler_get_task_state(RZ* zone) override {
    // As in the manager: a blank zone has no task to ask about.
    return task_states.at(checked(Scheduler_get_current_module_ID(zone)));
  }
  bool Scheduler_set_blank(int zone) override { return Scheduler_set_blank(zones.at(checked(zone)).get()); }
  bool Scheduler_set_blank(RZ* zone) override {
    // Recorded before the checks, so refused blanking shows in calls too.
    calls.push_back("set_blank(" + zone->getName() + ")");
    const int task = Scheduler_get_current_module_ID(zone);
    if (task == -1) return false;
    const Task_state state = task_states.at(task);
    // Only an INACTIVE, IDLE or MAPPED occupant may leave; a busy one keeps the zone and the call
    // returns false.
    if (state != INACTIVE && state != IDLE && state != MAPPED) return false;
    current_module[zone] = -1;
    // The blanked zone returns to implementation 0 and its former task to INACTIVE.
    zone->setCurrentImplementationID(0);
    task_states.at(task) = INACTIVE;
    return true;
  }
  bool Scheduler_is_task_preempted(int task) const override { return preempted.count(task) != 0; }

  // Fixed efforts: all weight on performance, none on power or area.
  double Scheduler_get_performance_effort() const override { return 100.0; }
  double Scheduler_get_power_effort() const override { return 0.0; }
  double Scheduler_get_area_effort() const override { return 0.0; }
  const char* Scheduler_get_name() const override { return "fake_manager"; }
  std::ostream& Scheduler_get_output_stream() override { return log; }
  // These const methods still record their call, through calls_mutable.
  void Scheduler_display_task_state_table() const override { calls_mutable().push_back("display_tasks"); }
  void Scheduler_display_rz_current_module_table() const override { calls_mutable().push_back("display_zones"); }
  void Scheduler_display_waiting_queue() const override { calls_mutable().push_back("display_queue"); }

 private:
  // Rejects only negative indexes; the upper bound is left to the at calls that follow.
  static int checked(int index) {
    if (index < 0) throw std::out_of_range("negative index");
    return index;
  }
  static std::string property_key(RZ* zone) {
    // Every hardware zone shares the fabric group's table entry; any other zone is looked up by
    // its own name.
    return zone->get_implementation_type() == Hardware ? "RZDefaultGroupName" : zone->getName();
  }
  std::string name_of(int task) const { return tasks.at(checked(task))->getName(); }
  std::vector<std::string>& calls_mutable() const { return const_cast<FakeScheduler*>(this)->calls; }
};

// Runs body as a SystemC thread until the kernel has nothing left to do; the
// handlers wait, so they must run inside a process. May be called repeatedly.
// An exception escaping body is rethrown here.
inline void run_in_thread(std::function<void()> body) {
  // The process catches anything body throws and stores it here; sc_start returns only when no
  // activity is left, after which it is rethrown on the test's own stack.
  std::exception_ptr failure;
  sc_core::sc_spawn([&body, &failure] {
    try {
      body();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // With no time limit, the kernel runs until no process or event remains, so every wait inside
  // body has completed.
  sc_core::sc_start();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace fake

#endif
