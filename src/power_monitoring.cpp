/*
 * Estimates platform power from scheduler state and integrates it into an energy figure per global
 * hyperperiod. Every 5 us the monitor thread clears the current fields and asks the scheduler for
 * every zone and its task state. It turns each zone into static, idle, run or reconfiguration
 * current with fixed constants, and sums these into Instant_current. Instant_current times the
 * elapsed seconds is added to energy_accumulator, which is published and cleared at each
 * hyperperiod boundary. activate_trace must run before the simulation starts so that the fields
 * show up in the manager's trace file.
 */
#include "power_monitoring.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "application.h"
#include "reconfigurable_zone.h"

namespace {

// Current model of the platform.
const double SLICE_CURRENT = 0.00218;
const double SLICE_CURRENT_SCALE = 40;
const double RECONFIGURATION_CURRENT = 56;
const double CORE_STATIC_CURRENT = 89.8;
const double CORE_IDLE_CURRENT = 0.0837;
const double CORE_RUN_CURRENT = 0.179;
const double CORE_CURRENT_SCALE = 667;
const double CPU_OPERATING_POINT = 2.0;

// The relative time of a step that went backwards, or jumped further than this,
// counts for nothing.
const double LONGEST_STEP_SECONDS = 5.0;

}  // namespace

Power_Monitoring_trace_packet::Power_Monitoring_trace_packet(sc_core::sc_module_name name,
                                                             Monitoring_interface* monitoring_interface)
    : Monitoring(name, monitoring_interface),
      Previous_Hyper_Energy(0),
      Hyper_Instant_Energy(0),
      Instant_current(0),
      Reconf_current(0),
      RZ_static_current(0),
      Cores_idle_current(0),
      Cores_static_current(0),
      RZ_idle_current(0),
      RZ_run_current(0),
      Cores_run_current(0),
      CPU_operating_point(0),
      energy_accumulator(0) {}

Power_Monitoring_trace_packet::~Power_Monitoring_trace_packet() {}

void Power_Monitoring_trace_packet::activate_trace() {
  const std::string prefix = monitorName + ".";
  sc_core::sc_trace(monitoringInterface->getTraceFile(), Previous_Hyper_Energy, prefix + "Previous_Hyper_Energy");
  sc_core::sc_trace(monitoringInterface->getTraceFile(), Hyper_Instant_Energy, prefix + "Hyper_Instant_Energy");
  sc_core::sc_trace(monitoringInterface->getTraceFile(), Instant_current, prefix + "Instant_current");
  sc_core::sc_trace(monitoringInterface->getTraceFile(), Reconf_current, prefix + "Reconf_current");
  sc_core::sc_trace(monitoringInterface->getTraceFile(), RZ_static_current, prefix + "RZ_static_current");
  sc_core::sc_trace(monitoringInterface->getTraceFile(), RZ_idle_current, prefix + "RZ_idle_current");
  sc_core::sc_trace(monitoringInterface->getTraceFile(), RZ_run_current, prefix + "RZ_run_current");
  sc_core::sc_trace(monitoringInterface->getTraceFile(), Cores_static_current, prefix + "Cores_static_current");
  sc_core::sc_trace(monitoringInterface->getTraceFile(), Cores_idle_current, prefix + "Cores_idle_current");
  sc_core::sc_trace(monitoringInterface->getTraceFile(), Cores_run_current, prefix + "Cores_run_current");
  sc_core::sc_trace(monitoringInterface->getTraceFile(), CPU_operating_point, prefix + "CPU_operating_point");
}

void Power_Monitoring_trace_packet::reset_currents() {
  Instant_current = 0;
  Reconf_current = 0;
  RZ_static_current = 0;
  Cores_static_current = 0;
  RZ_idle_current = 0;
  Cores_idle_current = 0;
  RZ_run_current = 0;
  Cores_run_current = 0;
}

// Counts every Software zone as a core, whatever its state, but counts it as running only in
// RUNNING. Fabric zones add their slice current plus the idle and run power of the hosted
// implementation, depending on their state.
void Power_Monitoring_trace_packet::sample_currents(Scheduler_interface& scheduler) {
  reset_currents();
  int cores = 0;
  int running = 0;

  const std::vector<RZ*> zones = scheduler.Scheduler_get_all_rz_vector();
  for (RZ* zone : zones) {
    const bool is_core = zone->get_implementation_type() == Software;
    double slices = 0;
    if (is_core) {
      cores++;
    } else {
      // The slice count is scaled by both constants: for example 1000 slices give 1000 * 0.00218 *
      // 40 = 87.2.
      slices = static_cast<double>(zone->get_resources_ptr()->getResourceCount("Slice")) * SLICE_CURRENT *
               SLICE_CURRENT_SCALE;
    }

    // A blank zone adds only its fabric static current. A blank core adds nothing here, but it is
    // already in the core count.
    if (scheduler.Scheduler_is_RZ_blank(zone)) {
      if (!is_core) RZ_static_current += slices;
      continue;
    }

    // Read only when a state below uses it: the copy is not free at one sample per 5 us.
    // A zone that hosts nothing has no implementation to draw idle or run power.
    auto powers = [zone](double& idle, double& run) {
      const TaskImplementation current = zone->getCurrentImplementation();
      idle = current.isValid() ? current.getPidle() : 0;
      run = current.isValid() ? current.getPrun() : 0;
    };
    double idle = 0;
    double run = 0;
    // Only RUNNING adds run power, CONFIG adds reconfiguration current, and the listed waiting
    // states add only static and idle current. Any other state adds nothing.
    switch (scheduler.Scheduler_get_task_state(zone)) {
      case RUNNING:
        if (is_core) {
          running++;
        } else {
          powers(idle, run);
          RZ_static_current += slices;
          RZ_idle_current += idle;
          RZ_run_current += run;
        }
        break;
      case CONFIG:
        if (!is_core) RZ_static_current += slices;
        // This is added for cores in CONFIG too, not only for fabric zones.
        Reconf_current += RECONFIGURATION_CURRENT;
        break;
      case INACTIVE:
      case QUEUED:
      case MAPPED:
      case PREEMPTED_MAPPED:
      case PREEMPTED_INACTIVE:
      case WAITING:
      case IDLE:
      case STATIC:
        if (!is_core) {
          powers(idle, run);
          RZ_static_current += slices;
          RZ_idle_current += idle;
        }
        break;
      default:
        break;
    }
  }

  CPU_operating_point = CPU_OPERATING_POINT;
  // Static and idle core current scale with all counted cores, run current only with the running
  // ones. For example 2 cores with 1 running give 179.6, 2 * 0.0837 * 667 = 111.6558 and 0.179 *
  // 667 = 119.393.
  Cores_static_current = cores * CORE_STATIC_CURRENT;
  Cores_idle_current = (cores * CORE_IDLE_CURRENT) * CORE_CURRENT_SCALE;
  Cores_run_current = (running * CORE_RUN_CURRENT) * CORE_CURRENT_SCALE;
  Instant_current = (((((Reconf_current + RZ_static_current) + RZ_idle_current) + RZ_run_current) +
                      Cores_static_current) +
                     Cores_idle_current) +
                    Cores_run_current;
}

void Power_Monitoring_trace_packet::trace_update_thread_cpu(int /*monitor_number*/) {
  reset_currents();
  energy_accumulator = 0;
  Scheduler_interface* scheduler = monitoringInterface->getShedulerInterface();

  // Simulation time values are counted in resolution ticks, and this factor turns a tick count
  // into seconds.
  const double resolution_seconds = sc_core::sc_get_time_resolution().to_seconds();
  std::uint64_t relative = 0;  // time of the last sample within its hyperperiod
  bool closed = false;         // a hyperperiod has just been closed

  while (true) {
    sample_currents(*scheduler);

    const std::uint64_t hyperperiod = Application::getGlobalHypeperiod().value();
    const std::uint64_t offset = Application::getGlobalOffset().value();
    const std::uint64_t now = sc_core::sc_time_stamp().value();

    // Signed: a sample before the offset lies in no hyperperiod. A hyperperiod of
    // 0 has no boundaries, and its quotient would be infinite.
    const bool after_offset = now >= offset;
    bool integral = false;
    std::uint64_t start = 0;  // start of the current hyperperiod, relative to the offset
    if (hyperperiod != 0 && after_offset) {
      // k counts the hyperperiods since the offset and is integral only when the sample lands
      // exactly on a boundary. For example, with offset 100, hyperperiod 1000 and now 2600, k is
      // 2.5, start is 2000 and base is 500.
      const double k = static_cast<double>(now - offset) / static_cast<double>(hyperperiod);
      const double whole = std::trunc(k);
      integral = k == whole;
      start = static_cast<std::uint64_t>(static_cast<double>(hyperperiod) * whole + 0.5);
    }
    // At or before the offset the absolute time stands in for the relative one.
    const std::uint64_t base = now > offset ? now - (start + offset) : now;

    std::uint64_t previous;
    // When a boundary sample comes right after a closure, previous is set equal to relative, so
    // the step is 0 and no time is counted twice.
    if (integral && closed) {
      relative = base;
      previous = relative;
    } else {
      previous = relative;
      relative = base;
    }

    std::uint64_t step = relative - previous;  // wraps when the relative time went back
    // A backward move wraps the unsigned step to a huge value, so this same test also discards it.
    if (static_cast<double>(step) * resolution_seconds > LONGEST_STEP_SECONDS) {
      step = 0;
    } else if (relative != previous) {
      // The closure flag is cleared only once the relative time has moved on from the boundary.
      closed = false;
    }

    // The energy is the current times the step in seconds. At a 1 ps resolution, a 5 us step is
    // 5,000,000 ticks, or 5e-6 s.
    energy_accumulator = Instant_current * (static_cast<double>(step) * resolution_seconds) + energy_accumulator;

    // The first boundary sample publishes the hyperperiod's energy and restarts the sum. closed
    // keeps later samples at the same boundary from closing it again.
    if (integral && !closed) {
      Previous_Hyper_Energy = energy_accumulator;
      energy_accumulator = 0;
      relative = base;
      closed = true;
    }
    Hyper_Instant_Energy = energy_accumulator;

    // This wait alone sets the sampling period that the step lengths follow.
    wait(sc_core::sc_time(5, sc_core::SC_US));
  }
}
