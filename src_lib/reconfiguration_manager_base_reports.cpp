// The end-of-run reports of the manager: verdict, result summary and CSV file.

#include <ctime>
#include <iostream>

#include "output_file.h"
#include "reconfiguration_manager_base.h"
#include "result_files.h"
#include "simulation_controller.h"

using sc_core::sc_time;

namespace {

// Share of `part` in `whole`, in percent, on raw time values.
double percentage(const sc_time& part, const sc_time& whole) {
  // Both times are taken in the kernel's resolution units, so the ratio needs no unit conversion:
  // a part of 50 us in a whole of 200 us gives 50/200 * 100 = 25.
  return static_cast<double>(part.value()) / static_cast<double>(whole.value()) * 100;
}

// The order in which zone states are written, row after row, in the log, the result summary and
// the CSV file.
const RZState ALL_ZONE_STATES[] = {Blank, Reconfiguring, Mapped, Active, Running};

// The report's error line, with the file and the cause so that a missing or
// truncated result is told apart from a missing folder.
void report_unwritable(const char* what, const std::string& path, const OutputFileBuffer& buffer) {
  // buffer.reason() carries the cause the buffer recorded, whether the open or the final write
  // failed, so one message serves both failures of both writers.
  std::cerr << "ERROR: Manager unable to generate " << what << "... (" << path << ": " << buffer.reason() << ")"
            << std::endl;
}

// The QoS of each application and the scheduler's energy, as the log and
// the result summary both show them.
void write_qos_and_energy(std::ostream& out, std::vector<Application>& applications, double energy) {
  // Two lines per application, its achieved QoS and its minimal QoS on a hyperperiod, then a
  // single energy line for the whole scheduler.
  for (Application& application : applications) {
    out << "Achieved global QoS for application " << application.getName() << ": " << application.getAchievedQoS()
        << " %" << std::endl;
    out << "Minimal QoS on an hyperperiod for application " << application.getName() << ": "
        << application.getMinimalQoS() << " %" << std::endl;
  }
  out << "Energy consumption: " << energy << " mJ" << std::endl;
}

}  // namespace

// std::asctime's text already ends in a newline, so it is appended as is; when localtime gave null
// or asctime failed, only the newline is written, which keeps the following CSV lines in place.
std::string csv_generation_date_line(const std::tm* local_time) {
  std::string line = "CSV file generated on ";
  const char* date = local_time != nullptr ? std::asctime(local_time) : nullptr;
  if (date == nullptr) return line + "\n";
  return line + date;
}

// ---------------------------------------------------------------------------
// Verdict and result summary

bool Reconfiguration_manager_base::isSimulationOK() {
  // Taken once so that the limit test and every later comparison see the same time.
  const sc_time now = sc_core::sc_time_stamp();
  // A run that nothing stopped ran out of time, even when the kernel's last
  // event came before a limit that lies between two events.
  const bool limit_reached = MAXIMUM_SIMULATION_TIME <= now || !Simulation_controller::wasRunStopped();
  // The advice that the time limit was too short; raised when the limit was reached and cleared
  // again when an application shows the stall symptoms instead.
  bool hint = false;
  if (limit_reached) {
    std::cout << "CRITICAL WARNING: Simulation time reached its limit: " << MAXIMUM_SIMULATION_TIME << std::endl;
    hint = true;
  }

  bool ok = true;
  for (Application& application : applicationVector) {
    // With no limit reached, the checks run in order (QoS, then ended, then status) and only the
    // first failure of an application is reported.
    if (!limit_reached) {
      // A stop before the limit passes only what its applications ended
      // well: an application stopped midway, or whose sink reported a
      // failure, fails the run.
      if (!application.isQoSSatisfied()) {
        // An unsatisfied QoS fails the run here without a message of its own.
        ok = false;
      } else if (!application.hasEnded()) {
        std::cout << "CRITICAL WARNING: Application " << application.getName() << " had not ended when the run was stopped"
                  << std::endl;
        ok = false;
      } else if (!application.getStatus()) {
        std::cout << "CRITICAL WARNING: Application " << application.getName() << " ended with an error status"
                  << std::endl;
        ok = false;
      }
      continue;
    }
    // At the limit, a satisfied QoS with an error status points to a stall rather than lack of
    // time.
    if (application.isQoSSatisfied() && !application.getStatus()) {
      std::cout << "CRITICAL WARNING: Application " << application.getName()
                << " has an error status. Possible reasons:" << std::endl;
      std::cout << " - Application stalled at some point due to scheduling infeasability" << std::endl;
      std::cout << " - Tesbench is waiting for too much transactions" << std::endl;
      ok = false;
      // Once cleared, the time-limit advice stays off for the rest of the loop, even if a later
      // application sets no warning.
      hint = false;
    }
    // In the limit branch an unsatisfied QoS also fails the run silently, alongside any stall
    // warning above.
    if (!application.isQoSSatisfied()) ok = false;
  }

  if (hint) {
    std::cout << "Maximum simulation time not enough for proper application execution" << std::endl;
    std::cout << "Consider modifying testbench or maximum simulation time in Ostrel preferences" << std::endl;
  }

  // The comparison is strict: an energy equal to the limit fails the run.
  const bool energy_ok = ENERGY_CONSUMPTION_LIMIT > scheduler_energy;
  if (!energy_ok) std::cout << "Implementation does not satisfy energy consumption requirements" << std::endl;

  // A run cut short by an error never passes, whatever its QoS and energy.
  simulation_ok = ok && energy_ok && !Simulation_controller::wasEndSimulationCalled();
  // The stored verdict is what generateSimulationResultFile prints, so this must run before that
  // file is written.
  return simulation_ok;
}

// Applications whose status is already an error are skipped: their shortfall was reported by the
// verdict.
void Reconfiguration_manager_base::verifySimulationTimes() {
  for (Application& application : applicationVector) {
    if (application.isSimulationTimeEnough()) {
      std::cout << "Application " << application.getName() << " has been simulated long enough to ensure QoS"
                << std::endl;
    } else if (application.getStatus()) {
      std::cout << "CRITICAL WARNING: Application " << application.getName()
                << " must be simulated longer to ensure QoS" << std::endl;
      std::cout << "Time simulated: " << application.getAchievedSimulationTime() << std::endl;
      std::cout << "Required simulation time: " << Application::getMinimumSimulationTime() << std::endl;
    }
  }
}

void Reconfiguration_manager_base::display_occupation_rates() {
  // Without a log file nothing is computed or written.
  if (!generate_logfile()) return;
  std::ostream& log = *output_stream;
  const sc_time now = sc_core::sc_time_stamp();
  // Unit rates are busy time over the whole elapsed simulation time, e.g. 20 us busy at 100 us
  // gives 20.
  for (int i = 0; i < nb_hw_units; i++)
    log << "HW reconfiguration unit " << i << " occupation rate: "
        << percentage(hw_reconfiguration_units[i].getBusyTime(), now) << " %" << std::endl;
  for (int i = 0; i < nb_sw_units; i++)
    log << "SW reconfiguration unit " << i << " occupation rate: "
        << percentage(sw_reconfiguration_units[i].getBusyTime(), now) << " %" << std::endl;
  write_qos_and_energy(log, applicationVector, scheduler_energy);
  for (RZ* zone : rz_vector) {
    log << std::endl;
    log << "---- " << zone->getName() << " ----" << std::endl;
    for (RZState state : ALL_ZONE_STATES)
      log << "Time " << RZState_string[state] << ":\t\t" << zone->getOccupationTime(state) << " ("
          << percentage(zone->getOccupationTime(state), now) << " %)" << std::endl;
    // Each implementation's share is taken of the zone's own Running time, not of the run: 30 us
    // of a zone's 120 us Running gives 25.
    for (TaskImplementation implementation : zone->getTaskImplementationVector()) {
      log << "Task " << implementation.getFullName() << std::endl;
      log << percentage(implementation.getOccupationTime(Running), zone->getOccupationTime(Running)) << std::endl;
    }
  }
}

bool Reconfiguration_manager_base::generateSimulationResultFile() {
  OutputFileBuffer buffer;
  if (!buffer.open_for_writing(RESULT_SUMMARY_FILE)) {
    report_unwritable("simulation result file", RESULT_SUMMARY_FILE, buffer);
    return false;
  }
  std::ostream file(&buffer);
  const sc_time now = sc_core::sc_time_stamp();
  // Reads simulation_ok as last set by isSimulationOK.
  file << "Simulation: " << (simulation_ok ? "Passed" : "Failed") << std::endl;
  file << std::endl;
  for (int i = 0; i < nb_hw_units; i++) {
    file << "HW reconfiguration unit " << i
         << " occupation rate: " << percentage(hw_reconfiguration_units[i].getBusyTime(), now) << std::endl;
    file << std::endl;
  }
  for (int i = 0; i < nb_sw_units; i++)
    file << "SW reconfiguration unit " << i
         << " occupation rate: " << percentage(sw_reconfiguration_units[i].getBusyTime(), now) << " %" << std::endl;
  write_qos_and_energy(file, applicationVector, scheduler_energy);
  file << std::endl;
  for (RZ* zone : rz_vector) {
    file << "-----------------------------------------" << std::endl;
    // Software zones are labelled as processors, the others as RZ.
    file << (zone->get_implementation_type() == Software ? "Processor " : "RZ ") << zone->getName() << std::endl;
    for (RZState state : ALL_ZONE_STATES)
      file << RZState_string[state] << ": " << percentage(zone->getOccupationTime(state), now) << std::endl;
    file << std::endl;
    for (TaskImplementation implementation : zone->getTaskImplementationVector()) {
      file << "Task " << implementation.getFullName() << std::endl;
      file << percentage(implementation.getOccupationTime(Running), zone->getOccupationTime(Running)) << std::endl;
    }
    file << "end" << std::endl;
    file << std::endl;
  }
  // A failure when finishing is reported like a failure to open, so a truncated file is not taken
  // for a written one.
  if (buffer.finish()) return true;
  report_unwritable("simulation result file", RESULT_SUMMARY_FILE, buffer);
  return false;
}

// ---------------------------------------------------------------------------
// CSV result file

bool Reconfiguration_manager_base::task_runs_on_implementation_type(int task, PEImplementation type) {
  // module_vector.at throws std::out_of_range for a task index outside the modules.
  const std::string task_name = module_vector.at(task)->getName();
  sc_time running = sc_core::SC_ZERO_TIME;
  for (RZ* zone : rz_vector) {
    if (zone->get_implementation_type() != type) continue;
    for (TaskImplementation implementation : zone->getTaskImplementationVector())
      if (implementation.getTaskName() == task_name) running += implementation.getOccupationTime(Running);
  }
  // The task counts as running on the type when any zone of that type recorded Running time for an
  // implementation with the task's name; zero in total means it never ran there.
  return running != sc_core::SC_ZERO_TIME;
}

bool Reconfiguration_manager_base::generateCSVResultFile(std::string path) {
  OutputFileBuffer buffer;
  if (!buffer.open_for_writing(path)) {
    report_unwritable("CSV result file", path, buffer);
    return false;
  }
  std::ostream file(&buffer);
  const sc_time now = sc_core::sc_time_stamp();
  const std::size_t nb_tasks = module_vector.size();

  // The generation line uses the host's wall clock in local time, not simulation time.
  const std::time_t raw_time = std::time(nullptr);
  file << csv_generation_date_line(std::localtime(&raw_time));
  file << "Achieved simulation time: " << now << std::endl;
  file << "Minimum simulation time: " << Application::getMinimumSimulationTime() << std::endl;
  file << "Application offset: " << Application::getGlobalOffset() << std::endl;
  file << "Application hyperperiod: " << Application::getGlobalHypeperiod() << std::endl;
  file << std::endl;

  // Hardware zones are written first, then processors, each in its own section built from the same
  // steps.
  const PEImplementation types[] = {Hardware, Software};
  for (PEImplementation type : types) {
    std::vector<RZ*> zones;
    for (RZ* zone : rz_vector)
      if (zone->get_implementation_type() == type) zones.push_back(zone);

    if (!zones.empty())
      file << (type == Hardware ? "===== RZ(s) occupation rates (in % of the simulation time) ====="
                                : "===== Processor(s) occupation rates (in % of the simulation time) =====")
           << std::endl;
    // The line of zone names ends with a newline even when there are no zones, so an empty type
    // leaves one blank line.
    for (RZ* zone : zones) file << "; " << zone->getName();
    file << std::endl;
    // With no zone of this type, the task rows, the list of tasks not implemented and, for
    // hardware, the RZ properties are all skipped.
    if (zones.empty()) continue;

    for (RZState state : ALL_ZONE_STATES) {
      file << RZState_string[state];
      for (RZ* zone : zones) file << "; " << percentage(zone->getOccupationTime(state), now);
      file << std::endl;
    }

    for (std::size_t t = 0; t < nb_tasks; t++) {
      const int task = static_cast<int>(t);
      // With zero-filled lines off, tasks that never ran on this type get no row here and are
      // listed below instead.
      if (!GENERATE_ZERO_FILLED_LINE_IN_CSV && !task_runs_on_implementation_type(task, type)) continue;
      Manager_interface* module = module_vector[t];
      const std::string task_name = module->getName();
      file << task_name;
      for (RZ* zone : zones) {
        // The task row sums the Running time of every implementation of the task in the zone.
        sc_time running = sc_core::SC_ZERO_TIME;
        for (TaskImplementation implementation : zone->getTaskImplementationVector())
          if (implementation.getTaskName() == task_name) running += implementation.getOccupationTime(Running);
        file << "; " << percentage(running, now);
      }
      file << std::endl;
      for (const ModuleImplementation& module_implementation : module->get_implementation_vector()) {
        if (module_implementation.get_implementation_type() != type) continue;
        file << module_implementation.get_name();
        for (RZ* zone : zones) {
          sc_time running = sc_core::SC_ZERO_TIME;
          // Per implementation the matching entry's time is assigned, not added, so with several
          // matching entries in one zone the last one counts.
          for (TaskImplementation implementation : zone->getTaskImplementationVector())
            if (implementation.getTaskName() == task_name &&
                implementation.getImplementationName() == module_implementation.get_name())
              running = implementation.getOccupationTime(Running);
          file << "; " << percentage(running, now);
        }
        file << std::endl;
      }
    }
    file << std::endl;

    // The heading is written only before the first task that has no running time on this type, so
    // nothing appears when every task ran.
    if (!GENERATE_ZERO_FILLED_LINE_IN_CSV) {
      bool listed = false;
      for (std::size_t t = 0; t < nb_tasks; t++) {
        if (task_runs_on_implementation_type(static_cast<int>(t), type)) continue;
        if (!listed)
          file << (type == Hardware ? "Tasks not implemented in hardware" : "Tasks not implemented in software")
               << std::endl;
        listed = true;
        file << module_vector[t]->getName() << std::endl;
      }
    }

    // Resource properties exist only for hardware zones: each zone's name, then one name; value
    // line per resource.
    if (type == Hardware) {
      file << std::endl;
      file << "===== RZ(s) properties =====" << std::endl;
      for (RZ* zone : zones) {
        file << "; " << zone->getName() << std::endl;
        for (const auto& resource : zone->get_resources_ptr()->getResourceMap())
          file << resource.first << "; " << resource.second << std::endl;
      }
      file << std::endl;
    }
  }

  file << std::endl;
  file << "===== Reconfiguration units occupation rates (in % of the simulation time) =====" << std::endl;
  for (int i = 0; i < nb_hw_units; i++)
    file << "HW reconfiguration unit " << i << "; " << percentage(hw_reconfiguration_units[i].getBusyTime(), now)
         << std::endl;
  for (int i = 0; i < nb_sw_units; i++)
    file << "SW reconfiguration unit " << i << "; " << percentage(sw_reconfiguration_units[i].getBusyTime(), now)
         << std::endl;

  file << std::endl;
  file << "===== Scheduler =====" << std::endl;
  // scheduler_time grows by the scheduler execution time on each emulated scheduler pass, so this
  // is the share of the run spent scheduling.
  file << "Occupation rate (in % of the simulation time)" << "; " << percentage(scheduler_time, now) << std::endl;
  file << "Energy consumption (mJ)" << "; " << scheduler_energy << std::endl;

  file << std::endl;
  file << "===== Achieved QoS factor (in %) =====" << std::endl;
  for (Application& application : applicationVector)
    file << application.getName() << "; " << application.getAchievedQoS() << std::endl;
  file << std::endl;
  file << "===== Minimal QoS factor on an hyperperiod (in %) =====" << std::endl;
  for (Application& application : applicationVector)
    file << application.getName() << "; " << application.getMinimalQoS() << std::endl;

  bool any_missed = false;
  // The missed-deadlines section appears only when at least one application missed a deadline.
  for (Application& application : applicationVector) any_missed = any_missed || application.hasMissedDeadlines();
  if (any_missed) {
    file << std::endl;
    file << "===== Missed deadlines (last hyperperiod) =====" << std::endl;
    for (Application& application : applicationVector) {
      if (!application.hasMissedDeadlines()) continue;
      file << application.getName() << "; " << std::endl;
      // Each miss is written as its two recorded values, separated by semicolons.
      for (const auto& miss : application.getMissedDeadlinesVector())
        file << miss.first << "; " << miss.second << "; " << std::endl;
    }
  }

  bool static_listed = false;
  for (std::size_t t = 0; t < nb_tasks; t++) {
    if (!module_vector[t]->is_static()) continue;
    // The Static modules heading is written once, before the first static module found.
    if (!static_listed) {
      file << std::endl;
      file << "===== Static modules =====" << std::endl;
    }
    static_listed = true;
    file << module_vector[t]->getName() << std::endl;
  }
  // As for the summary, the CSV counts as written only when finishing the buffer succeeds.
  if (buffer.finish()) return true;
  report_unwritable("CSV result file", path, buffer);
  return false;
}
