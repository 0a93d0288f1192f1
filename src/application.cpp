/*
 * Tracks each application's deadline outcomes and QoS, and computes the timing bounds of the
 * simulation. Hits and misses are counted over the whole run and over the current hyperperiod.
 * Each hyperperiod check turns the current counts into a QoS percentage, may end the application
 * when that falls below the requirement, and then resets them. Per application,
 * computeMinimumSimulationTime over the task modules sets an offset and a hyperperiod. The static
 * overload over all applications then takes the largest offset and the LCM of the hyperperiods,
 * and their sum is the minimum simulation time shared by every application.
 */
#include "application.h"

#include <ostream>

#include "module_interfaces.h"
#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"
#include "utils.h"

using sc_core::sc_time;
using sc_core::SC_ZERO_TIME;

sc_time Application::globalOffset = SC_ZERO_TIME;
sc_time Application::globalHyperperiod = SC_ZERO_TIME;
sc_time Application::minimumSimulationTime = SC_ZERO_TIME;
sc_time Application::userOffset = SC_ZERO_TIME;
sc_time Application::userHyperperiod = SC_ZERO_TIME;
bool Application::overrideOffset = false;
bool Application::overrideHyperperiod = false;

// Euclid's algorithm by remainders: 12 and 18 become 12 and 6, then 6 and 0, returning 6. Two
// zeros stop at a == b and give 0.
unsigned long long computeGCD(unsigned long long a, unsigned long long b) {
  while (true) {
    if (a == 0 && b != 0) return b;
    if (b == 0 && a != 0) return a;
    if (a == b) return a;
    const unsigned long long smaller = a < b ? a : b;
    const unsigned long long larger = a < b ? b : a;
    a = smaller;
    b = larger % smaller;
  }
}

unsigned long long computeLCM(unsigned long long a, unsigned long long b) {
  const unsigned long long gcd = computeGCD(a, b);
  if (gcd == 0) return 0;
  // Example: 4 and 6 have gcd 2, giving 4 / 2 * 6 = 12; a zero paired with a nonzero value gives
  // 0, since the gcd is the nonzero one.
  return a / gcd * b;
}

unsigned long long convertTimeToMicroseconds(sc_time t) {
  // The cast drops fractions of a microsecond, so 2.5 us becomes 2.
  return static_cast<unsigned long long>(t.to_seconds() * 1000000);
}

namespace {

sc_time microseconds(unsigned long long us) { return sc_time(static_cast<double>(us), sc_core::SC_US); }

sc_time representative_period(Manager_interface* module) {
  const sc_time period = module->get_task_period();
  // A task whose period is zero is represented by its deadline instead.
  return period != SC_ZERO_TIME ? period : module->get_task_deadline();
}

}  // namespace

Application::Application(std::string name, std::string modulePrefix, double requiredQoS, int firstTaskID,
                         int lastTaskID, int instance)
    : name(name),
      modulePrefix(modulePrefix),
      requiredQoS(requiredQoS),
      firstTaskID(firstTaskID),
      lastTaskID(lastTaskID),
      instance(instance),
      passedDeadlines(0),
      missedDeadlines(0),
      passedDeadlinesOnHyperperiod(0),
      missedDeadlinesOnHyperperiod(0),
      achievedSimulationTime(SC_ZERO_TIME),
      offset(SC_ZERO_TIME),
      hyperperiod(SC_ZERO_TIME),
      status(false),
      qosViolated(false),
      minimalQoS(100) {}

std::string Application::getName() { return name; }

bool Application::containsTask(int id) { return firstTaskID <= id && id <= lastTaskID; }

int Application::getFirstTaskID() { return firstTaskID; }

int Application::getTaskNumber() { return lastTaskID - firstTaskID + 1; }

std::string Application::getFullModuleName(std::string shortName) {
  std::string full = modulePrefix + shortName;
  if (instance != -1) full += "_" + Utils::itoa(instance);
  return full;
}

double Application::getAchievedQoS() {
  // Before any deadline is counted, QoS reads as fully met; otherwise 3 passed and 1 missed give
  // 75.
  if (passedDeadlines + missedDeadlines == 0) return 100;
  return passedDeadlines * 100.0 / (passedDeadlines + missedDeadlines);
}

double Application::getMinimalQoS() { return minimalQoS; }

void Application::incrementPassedDeadlines() {
  passedDeadlines++;
  passedDeadlinesOnHyperperiod++;
}

void Application::incrementMissedDeadlines(std::string taskName) {
  missedDeadlines++;
  missedDeadlinesOnHyperperiod++;
  // Stamped with the simulation time at which the miss is counted.
  currentMissedDeadlines.push_back(std::make_pair(taskName, sc_core::sc_time_stamp()));
}

void Application::checkQoSOnHyperperiod() { evaluateHyperperiod(true); }

// After the run nothing is left to stop, and the verdict has been given on
// what the run did: the final partial hyperperiod only completes the figures.
void Application::checkQoSOnFinalHyperperiod() { evaluateHyperperiod(false); }

void Application::evaluateHyperperiod(bool may_stop) {
  // The reports name the misses of the hyperperiod that failed the QoS; no
  // later one (the run's last, partial one) replaces them.
  const bool failed_before = qosViolated;
  const int p = passedDeadlinesOnHyperperiod;
  const int m = missedDeadlinesOnHyperperiod;
  if (p + m > 0) {
    // Example: 9 passed and 1 missed give 90, so with requiredQoS 95 a regular check ends the
    // application, while the final check only logs.
    const double q = p * 100.0 / (p + m);
    // Logging is skipped when no log file is open, but the QoS check and counter resets still run.
    std::ofstream* log = Simulation_controller::get_logfile();
    const sc_time now = sc_core::sc_time_stamp();
    if (may_stop && q < requiredQoS) {
      if (log != nullptr) {
        *log << now << ": QoS too low on last hyperperiod for task " << name << std::endl;
        *log << "Achieved " << q << "%, required " << requiredQoS << "%" << std::endl;
        *log << now << ": Stopping simulation..." << std::endl;
      }
      qosViolated = true;
      Reconfiguration_manager_base::endApplication(name, false);
    } else if (log != nullptr) {
      *log << now << ": Achieved " << q << "%, required " << requiredQoS << "%" << std::endl;
    }
    // minimalQoS starts at 100 and only ever falls; a hyperperiod with no deadlines leaves it
    // unchanged.
    if (q < minimalQoS) minimalQoS = q;
  }
  passedDeadlinesOnHyperperiod = 0;
  missedDeadlinesOnHyperperiod = 0;
  // The failing check still copies its own misses, because failed_before was read before
  // qosViolated was set; every later check leaves that list alone.
  if (!failed_before) missedDeadlinesVector = currentMissedDeadlines;
  currentMissedDeadlines.clear();
}

void Application::setAchievedSimulationTime(sc_time t) { achievedSimulationTime = t; }

sc_time Application::getAchievedSimulationTime() { return achievedSimulationTime; }

// Compares against the static minimum, so the overload over all applications must have run first.
bool Application::isSimulationTimeEnough() { return achievedSimulationTime >= minimumSimulationTime; }

bool Application::getStatus() { return status; }

void Application::setStatus(bool s) { status = s; }

bool Application::hasEnded() { return ended; }

void Application::setEnded() { ended = true; }

bool Application::isQoSSatisfied() { return !qosViolated; }

sc_time Application::getOffset() { return offset; }

sc_time Application::getHyperperiod() { return hyperperiod; }

std::vector<std::pair<std::string, sc_time>>& Application::getMissedDeadlinesVector() { return missedDeadlinesVector; }

// The missed list counts only once QoS has failed.
bool Application::hasMissedDeadlines() { return qosViolated && !missedDeadlinesVector.empty(); }

void Application::computeMinimumSimulationTime(std::vector<Manager_interface*>& modules) {
  // Reset first, so a repeated call does not add to the earlier offset.
  offset = SC_ZERO_TIME;
  hyperperiod = SC_ZERO_TIME;
  // An application without tasks keeps a zero offset and hyperperiod.
  if (lastTaskID < firstTaskID) return;
  if (firstTaskID == lastTaskID) {
    // modules is indexed by task ID; at() throws std::out_of_range for an ID past its end.
    hyperperiod = representative_period(modules.at(firstTaskID));
    return;
  }
  // Offset sums, for each task, its largest worst-case execution time plus its own offset: task A
  // with WCETs 2 and 3 us and offset 1 us, and task B with WCET 4 us and offset 0, give 3 + 1 + 4
  // = 8 us.
  for (int i = firstTaskID; i <= lastTaskID; i++) {
    Manager_interface* module = modules.at(i);
    std::vector<ModuleImplementation> implementations = module->get_implementation_vector();
    sc_time largest = SC_ZERO_TIME;
    for (std::size_t k = 0; k < implementations.size(); k++) {
      const sc_time wcet = implementations[k].get_worst_case_execution_time();
      // k == 0 seeds the maximum with the first implementation; a task with no implementations
      // adds zero.
      if (k == 0 || wcet > largest) largest = wcet;
    }
    offset += largest;
    offset += module->get_task_offset();
  }
  // LCM of the tasks' periods in whole microseconds: periods of 4, 6 and 10 us give 12, then 60
  // us.
  unsigned long long lcm = computeLCM(convertTimeToMicroseconds(representative_period(modules.at(firstTaskID))),
                                      convertTimeToMicroseconds(representative_period(modules.at(firstTaskID + 1))));
  for (int i = firstTaskID + 2; i <= lastTaskID; i++)
    lcm = computeLCM(lcm, convertTimeToMicroseconds(representative_period(modules.at(i))));
  hyperperiod = microseconds(lcm);
}

void Application::computeGlobalOffset(std::vector<Application>& applications) {
  globalOffset = SC_ZERO_TIME;
  for (Application& application : applications) {
    // Takes the largest offset, not the sum: offsets of 8 and 5 us give 8 us.
    if (application.offset > globalOffset) globalOffset = application.offset;
  }
}

void Application::computeGlobalHypeperiod(std::vector<Application>& applications) {
  if (applications.empty()) {
    globalHyperperiod = SC_ZERO_TIME;
    return;
  }
  if (applications.size() == 1) {
    // A single application keeps its hyperperiod exactly, without the microsecond truncation of
    // the LCM path.
    globalHyperperiod = applications[0].hyperperiod;
    return;
  }
  unsigned long long lcm = computeLCM(convertTimeToMicroseconds(applications[0].hyperperiod),
                                      convertTimeToMicroseconds(applications[1].hyperperiod));
  for (std::size_t i = 2; i < applications.size(); i++)
    lcm = computeLCM(lcm, convertTimeToMicroseconds(applications[i].hyperperiod));
  globalHyperperiod = microseconds(lcm);
}

void Application::computeMinimumSimulationTime(std::vector<Application>& applications) {
  computeGlobalOffset(applications);
  computeGlobalHypeperiod(applications);
  // Example: a global hyperperiod of 60 us and a global offset of 8 us need at least 68 us.
  minimumSimulationTime = globalHyperperiod + globalOffset;
}

// After setOffset the user value wins, and nothing shown clears the override.
sc_time Application::getGlobalOffset() { return overrideOffset ? userOffset : globalOffset; }

sc_time Application::getGlobalHypeperiod() { return overrideHyperperiod ? userHyperperiod : globalHyperperiod; }

// Built from the computed offset and hyperperiod; the user overrides do not change it.
sc_time Application::getMinimumSimulationTime() { return minimumSimulationTime; }

void Application::setOffset(sc_time t) {
  userOffset = t;
  overrideOffset = true;
}

void Application::setHyperperiod(sc_time t) {
  userHyperperiod = t;
  overrideHyperperiod = true;
}
