// Top of the example design: the verbose flag, the execution-time copy and
// sc_main.

#include <systemc>

#include "example_applications.h"
#include "simulation_top.h"
#include "utils.h"

bool Utils::VERBOSE_MODE = false;

int current_time_state = 0;

int sc_main(int argc, char* argv[]) { return run_simulation_top(argc, argv, example_design()); }
