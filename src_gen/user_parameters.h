#ifndef USER_PARAMETERS_H
#define USER_PARAMETERS_H

// Application parameters of the design: globals shared by the task and
// testbench bodies, the generic task algorithm and the scheduling policies.

#include <map>
#include <string>

#include <systemc>

extern const int APP_NUMBER;

// Execution-time mode: 0 WCET, 1 BCET, 2 random between them.
extern int tasks_execution_time;
extern sc_core::sc_time application_start_time;

extern unsigned int CPU_FREQUENCIES_STEPS[3];
extern double CPU_VOLTAGES_STEPS[3];
extern int global_operating_point;

extern int current_application_id;
extern int current_application_id_out;

extern double cost_resource[31][71];
extern double cost_time[31][71];
extern double cost_energy[31][71];
extern double cost_result[31][71];

extern double cost_resource_d[31][71][3];
extern double cost_time_d[31][71][3];
extern double cost_energy_d[31][71][3];
extern double cost_result_d[31][71][3];

extern std::string APP_PREFIX;
extern std::string MAIN_TASK;
extern std::string FOLLOW_TASK;
extern std::string HSEM_IN;
extern std::string HSEM_OUT;

extern std::map<const std::string, sc_core::sc_semaphore*> hierarchical_sem_map;

std::string extractApplicationName(std::string name);
std::map<const std::string, sc_core::sc_semaphore*> create_hierarchical_sem_map();

// The semaphore stored under key; a missing key ends the run (exit 3) instead
// of handing out a null semaphore.
sc_core::sc_semaphore& get_hierarchical_semaphore(const std::string& key);

#endif
