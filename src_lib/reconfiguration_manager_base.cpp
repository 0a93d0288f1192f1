// The manager base class: construction and elaboration, lookups by name and
// by zone, the operating-point table, and the monitors' views and events.

#include "reconfiguration_manager_base.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <string>

#include "simulation_controller.h"
#include "utils.h"

using sc_core::sc_time;
using sc_core::SC_ZERO_TIME;

const int Reconfiguration_manager_base::RZ_TASK_BLANK = -1;
bool Reconfiguration_manager_base::SEND_CONFIGURATION_NOTIFICATION_AFTER_IDLE_STATE = true;
bool Reconfiguration_manager_base::CONSIDER_WAITING_STATE_AS_RUNNING_MODE = false;
std::vector<Application> Reconfiguration_manager_base::applicationVector;
int Reconfiguration_manager_base::nbApplicationTerminated = 0;
FPGA* Reconfiguration_manager_base::fpga = nullptr;

namespace {

// Key of the operating-point entry shared by every hardware zone; a software core is looked up
// under its own name instead.
const char* const DEFAULT_GROUP_KEY = "RZDefaultGroupName";

// The manager's threads run the manager's services that a policy or a body
// reaches; what escapes one ends the run as an exception out of a body does.
template <typename Work>
void spawn_thread(Work work, const std::string& name) {
  // The work is captured by value, so each spawned thread keeps its own index; callers append that
  // index so each thread name differs.
  sc_core::sc_spawn([work] { Simulation_controller::runBody(work); }, name.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and elaboration

Reconfiguration_manager_base::Reconfiguration_manager_base(sc_core::sc_module_name name, std::vector<RZ*> zones,
                                                           std::vector<Task> tasks,
                                                           Scheduling_function scheduling_function, FPGA* device,
                                                           std::ofstream& log, sc_core::sc_trace_file* trace_file,
                                                           std::map<std::string, RZ_config*>& operating_point_table)
    : sc_core::sc_module(name),
      Manager2Module_target_socket("Manager2Module_target_socket"),
      Manager2Testbench_target_socket("Manager2Testbench_target_socket"),
      Manager2Module_initiator_socket("Manager2Module_initiator_socket"),
      Manager2Testbench_initiator_socket("Manager2Testbench_initiator_socket"),
      output_stream(&log),
      trace_file(trace_file),
      trace_packet(nullptr),
      rz_vector(zones),
      previous_implementation(nullptr),
      current_implementation(nullptr),
      hw_reconfiguration_units(nullptr),
      hw_unit_events(nullptr),
      sw_reconfiguration_units(nullptr),
      sw_unit_events(nullptr),
      scheduling_function(scheduling_function),
      nb_scheduler_calls(0),
      scheduler_time(SC_ZERO_TIME),
      task_list(tasks),
      scheduler_energy(0.0),
      rz_properties_table(operating_point_table),
      deadline_table(nullptr),
      configuration_buffers(nullptr),
      rz_configured_events(nullptr),
      simulation_ok(false),
      nb_hw_units(std::max(0, NB_HW_RECONFIGURATION_UNITS)),
      nb_sw_units(std::max(0, NB_SW_RECONFIGURATION_UNITS)),
      nb_zones(static_cast<int>(zones.size())) {
  // fpga is static: every manager and getFPGAptr see the device of the manager constructed last.
  fpga = device;

  // One slot per zone, indexed like rz_vector.
  previous_implementation = new TaskImplementation[nb_zones];
  current_implementation = new TaskImplementation[nb_zones];

  // Points and group names are applied only when the default group entry exists; without it no
  // zone, hardware or software, gets either. The lookup itself adds a null entry for the key when
  // it is missing.
  if (Scheduler_exist_rz_properties(std::string(DEFAULT_GROUP_KEY))) {
    Config_domain* domain = rz_properties_table[DEFAULT_GROUP_KEY]->domain;
    std::string group;
    Config_fct_point point;
    bool has_point = false;
    if (domain != nullptr) {
      group = domain->name;
      if (domain->current_point != nullptr) {
        point = *domain->current_point;
        has_point = true;
      }
    }
    // Hardware zones all take the default domain's point and name (an empty name when that domain
    // is null); each core takes its own entry and is left as it is when that entry or its domain
    // is null.
    for (RZ* zone : rz_vector) {
      if (zone->get_implementation_type() == Hardware) {
        if (has_point) zone->setConfigFctPoint(&point);
        zone->setGroupDomainName(group);
      } else {
        RZ_config* properties = Scheduler_get_rz_properties(zone);
        if (properties != nullptr && properties->domain != nullptr) {
          if (properties->domain->current_point != nullptr) {
            Config_fct_point core_point = *properties->domain->current_point;
            zone->setConfigFctPoint(&core_point);
          }
          zone->setGroupDomainName(properties->domain->name);
        }
      }
    }
  }

  // The counts were clamped at zero in the initializer, so a negative parameter gives empty arrays
  // and no engine threads.
  hw_reconfiguration_units = new ReconfigurationUnit[nb_hw_units];
  sw_reconfiguration_units = new ReconfigurationUnit[nb_sw_units];
  hw_unit_events = new sc_core::sc_event[nb_hw_units];
  sw_unit_events = new sc_core::sc_event[nb_sw_units];

  // SC_THREAD needs this typedef naming the module class; both threads are registered now and
  // first run when the simulation starts.
  typedef Reconfiguration_manager_base SC_CURRENT_USER_MODULE;
  SC_THREAD(scheduler_thread);
  SC_THREAD(occupation_rate_update_thread);

  Manager2Module_target_socket.register_b_transport(this, &Reconfiguration_manager_base::b_transport_module);
  Manager2Testbench_target_socket.register_b_transport(this, &Reconfiguration_manager_base::b_transport_testbench);

  // One engine thread per unit, each bound to its unit index.
  for (int l = 0; l < nb_hw_units; l++)
    spawn_thread([this, l] { hardware_reconfiguration_engine_thread(l); }, "HW_reconfiguration_unit_" + Utils::itoa(l));
  for (int l = 0; l < nb_sw_units; l++)
    spawn_thread([this, l] { software_reconfiguration_engine_thread(l); }, "SW_reconfiguration_unit_" + Utils::itoa(l));

  // The buffers and events exist before the per-zone threads are spawned, since each thread is
  // given a zone index into them.
  configuration_buffers = new sc_core::sc_buffer<ConfigurationRequest>[nb_zones];
  rz_configured_events = new sc_core::sc_event[nb_zones];

  for (int l = 0; l < nb_zones; l++)
    spawn_thread([this, l] { rz_configuration_request_thread(l); }, "RZ_configuration_request_handler_" + Utils::itoa(l));
}

// Frees every array built by the constructor and applicationDefined, the four monitor event lists
// and the zones; trace_packet and deadline_table are still null when applicationDefined never ran,
// and deleting null does nothing.
Reconfiguration_manager_base::~Reconfiguration_manager_base() {
  delete trace_packet;
  delete[] deadline_table;
  delete[] previous_implementation;
  delete[] current_implementation;
  delete[] hw_reconfiguration_units;
  delete[] sw_reconfiguration_units;
  delete[] hw_unit_events;
  delete[] sw_unit_events;
  delete[] configuration_buffers;
  delete[] rz_configured_events;
  // The four lists grow together in setMonitoringEvent, so one index walks all of them.
  for (std::size_t k = 0; k < end_of_scheduling_events.size(); k++) {
    delete end_of_scheduling_events[k];
    delete start_of_scheduling_events[k];
    delete update_rz_state_events[k];
    delete update_task_state_events[k];
  }
  // A zone listed twice is still one zone.
  std::set<RZ*> deleted;
  for (RZ* zone : rz_vector) {
    if (deleted.insert(zone).second) delete zone;
  }
}

int Reconfiguration_manager_base::addApplication(std::string name, std::string prefix,
                                                 std::vector<Manager_interface*> modules, double requiredQoS,
                                                 int instance) {
  // The limit is on the total over all applications: with 32760 tasks already, an application of 8
  // modules ends the run with status 3 before any of them is added.
  if (module_vector.size() + modules.size() > static_cast<std::size_t>(MAXIMUM_NUMBER_OF_TASKS)) {
    std::cerr << "ERROR: Application " << name << " takes the number of tasks above " << MAXIMUM_NUMBER_OF_TASKS
              << ", the largest task id the manager link can carry! Exiting..." << std::endl;
    Simulation_controller::exitProcess(3);
  }
  // Tasks get consecutive ids: with 5 tasks already and 3 new modules the ids are 5 to 7, the
  // application records first 5 and last 7, and 5 is returned.
  const int first = static_cast<int>(module_vector.size());
  for (Manager_interface* module : modules) {
    module_vector.push_back(module);
    module->updateLists(first);
  }
  const int last = static_cast<int>(module_vector.size()) - 1;
  applicationVector.push_back(Application(name, prefix, requiredQoS, first, last, instance));
  applicationVector.back().computeMinimumSimulationTime(module_vector);
  return first;
}

// Called once all applications are added: sizes the per-task tables, builds the trace manager and
// maps, ends the run with status 2 at the first non-static task no zone fits, then starts one
// deadline thread per application.
void Reconfiguration_manager_base::applicationDefined() {
  const int nb_tasks = static_cast<int>(module_vector.size());
  for (int t = 0; t < nb_tasks; t++) {
    task_state_table.push_back(INACTIVE);
    running_time_information.push_back(Running_time_information());
  }

  // Built here because it needs the final module and zone lists; any earlier one is replaced.
  delete trace_packet;
  trace_packet = new trace_packet_manager_t(&module_vector, &rz_vector, nb_hw_units, nb_sw_units, fpga);

  init_maps();

  request_owner_lists.assign(nb_tasks, std::vector<int>());

  for (int t = 0; t < nb_tasks; t++) {
    Manager_interface* module = module_vector[t];
    // Static tasks need no zone and are left out of the hosting check.
    if (module->is_static()) continue;
    bool hosted = false;
    for (RZ* zone : rz_vector) {
      if (module->fits(zone)) {
        hosted = true;
        break;
      }
    }
    if (!hosted) {
      // Tasks are checked in id order, so the one named is the first that fits nowhere.
      const char* message = "ERROR: Not all tasks hosted by RZ simulation subset! Check configuration file";
      const std::string unhosted =
          "ERROR: First task that no zone or core hosts: " + module->getName() + " (task " + std::to_string(t) + ")";
      std::cerr << std::endl << std::endl << message << std::endl << unhosted << std::endl;
      if (generate_logfile()) *output_stream << std::endl << std::endl << message << std::endl << unhosted << std::endl;
      Simulation_controller::exitProcess(2);
    }
  }

  Application::computeMinimumSimulationTime(applicationVector);
  std::cout << "Minimum simulation time: " << Application::getMinimumSimulationTime() << std::endl;

  for (int i = 0; i < static_cast<int>(applicationVector.size()); i++)
    spawn_thread([this, i] { deadline_check_thread(i); }, "Dynamic_process_Application" + Utils::itoa(i));

  // Sized now that the task count is known; each entry starts as a zero time.
  delete[] deadline_table;
  deadline_table = new sc_time[nb_tasks];
  // One empty queue and a zero count per task, so the first activation of each task gets index 0.
  open_activations.assign(nb_tasks, std::deque<Requested_activation>());
  opened_activations.assign(nb_tasks, 0);
}

void Reconfiguration_manager_base::init_maps() {
  for (RZ* zone : rz_vector) {
    // Copies timing, power, netlist and algorithm figures from the module's implementation with
    // the same name; an implementation without a match keeps its own values, and an unknown task
    // name ends the run inside get_module_ID.
    for (TaskImplementation& implementation : *zone->getTaskImplementationVectorPtr()) {
      const int task = get_module_ID(implementation.getTaskName());
      std::vector<ModuleImplementation> module_implementations =
          module_vector.at(task)->get_implementation_vector();
      for (ModuleImplementation source : module_implementations) {
        if (source.get_name() != implementation.getImplementationName()) continue;
        implementation.setBestCaseExecutionTime(source.get_best_case_execution_time());
        implementation.setWorstCaseExecutionTime(source.get_worst_case_execution_time());
        implementation.setFrequency(source.get_frequency());
        implementation.setPidle(source.get_p_idle());
        implementation.setPrun(source.get_p_run());
        implementation.setNetlistName(source.get_netlist_name());
        implementation.setAlgorithmName(source.get_algorithm_name());
      }
    }
  }

  // Only non-static tasks get an entry, and it may be an empty list; applicationDefined checks the
  // hosting after this.
  for (std::size_t t = 0; t < module_vector.size(); t++) {
    Manager_interface* module = module_vector[t];
    if (module->is_static()) continue;
    std::vector<RZ*> zones;
    for (RZ* zone : rz_vector) {
      if (module->fits(zone)) zones.push_back(zone);
    }
    compatible_rz_map[static_cast<int>(t)] = zones;
  }

  // Zones that already hold a module keep it in the map, the others are marked blank; every zone's
  // state is then set to Blank whatever it holds.
  for (std::size_t z = 0; z < rz_vector.size(); z++) {
    if (current_module_map.find(rz_vector[z]) == current_module_map.end())
      current_module_map[rz_vector[z]] = RZ_TASK_BLANK;
    set_rz_state(static_cast<int>(z), Blank);
  }

  display_map_compatible_RZ();
  display_map_current_module();
}

void Reconfiguration_manager_base::display_map_compatible_RZ() {
  if (!generate_logfile()) return;
  *output_stream << "== Possible allocations for each task ==" << std::endl;
  for (const auto& entry : compatible_rz_map) {
    *output_stream << "Module " << module_vector.at(entry.first)->getName() << " fits: ";
    for (std::size_t i = 0; i < entry.second.size(); i++) {
      if (i > 0) *output_stream << ", ";
      *output_stream << entry.second[i]->getName();
    }
    *output_stream << std::endl;
  }
  *output_stream << std::endl;
}

void Reconfiguration_manager_base::display_map_current_module() {
  if (!generate_logfile()) return;
  *output_stream << "== RZ initialization ==" << std::endl;
  for (RZ* zone : rz_vector) {
    const int task = current_module_map[zone];
    if (task == RZ_TASK_BLANK)
      *output_stream << "RZ \"" << zone->getName() << "\" is blank" << std::endl;
    else
      *output_stream << "RZ \"" << zone->getName() << "contains module" << module_vector.at(task)->getName()
                     << std::endl;
  }
  *output_stream << std::endl;
}

void Reconfiguration_manager_base::setMonitoringEvent(int n) {
  // Appends n events to each list, so a second call adds monitors rather than replacing them;
  // monitor k uses index k in all four.
  for (int i = 0; i < n; i++) {
    end_of_scheduling_events.push_back(new sc_core::sc_event());
    start_of_scheduling_events.push_back(new sc_core::sc_event());
    update_rz_state_events.push_back(new sc_core::sc_event());
    update_task_state_events.push_back(new sc_core::sc_event());
  }
}

void Reconfiguration_manager_base::set_scheduler_execution_time(sc_time t) { SCHEDULER_EXECUTION_TIME = t; }

void Reconfiguration_manager_base::set_generate_zeros_in_csv(bool b) { GENERATE_ZERO_FILLED_LINE_IN_CSV = b; }

std::vector<Application>* Reconfiguration_manager_base::getApplicationVectorPtr() { return &applicationVector; }

FPGA* Reconfiguration_manager_base::getFPGAptr() { return fpga; }

sc_time Reconfiguration_manager_base::getMaximumSimulationTime() { return MAXIMUM_SIMULATION_TIME; }

// ---------------------------------------------------------------------------
// Lookups by name and by zone

int Reconfiguration_manager_base::get_module_ID(std::string name) {
  // Linear search by name where the first match wins; an unknown name ends the run with status 3
  // through exitForError.
  for (std::size_t i = 0; i < module_vector.size(); i++)
    if (module_vector[i]->getName() == name) return static_cast<int>(i);
  Simulation_controller::exitForError("ERROR: Manager unable to retrieve module ID from module name! Exiting...",
                                      "ERROR: Module name looked up: \"" + name + "\"", 3);
}

int Reconfiguration_manager_base::getRZID(RZ* zone) {
  // Compares pointers, so the index is that of the zone's first place in rz_vector.
  for (std::size_t i = 0; i < rz_vector.size(); i++)
    if (rz_vector[i] == zone) return static_cast<int>(i);
  Simulation_controller::exitForError("ERROR: Could not retrieve RZ ID from pointer!", 3);
}

int Reconfiguration_manager_base::Scheduler_get_module_ID(SchedulerRequest& request) {
  // Same search as get_module_ID, keyed by the request's name, with its own error text.
  const std::string request_name = request.getName();
  for (std::size_t t = 0; t < module_vector.size(); t++) {
    if (module_vector[t]->getName() == request_name) return static_cast<int>(t);
  }
  Simulation_controller::exitForError("ERROR: Could not retrieve waiting task ID from interface! Exiting...", 3);
}

// ---------------------------------------------------------------------------
// Operating points

bool Reconfiguration_manager_base::Scheduler_exist_rz_properties(std::string key) {
  // operator[] adds a null entry for an unknown key, so asking about a missing key grows the
  // table; the answer is false either way.
  return rz_properties_table[key] != nullptr;
}

bool Reconfiguration_manager_base::Scheduler_exist_rz_properties(RZ* zone) {
  // Hardware zones share the default group's entry; a core is looked up under its own name.
  return Scheduler_exist_rz_properties(zone->get_implementation_type() == Hardware ? std::string(DEFAULT_GROUP_KEY)
                                                                                  : zone->getName());
}

RZ_config* Reconfiguration_manager_base::Scheduler_get_rz_properties(std::string key) {
  // Returns null for a missing key and, like the check above, adds that key to the table.
  return rz_properties_table[key];
}

RZ_config* Reconfiguration_manager_base::Scheduler_get_rz_properties(RZ* zone) {
  return Scheduler_get_rz_properties(zone->get_implementation_type() == Hardware ? std::string(DEFAULT_GROUP_KEY)
                                                                                 : zone->getName());
}

Config_fct_point* Reconfiguration_manager_base::Scheduler_get_current_fct_point(RZ* zone) {
  // Returns the zone's own copy made at construction, not the table's current point, so later
  // changes to the table do not reach it.
  return zone->getConfigFctPoint();
}

// ---------------------------------------------------------------------------
// Monitoring views and events

RZ_config* Reconfiguration_manager_base::getRZProperties(std::string key) { return rz_properties_table[key]; }

sc_core::sc_event& Reconfiguration_manager_base::endOfSchedulingEvent(int monitor) {
  // at() throws std::out_of_range for a monitor index beyond those set up with setMonitoringEvent.
  return *end_of_scheduling_events.at(monitor);
}

sc_core::sc_event& Reconfiguration_manager_base::startOfSchedulingEvent(int monitor) {
  return *start_of_scheduling_events.at(monitor);
}

sc_core::sc_event& Reconfiguration_manager_base::updateRZStateEvent(int monitor) {
  return *update_rz_state_events.at(monitor);
}

sc_core::sc_event& Reconfiguration_manager_base::updateTaskStateEvent(int monitor) {
  return *update_task_state_events.at(monitor);
}

std::vector<Application>* Reconfiguration_manager_base::getApplications() { return &applicationVector; }

sc_core::sc_trace_file* Reconfiguration_manager_base::getTraceFile() const { return trace_file; }

Scheduler_interface* Reconfiguration_manager_base::getShedulerInterface() { return this; }

namespace {

// Immediate notifications are only legal while processes run; outside a run
// (elaboration, or the end-of-run closing after a stop) no monitor can be
// woken anyway, and the kernel would report an error.
void notify_monitors(const std::vector<sc_core::sc_event*>& events) {
  if (sc_core::sc_get_status() != sc_core::SC_RUNNING) return;
  // notify() without a delay is immediate, so each monitor waiting on its event becomes runnable
  // in the current evaluation phase.
  for (sc_core::sc_event* event : events) event->notify();
}

}  // namespace

void Reconfiguration_manager_base::notifyStartOfSchedulingEventMonitoringEvent() {
  notify_monitors(start_of_scheduling_events);
}

void Reconfiguration_manager_base::notifyEndOfSchedulingEventMonitoringEvent() {
  notify_monitors(end_of_scheduling_events);
}

void Reconfiguration_manager_base::notifyUpdateRZStateEvent() { notify_monitors(update_rz_state_events); }

void Reconfiguration_manager_base::notifyUpdateTaskStateEvent() { notify_monitors(update_task_state_events); }
