/*
 * Stores a command's target module, command text and delay as given, and returns copies of them
 * through const getters, with no checks.
 */
#include "algorithm_mode_command.h"

AlgorithmModeCommand::AlgorithmModeCommand(std::string target_module, std::string command, sc_core::sc_time delay)
    : target_module(target_module), command(command), delay(delay) {}

std::string AlgorithmModeCommand::get_target_module() const { return target_module; }

std::string AlgorithmModeCommand::get_command() const { return command; }

sc_core::sc_time AlgorithmModeCommand::get_delay() const { return delay; }
