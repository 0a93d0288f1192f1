#ifndef MANAGER_INTERFACES_H
#define MANAGER_INTERFACES_H

// The views of the reconfiguration manager: Scheduler_interface for the
// scheduling policies, Monitoring_interface and QoS_interface for monitors.

#include <ostream>
#include <string>
#include <vector>

#include <systemc>

#include "module_interfaces.h"
#include "scheduler_request.h"
#include "states.h"

class RZ;
struct RZ_config;
struct Config_fct_point;
class Application;
class Application_interface;

class Scheduler_interface : public virtual sc_core::sc_interface {
 public:
  // Waiting queue and its cursor.
  virtual bool Scheduler_are_tasks_waiting() const = 0;
  virtual SchedulerRequest* Scheduler_current_task_waiting() = 0;
  virtual int Scheduler_get_waiting_queue_size() = 0;
  virtual int Scheduler_position_of_current_element() = 0;
  virtual SchedulerRequest* Scheduler_get_element(int position) = 0;
  virtual void Scheduler_update_queue() = 0;
  virtual Task_to_schedule_interface* Scheduler_get_task_to_schedule_ptr(int task) = 0;
  virtual bool Scheduler_last_task_waiting() const = 0;
  virtual void Scheduler_erase_current_task_waiting() = 0;
  virtual SchedulerRequest Scheduler_next_task_waiting() = 0;
  virtual void Scheduler_reset_current_position_in_waiting_queue() = 0;

  // Zones, tasks and applications.
  virtual std::vector<RZ*> Scheduler_get_compatible_rz_vector(int task) = 0;
  virtual sc_core::sc_time Scheduler_get_task_running_time(int task) = 0;
  virtual std::vector<RZ*> Scheduler_get_all_rz_vector() = 0;
  virtual int Scheduler_get_current_module_ID(RZ* zone) = 0;
  virtual bool Scheduler_is_RZ_blank(RZ* zone) = 0;
  virtual int Scheduler_get_module_ID(SchedulerRequest& request) = 0;
  virtual int Scheduler_get_application_number() = 0;
  virtual Application_interface* Scheduler_get_application_interface(int application) = 0;

  // Operating points.
  virtual bool Scheduler_exist_rz_properties(std::string key) = 0;
  virtual bool Scheduler_exist_rz_properties(RZ* zone) = 0;
  virtual RZ_config* Scheduler_get_rz_properties(std::string key) = 0;
  virtual RZ_config* Scheduler_get_rz_properties(RZ* zone) = 0;
  virtual Config_fct_point* Scheduler_get_current_fct_point(RZ* zone) = 0;

  // Scheduling actions. emulate_scheduler_behavior and configure_task wait.
  virtual void Scheduler_emulate_scheduler_behavior() = 0;
  // For the rest of this pass, a wake-up that comes while the scheduler time
  // is emulated is kept and brings another pass once this one returns.
  virtual void Scheduler_keep_wake_ups_until_end_of_pass() = 0;
  virtual void Scheduler_set_scheduler_active(int task) = 0;
  virtual bool Scheduler_has_task_already_requested_mapping(int task, int owner) = 0;
  virtual void Scheduler_add_finished_precedence(int task, int owner) = 0;
  virtual void Scheduler_notify_request_owner_module_ready(int owner, int task) = 0;
  virtual void Scheduler_print_finished_precedence_vector(int task) = 0;
  virtual void Scheduler_send_update_parameters_to_module(RZ* zone) = 0;
  virtual void Scheduler_configure_task(RZ* zone, int task, int implementation, int owner) = 0;
  virtual void Scheduler_rerun_task(SchedulerRequest& request) = 0;
  virtual void Scheduler_set_current_task(RZ* zone, int task) = 0;
  virtual Task_state Scheduler_get_task_state(int task) = 0;
  virtual Task_state Scheduler_get_task_state(RZ* zone) = 0;
  virtual bool Scheduler_set_blank(int zone) = 0;
  virtual bool Scheduler_set_blank(RZ* zone) = 0;
  virtual bool Scheduler_is_task_preempted(int task) const = 0;

  // Parameters, naming, output.
  virtual double Scheduler_get_performance_effort() const = 0;
  virtual double Scheduler_get_power_effort() const = 0;
  virtual double Scheduler_get_area_effort() const = 0;
  virtual const char* Scheduler_get_name() const = 0;
  // The simulation log; an implementation may return its std::ofstream& (covariant).
  virtual std::ostream& Scheduler_get_output_stream() = 0;
  virtual void Scheduler_display_task_state_table() const = 0;
  virtual void Scheduler_display_rz_current_module_table() const = 0;
  virtual void Scheduler_display_waiting_queue() const = 0;
};

// A scheduling policy: called by the scheduler thread once per scheduler event.
typedef void (*Scheduling_function)(Scheduler_interface&);

// Monitors' view. The manager implements this and QoS_interface with one set of
// functions, so the shared operations have identical signatures in both.
// Event getters throw std::out_of_range for a monitor index that was not created.
class Monitoring_interface {
 public:
  virtual sc_core::sc_trace_file* getTraceFile() const = 0;
  virtual Scheduler_interface* getShedulerInterface() = 0;
  virtual sc_core::sc_event& startOfSchedulingEvent(int monitor) = 0;
  virtual sc_core::sc_event& endOfSchedulingEvent(int monitor) = 0;
  virtual sc_core::sc_event& updateRZStateEvent(int monitor) = 0;
  virtual sc_core::sc_event& updateTaskStateEvent(int monitor) = 0;
  virtual RZ_config* getRZProperties(std::string key) = 0;

 protected:
  ~Monitoring_interface() = default;
};

class QoS_interface {
 public:
  virtual sc_core::sc_trace_file* getTraceFile() const = 0;
  virtual Scheduler_interface* getShedulerInterface() = 0;
  // The manager's own vector, not a copy.
  virtual std::vector<Application>* getApplications() = 0;
  virtual sc_core::sc_event& startOfSchedulingEvent(int monitor) = 0;
  virtual sc_core::sc_event& endOfSchedulingEvent(int monitor) = 0;
  virtual sc_core::sc_event& updateRZStateEvent(int monitor) = 0;
  virtual sc_core::sc_event& updateTaskStateEvent(int monitor) = 0;

 protected:
  ~QoS_interface() = default;
};

#endif
