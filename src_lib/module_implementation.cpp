/*
 * Stores one implementation's timing, power, naming and channel data. The constructor sets the
 * defaults: empty netlist and algorithm names, zero energy, enabled, no preemption points and no
 * context switching. Getters return copies, setters overwrite one field each, and info prints a
 * readable summary. ModuleInterface holds a connection's name, its type and two flags, with the
 * same plain accessors.
 */
#include "module_implementation.h"

// A zero BCET is replaced by the WCET, so a wcet of 5 ms with a bcet of SC_ZERO_TIME reads 5 ms
// for both. A later set_best_case_execution_time with zero is stored as given and is not replaced.
ModuleImplementation::ModuleImplementation(std::string name, PEImplementation type, void (*algorithm)(void*),
                                           sc_core::sc_time wcet, sc_core::sc_time bcet, double frequency,
                                           double p_idle, double p_run)
    : name(name),
      netlist_name(""),
      algorithm_name(""),
      implementation_type(type),
      WCET(wcet),
      BCET(bcet == sc_core::SC_ZERO_TIME ? wcet : bcet),
      energy_consumption(0),
      enabled(true),
      nb_preemption_points(0),
      context_switch_mode(false),
      frequency(frequency),
      p_idle(p_idle),
      p_run(p_run),
      physical_channel_map(),
      algorithm_thread_ptr(algorithm) {}

std::string ModuleImplementation::get_name() const { return name; }

PEImplementation ModuleImplementation::get_implementation_type() const { return implementation_type; }

sc_core::sc_time ModuleImplementation::get_worst_case_execution_time() const { return WCET; }

sc_core::sc_time ModuleImplementation::get_best_case_execution_time() const { return BCET; }

double ModuleImplementation::get_frequency() const { return frequency; }

double ModuleImplementation::get_p_idle() const { return p_idle; }

double ModuleImplementation::get_p_run() const { return p_run; }

std::string ModuleImplementation::get_netlist_name() const { return netlist_name; }

std::string ModuleImplementation::get_algorithm_name() const { return algorithm_name; }

void ModuleImplementation::activate_implementation() { enabled = true; }

void ModuleImplementation::deactivate_implementation() { enabled = false; }

bool ModuleImplementation::is_implementation_enabled() const { return enabled; }

void ModuleImplementation::info(std::ostream& stream) const {
  // Any type other than Hardware is printed as Software.
  stream << "Implementation " << name << ": " << (implementation_type == Hardware ? "Hardware" : "Software")
         << (enabled ? ", ENABLED" : ", DISABLED") << std::endl;
  // BCET is printed before WCET, each in sc_time's own unit formatting.
  stream << "BCET: " << BCET << std::endl;
  stream << "WCET: " << WCET << std::endl;
  // The label assumes the frequency is held in MHz; no conversion is made.
  stream << "Frequency: " << frequency << " MHz" << std::endl;
  stream << "Energy consumption: " << energy_consumption << "uJ" << std::endl;
  stream << "Preemption points: " << nb_preemption_points << std::endl;
  stream << std::endl;
}

void ModuleImplementation::set_worst_case_execution_time(sc_core::sc_time wcet) { WCET = wcet; }

void ModuleImplementation::set_best_case_execution_time(sc_core::sc_time bcet) { BCET = bcet; }

void ModuleImplementation::set_frequency(double f) { frequency = f; }

void ModuleImplementation::set_netlist_name(std::string n) { netlist_name = n; }

void ModuleImplementation::set_algorithm_name(std::string n) { algorithm_name = n; }

void ModuleImplementation::set_p_idle(double p) { p_idle = p; }

void ModuleImplementation::set_p_run(double p) { p_run = p; }

// Returns the body exactly as stored, untyped; calling it needs a cast back to the exact
// Algorithm_function type it was made from.
void (*ModuleImplementation::get_algorithm_thread_ptr() const)(void*) { return algorithm_thread_ptr; }

void ModuleImplementation::set_nb_preemption_points(int n) { nb_preemption_points = n; }

int ModuleImplementation::get_nb_preemption_points() const { return nb_preemption_points; }

void ModuleImplementation::set_use_context_switch_mode(bool use_context_switch) {
  context_switch_mode = use_context_switch;
}

bool ModuleImplementation::use_context_switch_mode() const { return context_switch_mode; }

// Counts add up per type: adding ("bus", 2) and then ("bus", 3) gives 5, while ("bus", 0) or a
// negative count leaves the map unchanged.
void ModuleImplementation::add_physical_channels(std::string type, int count) {
  // A non-positive count must not even create the entry: a type absent from
  // the map falls back to the module's own default channel count.
  if (count > 0) physical_channel_map[type] += count;
}

// Returns a copy, so edits to the result do not reach the implementation.
std::map<std::string, int> ModuleImplementation::get_physical_channel_map() const { return physical_channel_map; }

ModuleInterface::ModuleInterface() : name(""), type(""), priority_channel(false), transient(false) {}

ModuleInterface::ModuleInterface(std::string name, std::string type, bool priority_channel, bool transient)
    : name(name), type(type), priority_channel(priority_channel), transient(transient) {}

std::string ModuleInterface::get_name() const { return name; }

std::string ModuleInterface::get_type() const { return type; }

bool ModuleInterface::is_priority_channel() const { return priority_channel; }

bool ModuleInterface::is_transient() const { return transient; }
