#ifndef TARVEL_CONNECTION_CONFIG_H
#define TARVEL_CONNECTION_CONFIG_H

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "simulation_controller.h"

// Elaboration helpers shared by task modules and testbenches.

// Position of a connection name among the first `limit` names; prints the
// error and gives -1 when it is not there.
inline int find_configured_connection(const std::vector<std::string>& names, int limit,
                                      const std::string& connection, const std::string& owner) {
  for (std::size_t k = 0; k < names.size() && k < static_cast<std::size_t>(limit); k++)
    if (names[k] == connection) return static_cast<int>(k);
  std::cerr << "ERROR: " << owner << ": unknown connection " << connection << std::endl;
  return -1;
}

// Gives a socket a zeroed buffer of `words` words. The new buffer is allocated
// before the old one goes, so a failure leaves the socket usable.
inline void replace_packet_buffer(int*& buffer, int& size, int words, const std::string& owner) {
  int* fresh;
  try {
    fresh = new int[words]();
  } catch (std::bad_alloc& e) {
    std::cerr << "ERROR: " << owner << " bad_alloc caught: " << e.what() << std::endl;
    Simulation_controller::endSimulation();
    return;
  }
  delete[] buffer;
  buffer = fresh;
  size = words;
}

#endif
