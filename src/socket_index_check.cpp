/*
 * Builds the text of a socket index failure and, for the check that stops the program, hands it to
 * the simulation controller with status 3.
 */
#include "socket_index_check.h"

#include <iostream>

#include "simulation_controller.h"

std::string socket_index_message(const char* owner, const char* operation, Socket_side side, int index, int bound,
                                 const char* check) {
  const bool input = side == Socket_side::Input;
  // A negative index prints as itself, for example "index -1".
  std::string text = std::string(owner) + ": " + operation + ": " + (input ? "input" : "output") + " index " +
                     std::to_string(index) + " out of range (";
  // A null check text falls back to the default for the side.
  text += check != nullptr ? check : (input ? "id < Ni" : "id < No");
  text += std::string(", ") + (input ? "Ni" : "No") + " = " + std::to_string(bound) + ")";
  return text;
}

void socket_index_failure(const char* owner, const char* operation, Socket_side side, int index, int bound,
                          const char* check) {
  Simulation_controller::exitForError("ERROR: " + socket_index_message(owner, operation, side, index, bound, check), 3);
}
