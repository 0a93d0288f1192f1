/*
 * Wraps a task as one waiting-queue entry: every query and setter forwards to the wrapped task,
 * except the request owner, which is held here, and the deadline, when the three-argument
 * constructor supplied one. The two-argument constructor rejects a null task, and the
 * three-argument one delegates to it, so every request forwards to a real task.
 */
#include "scheduler_request.h"

#include <stdexcept>

SchedulerRequest::SchedulerRequest(Task_to_schedule_interface* task, int request_owner)
    : task(task), request_owner(request_owner) {
  // Refused here rather than crashing on the first forwarded call.
  if (task == nullptr) throw std::invalid_argument("SchedulerRequest: null task");
}

SchedulerRequest::SchedulerRequest(Task_to_schedule_interface* task, int request_owner,
                                   const sc_core::sc_time& activation_deadline)
    : SchedulerRequest(task, request_owner) {
  carries_deadline = true;
  this->activation_deadline = activation_deadline;
}

sc_core::sc_time SchedulerRequest::get_deadline_time() const {
  // A request queued with an activation deadline of 300 ns reports 300 ns even after the task's
  // own value has moved on a period.
  return carries_deadline ? activation_deadline : task->get_deadline_time();
}

sc_core::sc_time SchedulerRequest::get_task_deadline() const { return task->get_task_deadline(); }

sc_core::sc_time SchedulerRequest::get_task_period() const { return task->get_task_period(); }

sc_core::sc_time SchedulerRequest::get_task_offset() const { return task->get_task_offset(); }

int SchedulerRequest::get_task_priority() const { return task->get_task_priority(); }

bool SchedulerRequest::has_implementation(TaskImplementation& implementation) const {
  return task->has_implementation(implementation);
}

bool SchedulerRequest::fits(RZ* zone) { return task->fits(zone); }

std::string SchedulerRequest::getName() const { return task->getName(); }

sc_core::sc_time SchedulerRequest::get_new_period_start_time() const { return task->get_new_period_start_time(); }

// This changes the wrapped task itself, so every request that wraps the same task sees the new
// priority.
void SchedulerRequest::set_task_priority(int priority) { task->set_task_priority(priority); }

ModuleImplementation SchedulerRequest::get_current_implementation() { return task->get_current_implementation(); }

bool SchedulerRequest::has_current_implementation() { return task->has_current_implementation(); }

std::vector<int> SchedulerRequest::getFollowingList() const { return task->getFollowingList(); }

std::vector<int> SchedulerRequest::getPrecedingList() const { return task->getPrecedingList(); }

int SchedulerRequest::get_request_owner() const { return request_owner; }
