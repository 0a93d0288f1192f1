/*
 * Searches the module list by pointer identity, one comparison per entry, and narrows the found
 * index from size_t to int.
 */
#include "generation_helper.h"

#include <iostream>

int get_module_position_in_vector(Manager_interface* module, std::vector<Manager_interface*>& modules) {
  for (std::size_t i = 0; i < modules.size(); ++i) {
    if (modules[i] == module) return static_cast<int>(i);
  }
  std::cerr << "ERROR: Cannot find module position in vector!" << std::endl;
  return -2;
}
