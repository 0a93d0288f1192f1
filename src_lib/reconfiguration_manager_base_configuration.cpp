// Zone configuration: from a policy's choice of zone and implementation to a
// task loaded, started and announced to those who asked for it.

#include <algorithm>
#include <iostream>
#include <list>
#include <string>
#include <vector>

#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"
#include "utils.h"

using sc_core::sc_time_stamp;
using sc_core::SC_ZERO_TIME;

// ---------------------------------------------------------------------------
// Configuration requests

void Reconfiguration_manager_base::Scheduler_configure_task(RZ* zone, int task, int implementation, int owner) {
  // The occupant is recorded before anything can wait, so the hosted_elsewhere scan in another
  // zone's thread and get_hosting_rz_id already see this task on this zone.
  current_module_map[zone] = task;
  // QUEUED before the request can be taken: the zone's thread runs before
  // this call resumes and may reach IDLE without waiting.
  set_task_state(task, getRZID(zone), QUEUED);
  // Returns only after a zero-time wait, by which time the zone's thread has been woken and may
  // already have taken the request.
  configure_task(task, implementation, zone);
  // Only in this mode is the owner recorded here; the zone's thread reads request_owner_lists when
  // it notifies owners after IDLE.
  if (!ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST) request_owner_lists.at(task).push_back(owner);
}

// Queues a request for the zone's thread and yields one delta cycle. The pending list, not the
// buffer's value, is what the thread consumes.
void Reconfiguration_manager_base::configure_task(int task, int implementation, RZ* zone) {
  int zone_id = getRZID(zone);
  ConfigurationRequest request(task, implementation, zone);
  // The buffer only wakes the zone's thread; the queue keeps a request that
  // arrives while the thread is busy with an earlier one.
  pending_configuration_requests[zone_id].push_back(request);
  configuration_buffers[zone_id].write(request);
  // Lets the zone's thread, woken by the buffer's value-changed event, run before the scheduler
  // that called this continues.
  wait(SC_ZERO_TIME);
}

// Each zone has one thread that serves its requests one at a time, oldest first. For each one it
// saves the previous occupant if needed, has a reconfiguration unit load a different netlist,
// restores context if needed, starts the task and notifies its owners.
void Reconfiguration_manager_base::rz_configuration_request_thread(int zone_id) {
  std::list<ConfigurationRequest>& pending = pending_configuration_requests[zone_id];
  while (true) {
    while (pending.empty()) wait(configuration_buffers[zone_id].value_changed_event());
    ConfigurationRequest request = pending.front();
    pending.pop_front();

    int task = request.getTaskID();
    int index = request.getTaskImplementationID();
    RZ* zone = rz_vector.at(zone_id);
    Manager_interface* module = module_vector.at(task);

    // The records are read in place, not copied: a thread still waiting when
    // the run ends holds no objects of its own.
    std::vector<TaskImplementation>& implementations = *zone->getTaskImplementationVectorPtr();
    // When the netlist already on the zone matches, no reconfiguration unit is used and only the
    // context steps and start remain.
    bool same = implementations.at(index).hasSameNetlist(current_implementation[zone_id]);
    // Kept in its own slot because current_implementation is overwritten at the end of this pass,
    // while the previous occupant's name and timing are still needed.
    previous_implementation[zone_id] = current_implementation[zone_id];
    const TaskImplementation& previous = previous_implementation[zone_id];

    // An invalid record means the zone had no earlier occupant, so there is nothing to save or
    // mark inactive.
    if (previous.isValid()) {
      int previous_task = get_module_ID(previous.getTaskName());
      // A previous occupant that now sits on another zone is that zone's business.
      bool hosted_elsewhere = false;
      // If another zone's entry now names the previous task, its state belongs to that zone and is
      // left alone here.
      for (std::size_t i = 0; i < rz_vector.size(); i++) {
        if (static_cast<int>(i) == zone_id) continue;
        auto entry = current_module_map.find(rz_vector[i]);
        if (entry != current_module_map.end() && entry->second == previous_task) hosted_elsewhere = true;
      }
      if (!hosted_elsewhere) {
        // A save is needed when the task was preempted or its implementation runs in
        // context-switch mode.
        if (is_task_preempted(previous.getTaskName()) ||
            module_vector.at(previous_task)->use_context_switch_mode(previous.getImplementationName())) {
          // A blanked zone points at its first entry: the save is the previous
          // occupant's time, booked and traced as such.
          if (zone->getCurrentImplementation().getFullName() != previous.getFullName()) {
            zone->setRZState(zone->getRZState());
            for (std::size_t i = 0; i < implementations.size(); i++)
              if (implementations[i].getFullName() == previous.getFullName())
                zone->setCurrentImplementationID(static_cast<int>(i));
          }
          set_task_state(previous_task, zone_id, CONTEXT_SAVE);
          set_task_context_save(previous_task, zone_id);
          // The zone stays busy for the previous implementation's context-switch time before the
          // new occupant is handled.
          wait(previous.getContextSwitchTime());
        }
        bool preempted = is_task_preempted(previous_task);
        // A preempted task keeps a distinct state so it is restored, not restarted, when
        // configured again.
        set_task_state(previous_task, zone_id, preempted ? PREEMPTED_INACTIVE : INACTIVE);
        // Saved, it no longer runs: the zone waits for the next one as after an INACTIVE task.
        if (preempted) set_rz_state(zone_id, Mapped);
      }
    }

    // Set before loading, so during CONFIG the zone already reports the implementation being
    // loaded.
    zone->setCurrentImplementationID(index);

    if (!same) {
      bool software = zone->get_implementation_type() == Software;
      std::list<ConfigurationRequest>& requests = software ? sw_request_list : hw_request_list;
      ReconfigurationUnit* units = software ? sw_reconfiguration_units : hw_reconfiguration_units;
      sc_core::sc_event* unit_events = software ? sw_unit_events : hw_unit_events;
      int nb_units = software ? nb_sw_units : nb_hw_units;
      // A zone type with no units of its kind ends the simulation. The request is then dropped and
      // the thread waits for the next one.
      if (nb_units == 0) {
        // Nothing could ever load it: stop instead of leaving the task queued for good.
        Simulation_controller::endSimulation("ERROR: No " + std::string(software ? "software" : "hardware") +
                                             " reconfiguration unit to load task " + module->getName() + " on " +
                                             zone->getName() + "!");
        continue;
      }
      // All zones of a type share one FIFO list; whichever unit drains it serves the requests in
      // arrival order.
      requests.push_back(request);
      // Only the first idle unit is woken. If all are busy, the new request is still served,
      // because a busy unit keeps draining the list until it is empty. For example, with unit 0
      // busy and unit 1 idle, only unit 1 is notified.
      for (int unit = 0; unit < nb_units; unit++) {
        if (!units[unit].isBusy()) {
          unit_events[unit].notify();
          break;
        }
      }
      // Woken by the unit once it has spent the implementation's load time on this zone.
      wait(rz_configured_events[zone_id]);
    }

    // Its occupation figures may have changed meanwhile.
    const TaskImplementation& next = implementations.at(index);

    // Restoring applies to a task resumed after preemption, or to one whose new implementation
    // uses context-switch mode.
    if (is_task_preempted(task) || module->use_context_switch_mode(next.getImplementationName())) {
      set_task_state(task, zone_id, CONTEXT_RESTORE);
      set_task_context_restore(task, zone_id);
      wait(next.getContextSwitchTime());
    }

    module->set_current_implementation(next.getImplementationName());
    module->send_start_algorithm_event();
    if (zone->get_implementation_type() == Hardware) update_resources_trace(zone_id, task);
    current_implementation[zone_id] = next;
    // IDLE is set only after the start event and the trace update, and that is the point from
    // which the task counts as configured.
    set_task_state(task, zone_id, IDLE);

    // A resumed task goes on from its preemption point. Its owners were told when that activation
    // first started, so here only the ready signal is sent.
    if (is_task_preempted(task)) {
      remove_task_from_preemption_list(task);
      send_current_module_ready(task);
    } else if (ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST || !SEND_CONFIGURATION_NOTIFICATION_AFTER_IDLE_STATE) {
      // Told from a copy: the receivers run inside these calls.
      std::vector<int> owners = request_owner_lists.at(task);
      // Cleared only in this mode; otherwise the list keeps every owner that has asked so far.
      if (ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST) request_owner_lists.at(task).clear();
      for (int owner : owners) notify_request_owner_module_ready(owner, task);
    }

    display_task_state_table();
  }
}

// ---------------------------------------------------------------------------
// Reconfiguration engines

void Reconfiguration_manager_base::hardware_reconfiguration_engine_thread(int unit) {
  // Each hardware unit sleeps until it is notified, then serves requests until the shared list is
  // empty. Per request it traces the load, marks the task CONFIG, waits the compressed
  // reconfiguration time, wakes the zone's thread and notifies the scheduler.
  while (true) {
    wait(hw_unit_events[unit]);
    // The busy flag is what zone threads read to decide which unit to notify; it stays set for the
    // whole drain.
    hw_reconfiguration_units[unit].setBusy(true);
    while (!hw_request_list.empty()) {
      if (generate_logfile()) {
        *output_stream << sc_time_stamp() << ": Reconfiguration waiting list size: " << hw_request_list.size()
                       << std::endl;
        for (const ConfigurationRequest& waiting : hw_request_list) *output_stream << waiting.getTaskID() << " - ";
        *output_stream << std::endl;
      }
      ConfigurationRequest request = hw_request_list.front();
      RZ* zone = request.getHostingRZ();
      int zone_id = getRZID(zone);
      int task = request.getTaskID();
      // The load time is read from the hosting zone's own implementation record, using the index
      // carried by the request.
      sc_core::sc_time load_time =
          zone->getTaskImplementationVectorPtr()->at(request.getTaskImplementationID()).getCompressedReconfigurationTime();
      hw_request_list.pop_front();

      set_icap_reconf_task(unit, task);
      display_task_state_table();
      set_task_state(task, zone_id, CONFIG);
      // Requests added while this unit waits are picked up by this same loop.
      wait(load_time);
      rz_configured_events[zone_id].notify();
      if (generate_logfile())
        *output_stream << sc_time_stamp() << ": Module " << module_vector.at(task)->getName() << " (" << task
                       << ") configured" << std::endl;
      set_icap_idle(unit);
      // Only the hardware engine wakes the scheduler after each load.
      scheduler_event.notify();
    }
    hw_reconfiguration_units[unit].setBusy(false);
  }
}

// Mirrors the hardware engine for software zones, with its own unit array and list. It does not
// notify the scheduler after a load.
void Reconfiguration_manager_base::software_reconfiguration_engine_thread(int unit) {
  while (true) {
    wait(sw_unit_events[unit]);
    sw_reconfiguration_units[unit].setBusy(true);
    while (!sw_request_list.empty()) {
      if (generate_logfile()) {
        *output_stream << sc_time_stamp() << ": Software reconfiguration waiting list size: "
                       << sw_request_list.size() << std::endl;
        for (const ConfigurationRequest& waiting : sw_request_list) *output_stream << waiting.getTaskID() << " - ";
        *output_stream << std::endl;
      }
      ConfigurationRequest request = sw_request_list.front();
      RZ* zone = request.getHostingRZ();
      int zone_id = getRZID(zone);
      int task = request.getTaskID();
      sc_core::sc_time load_time =
          zone->getTaskImplementationVectorPtr()->at(request.getTaskImplementationID()).getCompressedReconfigurationTime();
      sw_request_list.pop_front();

      set_software_loader_config_task(unit, task);
      set_task_state(task, zone_id, CONFIG);
      display_task_state_table();
      wait(load_time);
      rz_configured_events[zone_id].notify();
      if (generate_logfile())
        *output_stream << sc_time_stamp() << ": Module " << module_vector.at(task)->getName() << " (" << task
                       << ") configured" << std::endl;
      set_software_loader_idle(unit);
    }
    sw_reconfiguration_units[unit].setBusy(false);
  }
}

// ---------------------------------------------------------------------------
// Unit and context-switch texts

void Reconfiguration_manager_base::set_icap_reconf_task(int unit, int task) {
  // These trace setters do nothing when no trace packet exists.
  if (trace_packet == nullptr) return;
  trace_packet->hw_reconfiguration_unit_status[unit] =
      Utils::string_to_ascii("Config " + module_vector.at(task)->getName());
}

void Reconfiguration_manager_base::set_icap_idle(int unit) {
  if (trace_packet == nullptr) return;
  trace_packet->hw_reconfiguration_unit_status[unit] = Utils::string_to_ascii("Idle");
}

void Reconfiguration_manager_base::set_software_loader_config_task(int unit, int task) {
  if (trace_packet == nullptr) return;
  trace_packet->sw_reconfiguration_unit_status[unit] =
      Utils::string_to_ascii("Config " + module_vector.at(task)->getName());
}

void Reconfiguration_manager_base::set_software_loader_idle(int unit) {
  if (trace_packet == nullptr) return;
  trace_packet->sw_reconfiguration_unit_status[unit] = Utils::string_to_ascii("Idle");
}

void Reconfiguration_manager_base::set_task_context_save(int task, int zone) {
  if (trace_packet == nullptr) return;
  trace_packet->module_status[task] = join_text("Ctxt SV ", 3, rz_vector.at(zone)->getName());
}

void Reconfiguration_manager_base::set_task_context_restore(int task, int zone) {
  if (trace_packet == nullptr) return;
  trace_packet->module_status[task] = join_text("Ctxt LD ", 3, rz_vector.at(zone)->getName());
}

// ---------------------------------------------------------------------------
// Preemption list

void Reconfiguration_manager_base::add_task_to_preemption_list(int task) { preemption_list.push_back(task); }

// Only the first match is removed, so a task added twice stays listed after one removal.
void Reconfiguration_manager_base::remove_task_from_preemption_list(int task) {
  auto entry = std::find(preemption_list.begin(), preemption_list.end(), task);
  if (entry != preemption_list.end()) preemption_list.erase(entry);
}

bool Reconfiguration_manager_base::is_task_preempted(int task) const {
  return std::find(preemption_list.begin(), preemption_list.end(), task) != preemption_list.end();
}

// Looks the task up by name, first match wins, and reports whether that index is preempted. A name
// with no module exits the run through exitForError.
bool Reconfiguration_manager_base::is_task_preempted(std::string name) const {
  for (std::size_t i = 0; i < module_vector.size(); i++)
    if (module_vector[i]->getName() == name) return is_task_preempted(static_cast<int>(i));
  Simulation_controller::exitForError("ERROR: Unable to retrieve task name... Exiting!", 3);
}

bool Reconfiguration_manager_base::Scheduler_is_task_preempted(int task) const { return is_task_preempted(task); }

// ---------------------------------------------------------------------------
// Rerun, blanking and hosting zone

void Reconfiguration_manager_base::Scheduler_rerun_task(SchedulerRequest& request) {
  // The task is already on a zone. It goes back to IDLE there and is started again without any
  // loading.
  int task = Scheduler_get_module_ID(request);
  int owner = request.get_request_owner();
  set_task_state(task, get_hosting_rz_id(task), IDLE);
  if (!ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST) request_owner_lists.at(task).push_back(owner);
  if (is_task_preempted(task)) {
    // Resumed at its preemption point, as when it is configured again. A
    // request from another task is for its next activation: that owner is
    // told with the others when the activation is started.
    remove_task_from_preemption_list(task);
    send_current_module_ready(task);
  } else {
    // A copy is iterated because the receivers run inside these calls and may change the owner
    // list.
    std::vector<int> owners = request_owner_lists.at(task);
    if (ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST) request_owner_lists.at(task).clear();
    for (int listed : owners) notify_request_owner_module_ready(listed, task);
  }
  // Sent after the owners are told, in both branches.
  module_vector.at(task)->send_start_algorithm_event();
}

// A zone that is already blank succeeds at once. Otherwise it is blanked only when its task is
// INACTIVE, IDLE or MAPPED and not static. The zone then points at its first implementation, which
// is why the configuration thread points it back before a context save.
bool Reconfiguration_manager_base::Scheduler_set_blank(int zone_id) {
  RZ* zone = rz_vector.at(zone_id);
  bool log = generate_logfile();
  if (log) {
    *output_stream << sc_time_stamp() << " *** SET BLANK RZ" << std::endl;
    *output_stream << "RZ : " << zone->getName() << std::endl;
    *output_stream << "RZ state : " << RZState_string[zone->getRZState()] << std::endl;
  }
  // operator[] adds an entry for a zone the map did not hold yet.
  if (zone->getRZState() == Blank || current_module_map[zone] == RZ_TASK_BLANK) {
    if (log) *output_stream << " *** RZ ALREADY BLANK ! " << std::endl;
    return true;
  }

  Task_state state = Scheduler_get_task_state(zone);
  int task = current_module_map[zone];
  if (log)
    *output_stream << "task state : " << task_state_name(state) << std::endl;
  // A running, configuring or context-switching occupant, or a static one, cannot be evicted, so
  // the call returns false.
  if ((state == INACTIVE || state == IDLE || state == MAPPED) && !module_vector.at(task)->is_static()) {
    current_module_map[zone] = RZ_TASK_BLANK;
    zone->setRZState(Blank);
    zone->setCurrentImplementationID(0);
    set_task_state(task, zone_id, INACTIVE);
    if (log) *output_stream << "UPDATE RZ : BLANK" << std::endl;
    return true;
  }
  if (log) *output_stream << " *** NO POSSIBLE RZ BLANKING ! " << std::endl;
  return false;
}

bool Reconfiguration_manager_base::Scheduler_set_blank(RZ* zone) {
  Scheduler_interface& scheduler = *this;
  return scheduler.Scheduler_set_blank(getRZID(zone));
}

// A static task has no hosting zone and gets -1 without a message. Otherwise the last zone whose
// entry names the task wins, and -1 with an error line means none does.
int Reconfiguration_manager_base::get_hosting_rz_id(int task) {
  Manager_interface* module = module_vector.at(task);
  if (module->is_static()) return -1;
  int hosting = -1;
  // Over the zone list: a lookup with a foreign pointer may have grown the table.
  for (std::size_t i = 0; i < rz_vector.size(); i++) {
    auto entry = current_module_map.find(rz_vector[i]);
    if (entry != current_module_map.end() && entry->second == task) hosting = static_cast<int>(i);
  }
  if (hosting == -1)
    std::cerr << sc_time_stamp() << ": Cannot retrieve RZ ID... (task " << module->getName() << " : " << task << ")"
              << std::endl;
  return hosting;
}
