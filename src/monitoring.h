#ifndef MONITORING_H
#define MONITORING_H

#include <string>

#include <systemc>

#include "manager_interfaces.h"

// Base of the modules that observe the manager during a run without taking
// part in it.
class Monitoring : public sc_core::sc_module {
 public:
  // Number of monitors created so far; monitor n owns index n of the
  // manager's monitor events.
  static int thread_number;

  Monitoring(sc_core::sc_module_name name, Monitoring_interface* monitoring_interface);

 protected:
  // The module's hierarchical name: the prefix of the monitor's signal names.
  std::string monitorName;
  Monitoring_interface* monitoringInterface;  // the manager; not owned
};

#endif
