/*
 * Declares the implementation record and the connection record that a task module keeps. Both are
 * plain value classes whose members are copied in and out. The implementation's body is kept as an
 * untyped function pointer, and its channel map grows only through add_physical_channels.
 */
#ifndef MODULE_IMPLEMENTATION_H
#define MODULE_IMPLEMENTATION_H

#include <map>
#include <ostream>
#include <string>

#include <systemc>

#include "states.h"

// One implementation of a task as its module sees it.
class ModuleImplementation {
 public:
  // A zero BCET means "not given" and is replaced by the WCET.
  ModuleImplementation(std::string name, PEImplementation type, void (*algorithm)(void*),
                       sc_core::sc_time wcet, sc_core::sc_time bcet, double frequency,
                       double p_idle, double p_run);

  std::string get_name() const;
  PEImplementation get_implementation_type() const;
  sc_core::sc_time get_worst_case_execution_time() const;
  sc_core::sc_time get_best_case_execution_time() const;
  double get_frequency() const;
  double get_p_idle() const;
  double get_p_run() const;
  std::string get_netlist_name() const;
  std::string get_algorithm_name() const;

  void activate_implementation();
  void deactivate_implementation();
  bool is_implementation_enabled() const;

  void info(std::ostream& stream) const;

  void set_worst_case_execution_time(sc_core::sc_time wcet);
  void set_best_case_execution_time(sc_core::sc_time bcet);
  void set_frequency(double frequency);
  void set_netlist_name(std::string netlist_name);
  void set_algorithm_name(std::string algorithm_name);
  void set_p_idle(double p_idle);
  void set_p_run(double p_run);

  void (*get_algorithm_thread_ptr() const)(void*);

  void set_nb_preemption_points(int nb_preemption_points);
  int get_nb_preemption_points() const;
  void set_use_context_switch_mode(bool use_context_switch);
  bool use_context_switch_mode() const;

  void add_physical_channels(std::string type, int count);
  std::map<std::string, int> get_physical_channel_map() const;

 private:
  std::string name;
  std::string netlist_name;
  std::string algorithm_name;
  PEImplementation implementation_type;
  // WCET and the BCET below bound one run's execution time from above and from below.
  sc_core::sc_time WCET;
  sc_core::sc_time BCET;
  // info reports this in microjoules.
  double energy_consumption;
  bool enabled;
  // The number of preemption points set for this implementation; it is 0 unless set.
  int nb_preemption_points;
  bool context_switch_mode;
  // In MHz, as info labels it.
  double frequency;
  // Power while idle and power while running; no unit is fixed here.
  double p_idle;
  double p_run;
  // Extra channels per type name; a type is present only after a positive count was added for it.
  std::map<std::string, int> physical_channel_map;
  void (*algorithm_thread_ptr)(void*);
};

// One connection of a task module.
class ModuleInterface {
 public:
  ModuleInterface();
  ModuleInterface(std::string name, std::string type, bool priority_channel, bool transient);

  std::string get_name() const;
  std::string get_type() const;
  bool is_priority_channel() const;
  bool is_transient() const;

 private:
  std::string name;
  std::string type;
  bool priority_channel;
  bool transient;
};

#endif
