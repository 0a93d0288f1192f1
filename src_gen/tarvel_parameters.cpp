// Simulator parameters of the example design.

#include <systemc>

#include "reconfiguration_manager_base.h"

// Static members of Reconfiguration_manager_base get the example design's values here; each
// sc_time is a value with its unit, so this limit is 4.1 seconds.
sc_core::sc_time Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME(4.1, sc_core::SC_SEC);
// Zero time, given in microseconds like the trace window below.
sc_core::sc_time Reconfiguration_manager_base::SCHEDULER_EXECUTION_TIME(0.0, sc_core::SC_US);
sc_core::sc_time Reconfiguration_manager_base::TRACE_WINDOW_FUNCTION_LENGTH(10000.0, sc_core::SC_US);
int Reconfiguration_manager_base::NB_HW_RECONFIGURATION_UNITS = 1;
int Reconfiguration_manager_base::NB_SW_RECONFIGURATION_UNITS = 1;
// Only the performance effort is non-zero (100); the power and area efforts stay at 0.
double Reconfiguration_manager_base::SCHEDULER_PERFORMANCE_EFFORT = 100.0;
double Reconfiguration_manager_base::SCHEDULER_POWER_EFFORT = 0.0;
double Reconfiguration_manager_base::SCHEDULER_AREA_EFFORT = 0.0;
double Reconfiguration_manager_base::SCHEDULER_ENERGY_CONSUMPTION = 0.0;
double Reconfiguration_manager_base::ENERGY_CONSUMPTION_LIMIT = 5000.0;
bool Reconfiguration_manager_base::ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST = true;
bool Reconfiguration_manager_base::GENERATE_ZERO_FILLED_LINE_IN_CSV = false;
