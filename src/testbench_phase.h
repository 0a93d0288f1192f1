#ifndef TARVEL_TESTBENCH_PHASE_H
#define TARVEL_TESTBENCH_PHASE_H

// Phase that a sink testbench queues to itself to start its own response. The
// declaration makes one object per translation unit; all of them share the
// phase's identity, since the phase is registered by its type.

#include <tlm>

DECLARE_EXTENDED_PHASE(internal_ph_tb);

#endif
