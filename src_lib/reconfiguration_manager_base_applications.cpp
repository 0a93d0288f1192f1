// Applications, deadlines and QoS: the deadline of each request, its check,
// the QoS check at each hyperperiod and the end of an application.

#include <algorithm>
#include <deque>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"
#include "utils.h"

using sc_core::sc_time;
using sc_core::SC_ZERO_TIME;

namespace {

// A periodic task's activation k is due offset + deadline + k periods from
// the start, whenever it is requested; k x period is rounded as the module
// rounds the starts of its periods.
sc_time periodic_deadline(const Manager_interface* module, int k) {
  const sc_time period = module->get_task_period();
  const auto start = static_cast<sc_dt::uint64>(static_cast<double>(period.value()) * k + 0.5);
  return module->get_task_offset() + module->get_task_deadline() + sc_time::from_value(start);
}

bool is_periodic(const Manager_interface* module) { return module->get_task_period() != SC_ZERO_TIME; }

}  // namespace

void Reconfiguration_manager_base::update_deadline(int task, int owner) {
  Manager_interface* module = module_vector.at(task);
  module->set_request_time();
  if (deadline_table == nullptr || task >= static_cast<int>(task_state_table.size()))
    throw std::out_of_range("deadline table has no entry for this task");
  // Every predecessor requests each activation once, in order: a request
  // belongs to the oldest open activation its owner has not requested yet.
  // Another predecessor's request for an activation sets its deadline again
  // (to the same one for a periodic task); a request for a later one opens it
  // behind those still open, so that it moves no deadline that an end has
  // still to be checked against.
  std::deque<Requested_activation>& open = open_activations.at(task);
  auto activation = std::find_if(open.begin(), open.end(), [owner](const Requested_activation& candidate) {
    return std::find(candidate.owners.begin(), candidate.owners.end(), owner) == candidate.owners.end();
  });
  if (activation == open.end()) {
    activation = open.insert(open.end(), Requested_activation());
    // Numbered when opened: the module counts an end one uplink before the
    // manager closes it, so its count may already include an open activation.
    activation->index = opened_activations.at(task)++;
  }
  // The module's deadline counts the activations ended so far, so a request
  // for a periodic task's next activation while one is open would get the
  // open one's: a periodic activation's deadline follows from its number.
  activation->deadline =
      is_periodic(module) ? periodic_deadline(module, activation->index) : module->get_deadline_time();
  activation->owners.push_back(owner);
  deadline_table[task] = open.front().deadline;
}

sc_time Reconfiguration_manager_base::requested_deadline(int task, int owner) const {
  const Manager_interface* module = module_vector.at(task);
  if (!is_periodic(module)) return module->get_deadline_time();
  const std::deque<Requested_activation>& open = open_activations.at(task);
  // An owner's requests fill the open activations from the oldest on: its latest is the newest it is in.
  for (auto activation = open.rbegin(); activation != open.rend(); ++activation)
    if (std::find(activation->owners.begin(), activation->owners.end(), owner) != activation->owners.end())
      return activation->deadline;
  return module->get_deadline_time();
}

sc_time Reconfiguration_manager_base::running_deadline(int task) const {
  const Manager_interface* module = module_vector.at(task);
  if (!is_periodic(module)) return module->get_deadline_time();
  // The running activation is the oldest open one.
  const std::deque<Requested_activation>& open = open_activations.at(task);
  return open.empty() ? module->get_deadline_time() : open.front().deadline;
}

void Reconfiguration_manager_base::check_deadline(int task) {
  Manager_interface* module = module_vector.at(task);
  if (deadline_table == nullptr || task >= static_cast<int>(task_state_table.size()))
    throw std::out_of_range("deadline table has no entry for this task");
  const sc_time deadline = deadline_table[task];
  // The end closes the oldest open activation; the next one's deadline applies from now on.
  std::deque<Requested_activation>& open = open_activations.at(task);
  if (!open.empty()) open.pop_front();
  if (!open.empty()) deadline_table[task] = open.front().deadline;
  const int application = getApplicationIncludingTask(task);
  const sc_time now = sc_core::sc_time_stamp();
  if (deadline >= now) {
    if (application >= 0) applicationVector[application].incrementPassedDeadlines();
    return;
  }
  if (generate_logfile()) {
    *output_stream << now << ": Constraint not met for task " << module->getName() << std::endl;
    *output_stream << now << ": Deadline: " << deadline << std::endl;
  }
  // A task in no application has nowhere to count its miss; the error line is already out.
  if (application >= 0) applicationVector[application].incrementMissedDeadlines(module->getName());
}

void Reconfiguration_manager_base::count_deadlines_passed_at_end() {
  const sc_time now = sc_core::sc_time_stamp();
  std::vector<bool> missed_at_end(applicationVector.size(), false);
  for (std::size_t task = 0; task < open_activations.size(); task++) {
    std::deque<Requested_activation>& open = open_activations[task];
    // An activation still within its deadline has missed nothing yet; as at
    // an end, a deadline equal to now is met.
    auto passed = std::stable_partition(open.begin(), open.end(), [now](const Requested_activation& activation) {
      return activation.deadline >= now;
    });
    if (passed == open.end()) continue;
    const int application = getApplicationIncludingTask(static_cast<int>(task));
    const std::string task_name = module_vector.at(task)->getName();
    for (auto activation = passed; activation != open.end(); ++activation) {
      if (generate_logfile()) {
        *output_stream << now << ": Constraint not met for task " << task_name << std::endl;
        *output_stream << now << ": Deadline: " << activation->deadline << std::endl;
      }
      if (application < 0) continue;
      applicationVector[application].incrementMissedDeadlines(task_name);
      missed_at_end[application] = true;
    }
    // Counted once: a second call finds them gone.
    open.erase(passed, open.end());
  }
  for (std::size_t application = 0; application < applicationVector.size(); application++) {
    if (!missed_at_end[application]) continue;
    if (generate_logfile())
      *output_stream << now << ": " << name() << ": QoS check for application "
                     << applicationVector[application].getName() << std::endl;
    applicationVector[application].checkQoSOnFinalHyperperiod();
  }
}

int Reconfiguration_manager_base::getApplicationIncludingTask(int task) {
  int found = -1;
  for (std::size_t i = 0; i < applicationVector.size(); i++) {
    if (applicationVector[i].containsTask(task)) found = static_cast<int>(i);
  }
  if (found < 0) std::cerr << "ERROR: Unable to find the application instanciating task " << task << std::endl;
  return found;
}

void Reconfiguration_manager_base::deadline_check_thread(int app) {
  wait(Application::getGlobalOffset());
  int k = 0;
  while (true) {
    k++;
    set_hyperperiod_status(k);
    const sc_time hyperperiod = Application::getGlobalHypeperiod();
    // Without a hyperperiod there is no end of one to check (and waiting zero
    // time forever would hold the clock): the QoS is then evaluated only when
    // the application ends.
    if (hyperperiod == SC_ZERO_TIME) return;
    wait(hyperperiod);
    if (generate_logfile())
      *output_stream << sc_core::sc_time_stamp() << ": " << name() << ": QoS check for application "
                     << applicationVector.at(app).getName() << std::endl;
    applicationVector.at(app).checkQoSOnHyperperiod();
  }
}

void Reconfiguration_manager_base::set_hyperperiod_status(int k) {
  if (trace_packet != nullptr) trace_packet->hyperperiod_status = Utils::string_to_ascii("Hyperperiod " + Utils::itoa(k));
}

void Reconfiguration_manager_base::endApplication(std::string application, bool ok) {
  static bool stop_requested = false;
  bool counts = true;
  for (Application& candidate : applicationVector) {
    if (candidate.getName() != application) continue;
    // An application ends once: whatever its sink reports afterwards, it is
    // neither counted again nor given another status.
    if (candidate.hasEnded()) return;
    if (ok) candidate.checkQoSOnHyperperiod();
    candidate.setStatus(ok);
    candidate.setAchievedSimulationTime(sc_core::sc_time_stamp());
    // A failed final QoS check has ended and counted it already.
    counts = !candidate.hasEnded();
    candidate.setEnded();
    break;
  }
  if (counts) nbApplicationTerminated++;
  if (ok && nbApplicationTerminated != static_cast<int>(applicationVector.size())) return;
  if (!stop_requested) Simulation_controller::stopRun();
  stop_requested = true;
}
