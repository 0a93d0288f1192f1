#ifndef TARVEL_SMALL_DESCRIPTION_H
#define TARVEL_SMALL_DESCRIPTION_H

#include "simulation_top.h"

// The small test design, scheduled by the policy given.
DesignDescription small_design(Scheduling_function policy);

#endif
