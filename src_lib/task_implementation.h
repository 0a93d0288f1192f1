#ifndef TARVEL_TASK_IMPLEMENTATION_H
#define TARVEL_TASK_IMPLEMENTATION_H

#include <map>
#include <string>

#include <systemc>

#include "states.h"

// One implementation of a task as a zone or core can host it.
class TaskImplementation {
public:
  // Full name "task.impl"; the three times are in nanoseconds.
  TaskImplementation(const std::string& full_name, int compressed_reconfiguration_time_ns,
                     int preload_reconfiguration_time_ns, int context_switch_time_ns);
  // Placeholder: not valid, everything empty or zero.
  TaskImplementation();

  std::string getFullName() const;
  std::string getTaskName() const;
  std::string getImplementationName() const;

  std::string getNetlistName() const;
  void setNetlistName(const std::string& name);
  std::string getAlgorithmName() const;
  void setAlgorithmName(const std::string& name);

  // True only when both netlist names are set and equal.
  bool hasSameNetlist(const TaskImplementation& other) const;

  sc_core::sc_time getCompressedReconfigurationTime() const;
  sc_core::sc_time getPreloadReconfigurationTime() const;
  sc_core::sc_time getContextSwitchTime() const;

  bool isValid() const;

  sc_core::sc_time getWorstCaseExecutionTime() const;
  void setWorstCaseExecutionTime(sc_core::sc_time t);
  sc_core::sc_time getBestCaseExecutionTime() const;
  void setBestCaseExecutionTime(sc_core::sc_time t);

  double getFrequency() const;
  void setFrequency(double f);
  double getEnergyConsumption() const;
  void setEnergyConsumption(double e);
  double getPidle() const;
  void setPidle(double p);
  double getPrun() const;
  void setPrun(double p);

  void addOccupationTime(RZState state, sc_core::sc_time t);
  // A state never booked reads as zero (and gets its entry).
  sc_core::sc_time getOccupationTime(RZState state);

private:
  std::string full_name;
  std::string implementation_name;
  std::string task_name;
  std::string netlist_name;
  std::string algorithm_name;
  sc_core::sc_time compressed_reconfiguration_time;
  sc_core::sc_time preload_reconfiguration_time;
  sc_core::sc_time context_switch_time;
  std::map<RZState, sc_core::sc_time> occupation;
  bool valid;
  sc_core::sc_time worst_case_execution_time;
  sc_core::sc_time best_case_execution_time;
  double energy_consumption;
  double frequency;
  double p_idle;
  double p_run;
};

#endif
