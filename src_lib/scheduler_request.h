#ifndef SCHEDULER_REQUEST_H
#define SCHEDULER_REQUEST_H

#include <string>
#include <vector>

#include <systemc>

#include "module_implementation.h"
#include "module_interfaces.h"

class RZ;
class TaskImplementation;

// One entry of the manager's waiting queue: the task that waits and who is to
// be told when it is ready. The owner is another task's id (that task sends
// data to this one), the task's own id (it resumes), or ~i for the source
// testbench of application i.
//
// A periodic task's request carries the deadline of the activation it
// belongs to, as the manager computed it when queuing it: the module's own
// value follows the activations ended so far, a period behind while an earlier
// one still runs. Any other request reads the module's value.
class SchedulerRequest : public Task_to_schedule_interface {
 public:
  // The task must not be null: the operations forward to it.
  SchedulerRequest(Task_to_schedule_interface* task, int request_owner);
  SchedulerRequest(Task_to_schedule_interface* task, int request_owner, const sc_core::sc_time& activation_deadline);

  sc_core::sc_time get_deadline_time() const override;
  sc_core::sc_time get_task_deadline() const override;
  sc_core::sc_time get_task_period() const override;
  sc_core::sc_time get_task_offset() const override;
  int get_task_priority() const override;
  bool has_implementation(TaskImplementation& implementation) const override;
  bool fits(RZ* zone) override;
  std::string getName() const override;
  sc_core::sc_time get_new_period_start_time() const override;
  void set_task_priority(int priority) override;
  ModuleImplementation get_current_implementation() override;
  bool has_current_implementation() override;
  std::vector<int> getFollowingList() const override;
  std::vector<int> getPrecedingList() const override;

  int get_request_owner() const;

 private:
  Task_to_schedule_interface* task;
  int request_owner;
  bool carries_deadline = false;
  sc_core::sc_time activation_deadline;
};

#endif
