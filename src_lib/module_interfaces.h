/*
 * Layers the module views so that each caller sees only its own operations. The three manager-side
 * classes form one inheritance chain, so a Manager_interface reference converts to either of its
 * bases. The reconfiguration and algorithm views stand apart, and each derives virtually from
 * sc_interface. Nothing here holds state or code: every operation is pure virtual, and the
 * algorithm view is templated on two int parameters.
 */
#ifndef MODULE_INTERFACES_H
#define MODULE_INTERFACES_H

// The views of a task module: the manager's (Manager_interface and its two
// bases), the reconfiguration thread's and the task body's. Module<Ni,No>
// implements all of them; SchedulerRequest forwards Task_to_schedule_interface.

#include <fstream>
#include <string>
#include <vector>

#include <systemc>

#include "module_implementation.h"

// Only pointers and references to these are used here, so declarations are enough.
class RZ;
class TaskImplementation;

// Operations 1 to 5: what orders tasks against each other.
// No virtual destructor: nothing is ever deleted through these views, and the
// protected destructor keeps it so.
class Task_priority_comparator_interface {
 public:
  // All five return values only and are const, so comparing two tasks cannot change either of
  // them.
  virtual sc_core::sc_time get_deadline_time() const = 0;
  virtual sc_core::sc_time get_task_deadline() const = 0;
  virtual sc_core::sc_time get_task_period() const = 0;
  virtual sc_core::sc_time get_task_offset() const = 0;
  virtual int get_task_priority() const = 0;

 protected:
  ~Task_priority_comparator_interface() = default;
};

// Operations 6 to 14: what a scheduling policy asks of a waiting task.
class Task_to_schedule_interface : public Task_priority_comparator_interface {
 public:
  virtual bool has_implementation(TaskImplementation& implementation) const = 0;
  virtual bool fits(RZ* zone) = 0;
  virtual std::string getName() const = 0;
  virtual sc_core::sc_time get_new_period_start_time() const = 0;
  // A priority can be read through the comparator view but written only through this view or the
  // manager's.
  virtual void set_task_priority(int priority) = 0;
  // Returned by value, so edits to the result do not reach the module.
  virtual ModuleImplementation get_current_implementation() = 0;
  virtual bool has_current_implementation() = 0;
  // Both lists come back as copies, so callers may reorder or edit them freely.
  virtual std::vector<int> getFollowingList() const = 0;
  virtual std::vector<int> getPrecedingList() const = 0;

 protected:
  ~Task_to_schedule_interface() = default;
};

// Operations 15 to 25: what only the manager uses.
class Manager_interface : public Task_to_schedule_interface {
 public:
  virtual std::vector<ModuleImplementation> get_implementation_vector() const = 0;
  // Selects the implementation by name rather than by index.
  virtual void set_current_implementation(std::string implementation_name) = 0;
  virtual std::string get_current_implementation_fullname() = 0;
  virtual bool is_static() const = 0;
  virtual void set_request_time() = 0;
  virtual int get_nb_processed_transactions() const = 0;
  virtual void updateLists(int first_task_id) = 0;
  virtual void update_algorithm_execution_mode(std::string mode) = 0;
  virtual bool use_context_switch_mode(std::string implementation_name) = 0;
  virtual void send_start_algorithm_event() = 0;
  virtual int get_nb_transient_channels() = 0;

 protected:
  ~Manager_interface() = default;
};

// The virtual base lets one object implement both this view and the algorithm view while holding a
// single sc_interface subobject.
class Reconf_thread_interface : public virtual sc_core::sc_interface {
 public:
  virtual const char* get_name() const = 0;
  // Returned as a const reference, so callers can wait on the event but cannot notify it.
  virtual const sc_core::sc_event& configuration_updated() const = 0;
  virtual void finish_configuration() = 0;
  virtual int get_current_implementation_id() = 0;
  virtual std::vector<ModuleImplementation> get_implementation_vector() = 0;
};

// Each distinct <Ni, No> pair is a separate interface type, unrelated to the others.
template <int Ni, int No>
class User_algorithm_interface : public virtual sc_core::sc_interface {
 public:
  // Most operations come in pairs that address a connection either by number or by its name
  // string.
  virtual int* get_data_in_ptr(int i) = 0;
  virtual int* get_data_in_ptr(std::string connection) = 0;
  virtual int* get_data_out_ptr(int o) = 0;
  virtual int* get_data_out_ptr(std::string connection) = 0;
  virtual unsigned long long get_address_in(int i) const = 0;
  virtual unsigned long long get_address_in(std::string connection) const = 0;
  virtual void set_address_out(int o, unsigned long long address) = 0;
  virtual void set_address_out(std::string connection, unsigned long long address) = 0;
  virtual int get_data_in_length(int i) const = 0;
  virtual int get_data_in_length(std::string connection) const = 0;
  virtual int get_data_out_length(int o) const = 0;
  virtual int get_data_out_length(std::string connection) const = 0;
  virtual sc_core::sc_time get_WCET() const = 0;
  virtual sc_core::sc_time get_BCET() const = 0;
  virtual int get_input_socket_id(std::string connection) const = 0;
  virtual int get_output_socket_id(std::string connection) const = 0;
  virtual void end_of_algorithm() = 0;
  virtual void preemption_point() = 0;
  virtual void b_execution_requested() = 0;
  virtual void compute(sc_core::sc_time duration) = 0;
  virtual void set_algorithm_running() = 0;
  virtual void set_algorithm_idle() = 0;
  virtual void set_algorithm_waiting() = 0;
  virtual const sc_core::sc_event& update_user_algorithm() const = 0;
  virtual void wait_for_update_user_algorithm() = 0;
  // Returns the flag by reference, so reads see later changes made by the module and writes go
  // straight to it.
  virtual bool& kill_user_algorithm() = 0;
  virtual void b_data_received(std::string connection) = 0;
  virtual void b_data_received(int i) = 0;
  virtual void b_all_data_received() = 0;
  // The received and sent checks come in void forms prefixed b_ and bool forms prefixed nb_; only
  // the bool forms report a result to the caller.
  virtual bool nb_data_received(std::string connection) = 0;
  virtual bool nb_data_received(int i) = 0;
  virtual bool nb_all_data_received() = 0;
  virtual void nb_send_data(std::string connection) = 0;
  virtual void nb_send_data(int o) = 0;
  virtual void nb_send_all_data() = 0;
  virtual void b_send_data(std::string connection) = 0;
  virtual void b_send_data(int o) = 0;
  virtual void b_send_all_data() = 0;
  virtual void b_data_sent(int o) = 0;
  virtual void b_data_sent(std::string connection) = 0;
  virtual void b_all_data_sent() = 0;
  virtual bool nb_data_sent(int o) = 0;
  virtual bool nb_data_sent(std::string connection) = 0;
  virtual bool nb_all_data_sent() = 0;
  virtual void start_new_transaction_sequence(int o) = 0;
  virtual void start_new_transaction_sequence(std::string connection) = 0;
  virtual void start_new_transaction_sequence() = 0;
  virtual bool is_channel_transient(std::string connection) = 0;
  virtual bool is_channel_transient(int i) = 0;
  virtual std::string get_algorithm_execution_mode() = 0;
  virtual bool is_algorithm_execution_mode(std::string mode) = 0;
  virtual void release_input_socket(int i) = 0;
  virtual void release_input_socket(std::string connection) = 0;
  virtual void release_all_input_sockets() = 0;
  virtual const char* get_name() const = 0;
  virtual std::string get_top_application_name() const = 0;
  virtual int get_nb_preemption_points() = 0;
  virtual void wait_until_next_period() = 0;
  // The log is handed out by reference, so writes go straight to the module's stream.
  virtual std::ofstream& get_logfile() = 0;
};

// A task body. ModuleImplementation keeps it type-erased as void (*)(void*);
// the reconfiguration thread casts it back to this exact type before calling.
template <int Ni, int No>
using Algorithm_function = void (*)(User_algorithm_interface<Ni, No>&);

#endif
