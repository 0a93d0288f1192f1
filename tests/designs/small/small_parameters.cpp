// Simulator parameters of the small test design: a run long enough for its
// two transactions. Built with SMALL_DESIGN_NO_HW_UNIT, it has no hardware
// reconfiguration unit.

#include <systemc>

#include "reconfiguration_manager_base.h"

sc_core::sc_time Reconfiguration_manager_base::MAXIMUM_SIMULATION_TIME(200.0, sc_core::SC_MS);
sc_core::sc_time Reconfiguration_manager_base::SCHEDULER_EXECUTION_TIME(0.0, sc_core::SC_US);
sc_core::sc_time Reconfiguration_manager_base::TRACE_WINDOW_FUNCTION_LENGTH(10000.0, sc_core::SC_US);
#ifdef SMALL_DESIGN_NO_HW_UNIT
// Nothing can load the hardware branch: the run stops at its first load.
int Reconfiguration_manager_base::NB_HW_RECONFIGURATION_UNITS = 0;
#else
int Reconfiguration_manager_base::NB_HW_RECONFIGURATION_UNITS = 1;
#endif
int Reconfiguration_manager_base::NB_SW_RECONFIGURATION_UNITS = 1;
double Reconfiguration_manager_base::SCHEDULER_PERFORMANCE_EFFORT = 100.0;
double Reconfiguration_manager_base::SCHEDULER_POWER_EFFORT = 0.0;
double Reconfiguration_manager_base::SCHEDULER_AREA_EFFORT = 0.0;
double Reconfiguration_manager_base::SCHEDULER_ENERGY_CONSUMPTION = 0.0;
double Reconfiguration_manager_base::ENERGY_CONSUMPTION_LIMIT = 5000.0;
bool Reconfiguration_manager_base::ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST = true;
bool Reconfiguration_manager_base::GENERATE_ZERO_FILLED_LINE_IN_CSV = false;
