/*
 * Holds the globals that task and testbench bodies share: operating-point tables, cost arrays,
 * current application ids and a map with four semaphores per application, keyed by application,
 * task role and direction. The map is filled during static initialization, and
 * get_hierarchical_semaphore is the checked way to reach an entry.
 */
#include "user_parameters.h"

#include <sstream>

#include "simulation_controller.h"

const int APP_NUMBER = 1;

int tasks_execution_time = 0;

unsigned int CPU_FREQUENCIES_STEPS[3] = {222, 333, 666};
double CPU_VOLTAGES_STEPS[3] = {0.6, 0.8, 1.0};
// Index into both tables: 2 selects 666 and 1.0, and blanking_algo resets it to 0 when no core
// runs a task.
int global_operating_point = 2;

int current_application_id = 0;
int current_application_id_out = 0;

double cost_resource[31][71];
double cost_time[31][71];
double cost_energy[31][71];
double cost_result[31][71];

double cost_resource_d[31][71][3];
double cost_time_d[31][71][3];
double cost_energy_d[31][71][3];
double cost_result_d[31][71][3];

// The key parts must be built before the semaphore map, which reads them.
std::string HSEM_IN = "IN";
std::string HSEM_OUT = "OUT";
std::string FOLLOW_TASK = "FOLLOW_TASK";
std::string MAIN_TASK = "MAIN_TASK";
std::string APP_PREFIX = "App";

std::map<const std::string, sc_core::sc_semaphore*> hierarchical_sem_map = create_hierarchical_sem_map();

sc_core::sc_time application_start_time = sc_core::SC_ZERO_TIME;

std::string extractApplicationName(std::string name) {
  // With name "App0_x" this gives "App0"; a name without '_' comes back whole, since find then
  // gives npos.
  return name.substr(0, name.find('_'));
}

std::map<const std::string, sc_core::sc_semaphore*> create_hierarchical_sem_map() {
  std::map<const std::string, sc_core::sc_semaphore*> sem_map;
  for (int k = 0; k < APP_NUMBER; k++) {
    std::ostringstream index;
    index << k;
    // For k = 0 the keys read "App0FOLLOW_TASKIN", "App0MAIN_TASKOUT" and so on, with no
    // separators between the parts.
    const std::string app = APP_PREFIX + index.str();
    sem_map[app + FOLLOW_TASK + HSEM_IN] = new sc_core::sc_semaphore(0);
    sem_map[app + FOLLOW_TASK + HSEM_OUT] = new sc_core::sc_semaphore(0);
    sem_map[app + MAIN_TASK + HSEM_IN] = new sc_core::sc_semaphore(0);
    sem_map[app + MAIN_TASK + HSEM_OUT] = new sc_core::sc_semaphore(0);
  }
  return sem_map;
}

sc_core::sc_semaphore& get_hierarchical_semaphore(const std::string& key) {
  auto it = hierarchical_sem_map.find(key);
  // find is used rather than operator[], so an unknown key never adds a null entry to the map.
  if (it == hierarchical_sem_map.end() || it->second == nullptr) {
    Simulation_controller::exitForError("ERROR: Hierarchical semaphore " + key + " not found! Exiting...", 3);
  }
  return *it->second;
}
