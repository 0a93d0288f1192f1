#ifndef ALGORITHM_MODE_COMMAND_H
#define ALGORITHM_MODE_COMMAND_H

#include <string>

#include <systemc>

// A source testbench's order to switch one task's algorithm execution mode
// once the delay has passed.
class AlgorithmModeCommand {
 public:
  // The target is the task's short name; the manager adds the application prefix.
  AlgorithmModeCommand(std::string target_module, std::string command, sc_core::sc_time delay);

  std::string get_target_module() const;
  std::string get_command() const;
  sc_core::sc_time get_delay() const;

 private:
  std::string target_module;
  std::string command;
  sc_core::sc_time delay;
};

#endif
