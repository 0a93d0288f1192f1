/*
 * Starts the shared monitor counter at zero and keeps each monitor's hierarchical module name.
 */
#include "monitoring.h"

int Monitoring::thread_number = 0;

Monitoring::Monitoring(sc_core::sc_module_name name, Monitoring_interface* monitoring_interface)
    : sc_core::sc_module(name), monitorName(), monitoringInterface(monitoring_interface) {
  monitorName = sc_core::sc_module::name();
}
