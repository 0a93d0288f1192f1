#ifndef RECONFIGURATION_MANAGER_BASE_H
#define RECONFIGURATION_MANAGER_BASE_H

#include <deque>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <systemc>
#include <tlm>
#include <tlm_utils/multi_passthrough_initiator_socket.h>
#include <tlm_utils/multi_passthrough_target_socket.h>

#include "algorithm_parameters.h"
#include "application.h"
#include "configuration_request.h"
#include "fpga.h"
#include "manager_interfaces.h"
#include "memory_manager.h"
#include "module_interfaces.h"
#include "reconfigurable_zone.h"
#include "reconfiguration_unit.h"
#include "rz_config.h"
#include "scheduler_request.h"
#include "states.h"
#include "task.h"
#include "task_implementation.h"
#include "trace.h"

// An activation of a task that has been requested and has not ended yet: its
// number among the task's activations (0 for the first), the owners whose
// requests released it and its deadline.
struct Requested_activation {
  int index = 0;
  sc_core::sc_time deadline;
  std::vector<int> owners;
};

struct Running_time_information {
  Task_state last_state;
  sc_core::sc_time last_change;
  sc_core::sc_time running_time;

  Running_time_information() : last_state(IDLE), last_change(sc_core::SC_ZERO_TIME), running_time(sc_core::SC_ZERO_TIME) {}
};

class Reconfiguration_manager_base : public sc_core::sc_module,
                                     public Scheduler_interface,
                                     public Monitoring_interface,
                                     public QoS_interface {
 public:
  tlm_utils::multi_passthrough_target_socket<Reconfiguration_manager_base> Manager2Module_target_socket;
  tlm_utils::multi_passthrough_target_socket<Reconfiguration_manager_base> Manager2Testbench_target_socket;
  tlm_utils::multi_passthrough_initiator_socket<Reconfiguration_manager_base> Manager2Module_initiator_socket;
  tlm_utils::multi_passthrough_initiator_socket<Reconfiguration_manager_base> Manager2Testbench_initiator_socket;

  // Simulation parameters: defined with their values by each design's parameter unit.
  static sc_core::sc_time MAXIMUM_SIMULATION_TIME;
  static sc_core::sc_time SCHEDULER_EXECUTION_TIME;
  static sc_core::sc_time TRACE_WINDOW_FUNCTION_LENGTH;
  static int NB_HW_RECONFIGURATION_UNITS;
  static int NB_SW_RECONFIGURATION_UNITS;
  static double SCHEDULER_PERFORMANCE_EFFORT;
  static double SCHEDULER_POWER_EFFORT;
  static double SCHEDULER_AREA_EFFORT;
  static double SCHEDULER_ENERGY_CONSUMPTION;
  static double ENERGY_CONSUMPTION_LIMIT;
  static bool ALL_DEPENDENCIES_REQUIRED_BEFORE_REQUEST;
  static bool GENERATE_ZERO_FILLED_LINE_IN_CSV;

  // Defined by the library.
  static const int RZ_TASK_BLANK;
  static bool SEND_CONFIGURATION_NOTIFICATION_AFTER_IDLE_STATE;
  static bool CONSIDER_WAITING_STATE_AS_RUNNING_MODE;
  static std::vector<Application> applicationVector;
  static int nbApplicationTerminated;
  static FPGA* fpga;

  // The downlink word carries the task id in 16 bits.
  static const int MAXIMUM_NUMBER_OF_TASKS = 32767;

  Reconfiguration_manager_base(sc_core::sc_module_name name, std::vector<RZ*> zones, std::vector<Task> tasks,
                               Scheduling_function scheduling_function, FPGA* device, std::ofstream& log,
                               sc_core::sc_trace_file* trace_file,
                               std::map<std::string, RZ_config*>& operating_point_table);
  virtual ~Reconfiguration_manager_base();

  // Uplink callbacks: defined by the concrete manager.
  virtual void b_transport_module(int task, tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) = 0;
  virtual void b_transport_testbench(int testbench, tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) = 0;

  // Scheduler_interface services of the base. Each is defined with its concern
  // (the groups below name the files); the operating-point and task lookups
  // are in reconfiguration_manager_base.cpp, the rest in
  // reconfiguration_manager_base_scheduler.cpp.
  std::vector<RZ*> Scheduler_get_compatible_rz_vector(int task) override;
  sc_core::sc_time Scheduler_get_task_running_time(int task) override;
  std::vector<RZ*> Scheduler_get_all_rz_vector() override;
  int Scheduler_get_current_module_ID(RZ* zone) override;
  bool Scheduler_is_RZ_blank(RZ* zone) override;
  int Scheduler_get_module_ID(SchedulerRequest& request) override;
  int Scheduler_get_application_number() override;
  Application_interface* Scheduler_get_application_interface(int i) override;
  bool Scheduler_exist_rz_properties(std::string key) override;
  bool Scheduler_exist_rz_properties(RZ* zone) override;
  RZ_config* Scheduler_get_rz_properties(std::string key) override;
  RZ_config* Scheduler_get_rz_properties(RZ* zone) override;
  Config_fct_point* Scheduler_get_current_fct_point(RZ* zone) override;
  void Scheduler_emulate_scheduler_behavior() override;
  void Scheduler_keep_wake_ups_until_end_of_pass() override;
  void Scheduler_set_scheduler_active(int task) override;
  bool Scheduler_has_task_already_requested_mapping(int task, int owner) override;
  void Scheduler_add_finished_precedence(int task, int owner) override;
  void Scheduler_notify_request_owner_module_ready(int owner, int task) override;
  void Scheduler_send_update_parameters_to_module(RZ* zone) override;
  void Scheduler_print_finished_precedence_vector(int task) override;
  void Scheduler_configure_task(RZ* zone, int task, int implementation, int owner) override;
  void Scheduler_rerun_task(SchedulerRequest& request) override;
  void Scheduler_set_current_task(RZ* zone, int task) override;
  Task_state Scheduler_get_task_state(int task) override;
  bool Scheduler_set_blank(RZ* zone) override;
  bool Scheduler_set_blank(int zone) override;
  Task_state Scheduler_get_task_state(RZ* zone) override;
  bool Scheduler_is_task_preempted(int task) const override;
  double Scheduler_get_performance_effort() const override;
  double Scheduler_get_power_effort() const override;
  double Scheduler_get_area_effort() const override;
  const char* Scheduler_get_name() const override;
  std::ofstream& Scheduler_get_output_stream() override;
  void Scheduler_display_task_state_table() const override;
  void Scheduler_display_rz_current_module_table() const override;
  Task_to_schedule_interface* Scheduler_get_task_to_schedule_ptr(int task) override;

  // Monitoring_interface and QoS_interface (reconfiguration_manager_base.cpp).
  RZ_config* getRZProperties(std::string key) override;
  sc_core::sc_event& endOfSchedulingEvent(int monitor) override;
  sc_core::sc_event& startOfSchedulingEvent(int monitor) override;
  sc_core::sc_event& updateRZStateEvent(int monitor) override;
  sc_core::sc_event& updateTaskStateEvent(int monitor) override;
  std::vector<Application>* getApplications() override;
  sc_core::sc_trace_file* getTraceFile() const override;
  Scheduler_interface* getShedulerInterface() override;

  // Construction and elaboration (reconfiguration_manager_base.cpp).
  int addApplication(std::string name, std::string prefix, std::vector<Manager_interface*> modules,
                     double requiredQoS, int instance);
  void applicationDefined();
  void init_maps();
  void display_map_compatible_RZ();
  void display_map_current_module();
  void setMonitoringEvent(int n);
  void set_scheduler_execution_time(sc_core::sc_time t);
  void set_generate_zeros_in_csv(bool b);
  std::vector<Application>* getApplicationVectorPtr();
  FPGA* getFPGAptr();
  static sc_core::sc_time getMaximumSimulationTime();

  // Lookups by name and by zone (reconfiguration_manager_base.cpp).
  int get_module_ID(std::string name);
  int getRZID(RZ* zone);

  // Trace record (reconfiguration_manager_base_trace.cpp).
  void activate_trace();
  void enable_debug_signals_trace();
  void update_resources_trace(int zone_index, int task_id);

  // Downlink senders (reconfiguration_manager_base_downlink.cpp).
  void send_next_module_ready(int owner, int task);
  void send_current_module_ready(int task);
  void send_module_ready_to_testbench(int testbench, int task);
  void send_update_parameters(int task, Algorithm_Parameters* parameters);
  void notify_request_owner_module_ready(int owner, int task);

  // Scheduler thread (reconfiguration_manager_base_scheduler.cpp).
  void scheduler_thread();
  void set_scheduler_active(int task);
  void set_scheduler_idle();

  // Zone configuration and reconfiguration units
  // (reconfiguration_manager_base_configuration.cpp).
  void configure_task(int task, int implementation, RZ* zone);
  void rz_configuration_request_thread(int zone);
  void hardware_reconfiguration_engine_thread(int unit);
  void software_reconfiguration_engine_thread(int unit);
  void set_icap_reconf_task(int unit, int task);
  void set_icap_idle(int unit);
  void set_software_loader_config_task(int unit, int task);
  void set_software_loader_idle(int unit);
  void set_task_context_save(int task, int zone);
  void set_task_context_restore(int task, int zone);
  void add_task_to_preemption_list(int task);
  void remove_task_from_preemption_list(int task);
  bool is_task_preempted(int task) const;
  bool is_task_preempted(std::string name) const;
  int get_hosting_rz_id(int task);

  // Task and zone state machines (reconfiguration_manager_base_states.cpp).
  void set_task_state(int task, int zone, Task_state state);
  void set_rz_state(int zone, RZState state);
  void display_task_state_table() const;

  // The monitors' events (reconfiguration_manager_base.cpp).
  void notifyStartOfSchedulingEventMonitoringEvent();
  void notifyEndOfSchedulingEventMonitoringEvent();
  void notifyUpdateRZStateEvent();
  void notifyUpdateTaskStateEvent();

  // Applications, deadlines and QoS (reconfiguration_manager_base_applications.cpp).
  void update_deadline(int task, int owner);
  void check_deadline(int task);
  // The deadlines the log shows when a request is queued: that of the
  // activation the owner's latest request belongs to, and that of the oldest
  // open one when a preempted task is queued again. A task without period,
  // or without such an open activation, shows its module's latest deadline.
  sc_core::sc_time requested_deadline(int task, int owner) const;
  sc_core::sc_time running_deadline(int task) const;
  // After the run: each open activation whose deadline has passed is missed
  // by its application, once; the final partial hyperperiod of an
  // application with such a miss is then evaluated, so that its minimal QoS
  // and last-hyperperiod list take the misses in. It neither ends an
  // application nor fails its QoS: a run whose sinks got all they waited for
  // (a source that sent more than they needed leaves activations open) keeps
  // its verdict, and a stalled one has failed already.
  void count_deadlines_passed_at_end();
  int getApplicationIncludingTask(int task);
  void deadline_check_thread(int app);
  void set_hyperperiod_status(int k);
  static void endApplication(std::string application, bool ok);

  // Occupation accounting (reconfiguration_manager_base_occupation.cpp).
  void occupation_rate_update_thread();
  void update_processor_occupation_rate();
  void update_occupation_rate(int rz, RZState state);
  void update_occupation_rate_end_simulation();

  // End-of-run reports (reconfiguration_manager_base_reports.cpp).
  bool isSimulationOK();
  void verifySimulationTimes();
  void display_occupation_rates();
  // Each writes its file and returns false, after its error line on standard
  // error, when the file could not be opened or fully written.
  bool generateSimulationResultFile();
  bool generateCSVResultFile(std::string path);
  bool task_runs_on_implementation_type(int task, PEImplementation type);

 protected:
  Memory_manager memory_manager;
  sc_core::sc_event scheduler_event;
  // Wake-ups held for the end of the current pass, and whether one came.
  bool keep_wake_ups = false;
  bool wake_up_kept = false;
  std::ofstream* output_stream;
  sc_core::sc_trace_file* trace_file;
  trace_packet_manager_t* trace_packet;
  std::map<int, std::vector<RZ*>> compatible_rz_map;
  std::map<RZ*, int> current_module_map;
  std::vector<Task_state> task_state_table;
  std::vector<Manager_interface*> module_vector;
  std::vector<RZ*> rz_vector;
  TaskImplementation* previous_implementation;
  TaskImplementation* current_implementation;
  std::vector<int> preemption_list;
  std::vector<Running_time_information> running_time_information;
  ReconfigurationUnit* hw_reconfiguration_units;
  std::list<ConfigurationRequest> hw_request_list;
  sc_core::sc_event* hw_unit_events;
  ReconfigurationUnit* sw_reconfiguration_units;
  std::list<ConfigurationRequest> sw_request_list;
  sc_core::sc_event* sw_unit_events;
  Scheduling_function scheduling_function;
  int nb_scheduler_calls;
  sc_core::sc_time scheduler_time;
  std::vector<std::vector<int>> request_owner_lists;
  std::vector<sc_core::sc_event*> end_of_scheduling_events;
  std::vector<sc_core::sc_event*> start_of_scheduling_events;
  std::vector<sc_core::sc_event*> update_rz_state_events;
  std::vector<sc_core::sc_event*> update_task_state_events;
  std::vector<Task> task_list;
  double scheduler_energy;
  std::map<std::string, RZ_config*> rz_properties_table;
  // Per task, the deadline its next end is checked against: that of the
  // oldest open activation, or of the last one checked when none is open.
  sc_core::sc_time* deadline_table;
  // Per task, its open activations, oldest first.
  std::vector<std::deque<Requested_activation>> open_activations;
  // Per task, the number of activations opened so far: the next one's index.
  std::vector<int> opened_activations;
  sc_core::sc_buffer<ConfigurationRequest>* configuration_buffers;
  sc_core::sc_event* rz_configured_events;
  // Per zone, the configuration requests its thread has not taken yet, oldest first.
  std::map<int, std::list<ConfigurationRequest>> pending_configuration_requests;
  bool simulation_ok;

  // Counts of the units and zones the arrays above were built with.
  int nb_hw_units;
  int nb_sw_units;
  int nb_zones;
};

#endif
