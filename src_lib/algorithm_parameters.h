#ifndef ALGORITHM_PARAMETERS_H
#define ALGORITHM_PARAMETERS_H

class RZ;
struct RZ_config;

// Payload of a parameter-update message from the manager to a task module:
// the zone the task runs on and that zone's operating-point entry. The manager
// allocates it with new; the receiving module owns and deletes it.
struct Algorithm_Parameters {
  RZ* zone;
  RZ_config* properties;
};

#endif
