#ifndef RECONFIGURATION_MANAGER_H
#define RECONFIGURATION_MANAGER_H

#include <vector>

#include "reconfiguration_manager_base.h"

// Keeps arrival order: a new element always goes behind every queued one.
struct FIFOPriorityComparator {
  template <typename T>
  bool operator()(const T& /*queued*/, const T& /*incoming*/) const {
    return false;
  }
};

// Elements are held by value in the order the comparator gives; the comparator
// answers whether the incoming element goes in front of a queued one.
template <typename T, typename Comparator>
class MyPriorityQueue {
 public:
  int push(const T& element) {
    Comparator in_front;
    int position = 0;
    while (position < static_cast<int>(elements.size()) && !in_front(elements[position], element)) position++;
    elements.insert(elements.begin() + position, element);
    return position;
  }

  // A negative position converts to an index past the end, so it fails the range check too.
  const T& at(int position) const { return elements.at(static_cast<std::size_t>(position)); }
  T& at(int position) { return elements.at(static_cast<std::size_t>(position)); }

  void update_queue() {
    std::vector<T> copy = elements;
    elements.clear();
    for (const T& element : copy) push(element);
  }

  void erase(int position) {
    at(position);  // the vector's own out_of_range for a position off the queue
    elements.erase(elements.begin() + position);
  }
  int size() const { return static_cast<int>(elements.size()); }
  bool empty() const { return elements.empty(); }
  void clear() { elements.clear(); }

 private:
  std::vector<T> elements;
};

class Reconfiguration_manager : public Reconfiguration_manager_base {
 public:
  Reconfiguration_manager(sc_core::sc_module_name name, std::vector<RZ*> zones, std::vector<Task> tasks,
                          Scheduling_function scheduling_function, FPGA* device, std::ofstream& log,
                          sc_core::sc_trace_file* trace_file,
                          std::map<std::string, RZ_config*>& operating_point_table);
  ~Reconfiguration_manager() override;

  void b_transport_module(int task, tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;
  void b_transport_testbench(int testbench, tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

  void Scheduler_display_waiting_queue() const override;
  bool Scheduler_are_tasks_waiting() const override;
  int Scheduler_get_waiting_queue_size() override;
  int Scheduler_position_of_current_element() override;
  SchedulerRequest* Scheduler_get_element(int position) override;
  void Scheduler_update_queue() override;
  bool Scheduler_last_task_waiting() const override;
  void Scheduler_erase_current_task_waiting() override;
  SchedulerRequest* Scheduler_current_task_waiting() override;
  SchedulerRequest Scheduler_next_task_waiting() override;
  void Scheduler_reset_current_position_in_waiting_queue() override;

  void display_waiting_queue() const;

  // Manager link: the rule that queues a requested task, the push itself (the
  // deadline is the one its log line shows and a periodic request carries),
  // and the path of a static task, which is never queued.
  void request_task(int task, int owner);
  void push_waiting_request(int task, int owner, const sc_core::sc_time& deadline);
  bool prepare_if_static(int task);

 protected:
  MyPriorityQueue<SchedulerRequest, FIFOPriorityComparator> waiting_queue;
  int current_position;
};

#endif
