// The manager's waveform record: its registration in the trace file and the
// resource utilisation it shows.

#include <map>
#include <stdexcept>
#include <string>

#include "reconfiguration_manager_base.h"

void Reconfiguration_manager_base::activate_trace() {
  if (trace_packet == nullptr || trace_file == nullptr) return;
  sc_trace(trace_file, *trace_packet, name());
}

void Reconfiguration_manager_base::enable_debug_signals_trace() {
  if (trace_packet != nullptr) trace_packet->debug_signals_enabled = true;
}

// Sets the zone's share of each resource that the task's current implementation needs, then sums
// the used amounts of all traced zones into device percentages. A zone of 200 LUT running a task
// that needs 50 shows 25%; zones of 200 LUT at 25% and 50% use 150 LUT, which is 15% of a 1000 LUT
// device.
void Reconfiguration_manager_base::update_resources_trace(int zone_index, int task_id) {
  if (trace_packet == nullptr) return;
  if (zone_index < 0 || zone_index >= trace_packet->nb_rz) throw std::out_of_range("zone index outside the trace record");
  const std::string fullname = module_vector.at(task_id)->get_current_implementation_fullname();
  Resources needs;
  for (const Task& task : task_list) {
    // When several tasks match, the last one wins; no match leaves needs empty, so every share is
    // 0.
    if (task.get_task_ID() == fullname) needs = task.get_resources();
  }

  RZ* zone = rz_vector.at(zone_index);
  std::map<std::string, double>& utilization = trace_packet->rz_utilization[zone_index];
  for (const auto& entry : zone->get_resources_ptr()->getResourceMap()) {
    // A resource the zone declares as zero shows 0 instead of being divided by zero.
    if (entry.second != 0)
      utilization[entry.first] =
          100.0 * static_cast<double>(needs.getResourceCount(entry.first)) / static_cast<double>(entry.second);
    else
      utilization[entry.first] = 0;
  }

  std::map<std::string, double> sums;
  // Every traced zone is summed, not just the one updated, so the other zones' last figures stay
  // in the device total.
  for (int e = 0; e < trace_packet->nb_rz; e++) {
    for (const auto& entry : rz_vector[e]->get_resources_ptr()->getResourceMap())
      sums[entry.first] += entry.second * (trace_packet->rz_utilization[e][entry.first] / 100);
  }
  // Without a device, only the zone figures change.
  if (fpga == nullptr) return;
  const Resources device = fpga->get_resources();
  for (const auto& entry : sums) {
    const int count = device.getResourceCount(entry.first);
    // A resource the device does not declare has no share to show.
    if (count == 0) continue;
    trace_packet->fpga_utilization[entry.first] = 100.0 * (entry.second / count);
  }
}
