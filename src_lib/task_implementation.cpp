/*
 * Holds one implementation of a task: its name parts, reconfiguration and context-switch times,
 * execution-time bounds, power and energy figures, and time totals per zone state. The
 * four-argument constructor turns nanosecond counts into sc_time and splits the full name, while
 * the default one builds an invalid placeholder whose times are zero. Netlist, algorithm,
 * execution times, frequency, energy and power stay empty or zero until their setters run.
 * Occupation totals only grow, through addOccupationTime.
 */
#include "task_implementation.h"

using sc_core::sc_time;

// Each nanosecond count is widened to double for the sc_time(double, unit) constructor; valid
// becomes true and every other figure starts at zero.
TaskImplementation::TaskImplementation(const std::string& name, int compressed_ns, int preload_ns,
                                       int context_switch_ns)
    : full_name(name),
      compressed_reconfiguration_time(static_cast<double>(compressed_ns), sc_core::SC_NS),
      preload_reconfiguration_time(static_cast<double>(preload_ns), sc_core::SC_NS),
      context_switch_time(static_cast<double>(context_switch_ns), sc_core::SC_NS),
      valid(true),
      worst_case_execution_time(sc_core::SC_ZERO_TIME),
      best_case_execution_time(sc_core::SC_ZERO_TIME),
      energy_consumption(0.0),
      frequency(0.0),
      p_idle(0.0),
      p_run(0.0) {
  // The last dot splits: "fir.hw.fast" is implementation "fast" of task "fir.hw".
  std::string::size_type dot = full_name.rfind('.');
  // Without a dot both names are the whole name, e.g. "fir" gives task "fir" and implementation
  // "fir"; a trailing dot, as in "fir.", gives an empty implementation name.
  if (dot == std::string::npos) {
    task_name = full_name;
    implementation_name = full_name;
  } else {
    task_name = full_name.substr(0, dot);
    implementation_name = full_name.substr(dot + 1);
  }
  // Every RZState gets a zero entry here, so reading a constructed implementation adds no map
  // entries; the default constructor leaves the map empty instead.
  for (RZState s : {Blank, Reconfiguring, Mapped, Active, Running}) occupation[s] = sc_core::SC_ZERO_TIME;
}

TaskImplementation::TaskImplementation()
    : compressed_reconfiguration_time(sc_core::SC_ZERO_TIME),
      preload_reconfiguration_time(sc_core::SC_ZERO_TIME),
      context_switch_time(sc_core::SC_ZERO_TIME),
      valid(false),
      worst_case_execution_time(sc_core::SC_ZERO_TIME),
      best_case_execution_time(sc_core::SC_ZERO_TIME),
      energy_consumption(0.0),
      frequency(0.0),
      p_idle(0.0),
      p_run(0.0) {}

std::string TaskImplementation::getFullName() const { return full_name; }
std::string TaskImplementation::getTaskName() const { return task_name; }
std::string TaskImplementation::getImplementationName() const { return implementation_name; }

std::string TaskImplementation::getNetlistName() const { return netlist_name; }
void TaskImplementation::setNetlistName(const std::string& name) { netlist_name = name; }
std::string TaskImplementation::getAlgorithmName() const { return algorithm_name; }
void TaskImplementation::setAlgorithmName(const std::string& name) { algorithm_name = name; }

// Two empty netlist names never match, so implementations whose netlist was never set are not
// grouped together.
bool TaskImplementation::hasSameNetlist(const TaskImplementation& other) const {
  return !netlist_name.empty() && !other.netlist_name.empty() && netlist_name == other.netlist_name;
}

sc_time TaskImplementation::getCompressedReconfigurationTime() const { return compressed_reconfiguration_time; }
sc_time TaskImplementation::getPreloadReconfigurationTime() const { return preload_reconfiguration_time; }
sc_time TaskImplementation::getContextSwitchTime() const { return context_switch_time; }

bool TaskImplementation::isValid() const { return valid; }

sc_time TaskImplementation::getWorstCaseExecutionTime() const { return worst_case_execution_time; }
void TaskImplementation::setWorstCaseExecutionTime(sc_time t) { worst_case_execution_time = t; }
sc_time TaskImplementation::getBestCaseExecutionTime() const { return best_case_execution_time; }
void TaskImplementation::setBestCaseExecutionTime(sc_time t) { best_case_execution_time = t; }

double TaskImplementation::getFrequency() const { return frequency; }
void TaskImplementation::setFrequency(double f) { frequency = f; }
double TaskImplementation::getEnergyConsumption() const { return energy_consumption; }
void TaskImplementation::setEnergyConsumption(double e) { energy_consumption = e; }
double TaskImplementation::getPidle() const { return p_idle; }
void TaskImplementation::setPidle(double p) { p_idle = p; }
double TaskImplementation::getPrun() const { return p_run; }
void TaskImplementation::setPrun(double p) { p_run = p; }

void TaskImplementation::addOccupationTime(RZState state, sc_time t) {
  occupation[state] += t;  // a missing entry starts at zero
}

// Map operator[] can insert, which is why this getter is not const.
sc_time TaskImplementation::getOccupationTime(RZState state) { return occupation[state]; }
