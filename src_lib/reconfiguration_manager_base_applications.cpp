// Applications, deadlines and QoS: the deadline of each request, its check,
// the QoS check at each hyperperiod and the end of an application.

#include <iostream>
#include <stdexcept>
#include <string>

#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"
#include "utils.h"

using sc_core::sc_time;
using sc_core::SC_ZERO_TIME;

void Reconfiguration_manager_base::update_deadline(int task) {
  Manager_interface* module = module_vector.at(task);
  module->set_request_time();
  if (deadline_table == nullptr || task >= static_cast<int>(task_state_table.size()))
    throw std::out_of_range("deadline table has no entry for this task");
  deadline_table[task] = module->get_deadline_time();
}

void Reconfiguration_manager_base::check_deadline(int task) {
  Manager_interface* module = module_vector.at(task);
  if (deadline_table == nullptr || task >= static_cast<int>(task_state_table.size()))
    throw std::out_of_range("deadline table has no entry for this task");
  const int application = getApplicationIncludingTask(task);
  const sc_time now = sc_core::sc_time_stamp();
  if (deadline_table[task] >= now) {
    if (application >= 0) applicationVector[application].incrementPassedDeadlines();
    return;
  }
  if (generate_logfile()) {
    *output_stream << now << ": Constraint not met for task " << module->getName() << std::endl;
    *output_stream << now << ": Deadline: " << deadline_table[task] << std::endl;
  }
  // A task in no application has nowhere to count its miss; the error line is already out.
  if (application >= 0) applicationVector[application].incrementMissedDeadlines(module->getName());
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
  for (Application& candidate : applicationVector) {
    if (candidate.getName() != application) continue;
    if (ok) candidate.checkQoSOnHyperperiod();
    candidate.setStatus(ok);
    candidate.setAchievedSimulationTime(sc_core::sc_time_stamp());
    break;
  }
  nbApplicationTerminated++;
  if (ok && nbApplicationTerminated != static_cast<int>(applicationVector.size())) return;
  if (!stop_requested) sc_core::sc_stop();
  stop_requested = true;
}
