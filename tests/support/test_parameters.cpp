// Definitions that each design's generated units provide; the tests give their own.

#include "utils.h"

bool Utils::VERBOSE_MODE = false;

// Simulation parameters of the manager, with the example design's values.
#include "reconfiguration_manager_base.h"

sc_core::sc_time Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME(4.1, sc_core::SC_SEC);
sc_core::sc_time Reconfiguration_manager_base::SCHEDULER_EXECUTION_TIME(0, sc_core::SC_US);
sc_core::sc_time Reconfiguration_manager_base::TRACE_WINDOW_FUNCTION_LENGTH(10000, sc_core::SC_US);
int Reconfiguration_manager_base::NB_HW_RECONFIGURATION_UNITS = 1;
int Reconfiguration_manager_base::NB_SW_RECONFIGURATION_UNITS = 1;
double Reconfiguration_manager_base::SCHEDULER_PERFORMANCE_EFFORT = 100.0;
double Reconfiguration_manager_base::SCHEDULER_POWER_EFFORT = 0.0;
double Reconfiguration_manager_base::SCHEDULER_AREA_EFFORT = 0.0;
double Reconfiguration_manager_base::SCHEDULER_ENERGY_CONSUMPTION = 0.0;
double Reconfiguration_manager_base::ENERGY_CONSUMPTION_LIMIT = 5000.0;
bool Reconfiguration_manager_base::ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST = true;
bool Reconfiguration_manager_base::GENERATE_ZERO_FILLED_LINE_IN_CSV = false;

// Execution-time mode of the generic task bodies (application parameter).
// Weak: a test program that links the design's application parameters
// (src_gen/user_parameters) takes that definition instead.
__attribute__((weak)) int tasks_execution_time = 0;

// Copy of the execution-time mode that the example's task bodies keep
// (defined by a design's top unit).
__attribute__((weak)) int current_time_state = 0;
