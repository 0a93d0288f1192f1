#ifndef EXAMPLE_APPLICATIONS_H
#define EXAMPLE_APPLICATIONS_H

// The example design: a top-level application whose two hierarchical tasks
// are refined by two 17-stage pipelines.

#include "application_builder.h"
#include "simulation_top.h"

ApplicationSpec example_top_application();  // "QLM/App0_0"
ApplicationSpec example_follow_pipeline();  // "QLM_followS/App0_10"
ApplicationSpec example_main_pipeline();    // "QLM_mainS/App0_20"

// The three applications in elaboration order, the Smart_Static policy and
// the global settings of the design.
DesignDescription example_design();

#endif
