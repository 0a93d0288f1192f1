// The task and zone state machines: each change of state, the texts it shows
// in the trace and its effect on the hosting zone.

#include <stdexcept>
#include <string>

#include "reconfiguration_manager_base.h"
#include "simulation_controller.h"
#include "utils.h"

using sc_core::sc_time;

// Updates the state table, books elapsed running time, writes the trace text and moves the hosting
// zone's state, then notifies. Time accumulates only across intervals spent in RUNNING: entered at
// 10 ns and left for WAITING at 25 ns adds 15 ns, while IDLE clears the whole record.
void Reconfiguration_manager_base::set_task_state(int task, int zone, Task_state state) {
  task_state_table.at(task) = state;

  Running_time_information& record = running_time_information.at(task);
  const sc_time now = sc_core::sc_time_stamp();
  if (state == IDLE) {
    record = Running_time_information();
  } else if (state == RUNNING) {
    // A repeated RUNNING books the elapsed interval and restarts it at now, so time is neither
    // lost nor counted twice.
    if (record.last_state == RUNNING) record.running_time += now - record.last_change;
    record.last_change = now;
    record.last_state = RUNNING;
  } else {
    // Only a departure from RUNNING books time; moving between other states keeps last_change as
    // it was.
    if (record.last_state == RUNNING) {
      record.running_time += now - record.last_change;
      record.last_change = now;
    }
    record.last_state = state;
  }

  // Zone -1 is a task that no zone hosts: its zone is neither read nor changed.
  // Any other index must name a zone; it is looked up only where it is used.
  const bool has_zone = zone != -1;
  auto zone_at = [&]() -> RZ* {
    // An out-of-range index throws with its value and the zone count instead of reading past
    // rz_vector.
    if (zone < 0 || zone >= static_cast<int>(rz_vector.size()))
      throw std::out_of_range("set_task_state: zone index " + Utils::itoa(zone) + " outside the zone list (" +
                              Utils::itoa(static_cast<int>(rz_vector.size())) + " zones)");
    return rz_vector[zone];
  };
  sc_dt::sc_bigint<512> text;
  if (state == INACTIVE) {
    text = Utils::string_to_ascii("Inactive");
    if (trace_packet != nullptr) trace_packet->module_status[task] = text;
    // A blank zone stays blank; any other zone drops to Mapped.
    if (has_zone) set_rz_state(zone, zone_at()->getRZState() == Blank ? Blank : Mapped);
  } else if (state == QUEUED || state == PREEMPTED_INACTIVE) {
    // These two states change only the trace text; no zone state is touched.
    text = Utils::string_to_ascii(state == QUEUED ? "Queued " : "Preempted/Inactive");
    if (trace_packet != nullptr) trace_packet->module_status[task] = text;
  } else {
    std::string word;
    RZState zone_state;
    switch (state) {
      case CONFIG: word = "Config "; zone_state = Reconfiguring; break;
      case MAPPED: word = "Mapped "; zone_state = Mapped; break;
      case RUNNING: word = "Running "; zone_state = Running; break;
      case PREEMPTED_MAPPED: word = "Preempted/Mapped "; zone_state = Mapped; break;
      // WAITING counts the zone as Running or Active depending on
      // CONSIDER_WAITING_STATE_AS_RUNNING_MODE.
      case WAITING: word = "Waiting "; zone_state = CONSIDER_WAITING_STATE_AS_RUNNING_MODE ? Running : Active; break;
      case IDLE: word = "Idle "; zone_state = Active; break;
      case CONTEXT_SAVE: word = "Context save"; zone_state = Running; break;
      case CONTEXT_RESTORE: word = "Context restore"; zone_state = Running; break;
      default: word = "NULL"; zone_state = Blank; break;
    }
    // A static module shows "Static" and never changes a zone, even when a zone index is given.
    if (module_vector.at(task)->is_static()) {
      text = join_text(word, 3, "Static");
    } else if (has_zone) {
      RZ* rz = zone_at();
      set_rz_state(zone, zone_state);
      // The zone's name follows the state word in the trace text.
      text = join_text(word, 3, rz->getName());
    } else {
      text = Utils::string_to_ascii(word);
    }
    if (trace_packet != nullptr) trace_packet->module_status[task] = text;
  }

  // Listeners are told only after the table, the running time and the trace already hold the new
  // state.
  notifyUpdateTaskStateEvent();
}

void Reconfiguration_manager_base::set_rz_state(int zone, RZState state) {
  RZ* rz = rz_vector.at(zone);
  // A zone beyond the trace record's nb_rz gets no status text, but its occupation rate is still
  // updated below.
  if (trace_packet != nullptr && zone < trace_packet->nb_rz) {
    if (state == Blank) {
      trace_packet->rz_status[zone] = Utils::string_to_ascii("BLANK");
    } else {
      std::string word;
      switch (state) {
        case Reconfiguring: word = "Config "; break;
        case Mapped: word = "Mapped "; break;
        case Active: word = "Active "; break;
        case Running: word = "Running "; break;
        default: word = "NULL"; break;
      }
      // The text pairs the state word with the full name of the zone's current implementation.
      trace_packet->rz_status[zone] = join_text(word, 0, rz->getCurrentImplementation().getFullName());
    }
  }
  update_occupation_rate(zone, state);
}

Task_state Reconfiguration_manager_base::Scheduler_get_task_state(int task) { return task_state_table.at(task); }

Task_state Reconfiguration_manager_base::Scheduler_get_task_state(RZ* zone) {
  return Scheduler_get_task_state(current_module_map[zone]);
}

sc_time Reconfiguration_manager_base::Scheduler_get_task_running_time(int task) {
  const Running_time_information& record = running_time_information.at(task);
  sc_time running = record.running_time;
  // Includes the interval still running: 15 ns booked and RUNNING since 40 ns gives 25 ns at 50
  // ns.
  if (record.last_state == RUNNING) running += sc_core::sc_time_stamp() - record.last_change;
  return running;
}

void Reconfiguration_manager_base::display_task_state_table() const {
  // Prints only in verbose mode.
  if (!generate_logfile()) return;
  for (std::size_t t = 0; t < module_vector.size(); t++) {
    // A task beyond the end of the state table prints as INACTIVE.
    const int state = t < task_state_table.size() ? static_cast<int>(task_state_table[t]) : static_cast<int>(INACTIVE);
    *output_stream << "\t" << module_vector[t]->getName() << ": " << task_state_name(state) << std::endl;
  }
}
