// Small test design's program: the design (small_description) scheduled by
// Smart_Static. It finishes well within its run length.

#include "small_description.h"
#include "user_scheduling.h"
#include "utils.h"

bool Utils::VERBOSE_MODE = false;
int current_time_state = 0;

int sc_main(int argc, char* argv[]) {
  return run_simulation_top(argc, argv, small_design(waiting_queue_handler_Smart_Static));
}
