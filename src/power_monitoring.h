#ifndef POWER_MONITORING_H
#define POWER_MONITORING_H

#include <systemc>

#include "monitoring.h"

// Samples every zone and core every 5 us, turns their states into currents
// with a fixed model and integrates the total current into an energy figure
// per global hyperperiod. Everything it computes is shown in the waveform file.
class Power_Monitoring_trace_packet : public Monitoring {
 public:
  double Previous_Hyper_Energy;  // energy of the last closed hyperperiod
  double Hyper_Instant_Energy;   // energy so far in the current hyperperiod
  double Instant_current;
  double Reconf_current;
  double RZ_static_current;
  double Cores_idle_current;
  double Cores_static_current;
  double RZ_idle_current;
  double RZ_run_current;
  double Cores_run_current;
  double CPU_operating_point;
  double energy_accumulator;  // not traced

  Power_Monitoring_trace_packet(sc_core::sc_module_name name, Monitoring_interface* monitoring_interface);
  virtual ~Power_Monitoring_trace_packet();

  // Declares the traced values in the manager's trace file.
  void activate_trace();
  // The monitor's thread body; never returns. The number is not used.
  void trace_update_thread_cpu(int monitor_number);

 private:
  void reset_currents();
  void sample_currents(Scheduler_interface& scheduler);
};

#endif
