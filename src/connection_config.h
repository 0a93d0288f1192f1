#ifndef TARVEL_CONNECTION_CONFIG_H
#define TARVEL_CONNECTION_CONFIG_H

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "simulation_controller.h"
#include "socket_index_check.h"

// Elaboration helpers shared by task modules and testbenches.

// Position of a connection name in the list; -1 when absent.
inline int connection_position(const std::vector<std::string>& names, const std::string& connection) {
  for (std::size_t k = 0; k < names.size(); k++)
    if (names[k] == connection) return static_cast<int>(k);
  return -1;
}

inline void report_unknown_connection(const std::string& owner, const std::string& connection) {
  std::cerr << "ERROR: " << owner << ": unknown connection " << connection << std::endl;
}

// A connection being configured that is listed at position k, at or beyond
// the number of sockets, names no socket: the program stops.
inline void require_configured_socket(int k, int sockets, Socket_side side, const std::string& connection,
                                      const char* owner, const char* operation, const char* check = nullptr) {
  if (!socket_index_valid(k, sockets))
    socket_index_failure(owner, (std::string(operation) + "(" + connection + ")").c_str(), side, k, sockets, check);
}

// Socket of a connection being configured; an unknown name is reported and
// gives -1.
inline int find_configured_connection(const std::vector<std::string>& names, int sockets, Socket_side side,
                                      const std::string& connection, const char* owner, const char* operation,
                                      const char* check = nullptr) {
  int k = connection_position(names, connection);
  if (k < 0) {
    report_unknown_connection(owner, connection);
    return -1;
  }
  require_configured_socket(k, sockets, side, connection, owner, operation, check);
  return k;
}

// Gives a socket a zeroed buffer of `words` words. The new buffer is allocated
// before the old one goes, so a failure leaves the socket usable.
inline void replace_packet_buffer(int*& buffer, int& size, int words, const std::string& owner) {
  int* fresh;
  try {
    fresh = new int[words]();
  } catch (std::bad_alloc& e) {
    Simulation_controller::endSimulation("ERROR: " + owner + " bad_alloc caught: " + e.what());
    return;
  }
  delete[] buffer;
  buffer = fresh;
  size = words;
}

#endif
