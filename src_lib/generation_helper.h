#ifndef TARVEL_GENERATION_HELPER_H
#define TARVEL_GENERATION_HELPER_H

#include <vector>

class Manager_interface;

// Index of the pointer in the vector (first match); -2 with an error line on
// standard error when it is absent.
int get_module_position_in_vector(Manager_interface* module, std::vector<Manager_interface*>& modules);

#endif
