// Occupation accounting: the zone-state hand-over that the state machines
// call, the sampler that shows the rates over the last window, and the
// closing of the run.

#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"

using sc_core::sc_time;

void Reconfiguration_manager_base::occupation_rate_update_thread() {
  Simulation_controller::runBody([this] {
    const sc_time period(200, sc_core::SC_US);
    WindowFunction::setWindowFunctionPeriod(TRACE_WINDOW_FUNCTION_LENGTH);
    WindowFunction::setAnalogTraceSamplingPeriod(period);
    while (true) {
      wait(period);
      // Before the applications are defined there is no record to show the rates in.
      if (trace_packet == nullptr) continue;
      for (int i = 0; i < nb_hw_units && i < trace_packet->nb_hw_reconfiguration_units; i++)
        trace_packet->hw_reconfiguration_unit_occupation_rate[i] =
            hw_reconfiguration_units[i].getOccupationRateOverLastWindow();
      for (int i = 0; i < nb_sw_units && i < trace_packet->nb_sw_reconfiguration_units; i++)
        trace_packet->sw_reconfiguration_unit_occupation_rate[i] =
            sw_reconfiguration_units[i].getOccupationRateOverLastWindow();
      for (int r = 0; r < static_cast<int>(rz_vector.size()) && r < trace_packet->nb_rz; r++) {
        RZ* zone = rz_vector[r];
        trace_packet->rz_occupation_rate[r] = zone->getStateOccupationRateOverLastWindow(Active);
        trace_packet->rz_running_rate[r] = zone->getStateOccupationRateOverLastWindow(Running);
        trace_packet->rz_mapped_rate[r] = zone->getStateOccupationRateOverLastWindow(Mapped);
        trace_packet->rz_config_rate[r] = zone->getStateOccupationRateOverLastWindow(Reconfiguring);
        trace_packet->rz_blank_rate[r] = zone->getStateOccupationRateOverLastWindow(Blank);
        zone->resetWindow();
      }
      update_processor_occupation_rate();
    }
  });
}

void Reconfiguration_manager_base::update_processor_occupation_rate() {
  int cores = 0;
  int cores_in_map = 0;
  for (RZ* zone : rz_vector) {
    if (zone->get_implementation_type() != Software) continue;
    cores++;
    if (current_module_map.find(zone) != current_module_map.end()) cores_in_map++;
  }
  if (trace_packet == nullptr) return;
  // A platform without cores has no processor to use.
  trace_packet->processor_utilization =
      cores == 0 ? 0.0 : static_cast<double>(cores_in_map) / static_cast<double>(cores) * 100;
}

void Reconfiguration_manager_base::update_occupation_rate(int rz, RZState state) {
  rz_vector.at(rz)->setRZState(state);
  notifyUpdateRZStateEvent();
}

// After the run the monitors' events are no longer raised: update_occupation_rate
// notifies only while the kernel runs.
void Reconfiguration_manager_base::update_occupation_rate_end_simulation() {
  for (int i = 0; i < static_cast<int>(rz_vector.size()); i++) update_occupation_rate(i, Blank);
}
