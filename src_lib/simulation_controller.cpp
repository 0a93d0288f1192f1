#include "simulation_controller.h"

#include <cstdlib>
#include <iostream>

#include <systemc>

#include "utils.h"

std::ofstream* Simulation_controller::logfile_ptr = nullptr;
bool Simulation_controller::end_simulation_called = false;

void Simulation_controller::setOutputStreamPtr(std::ofstream* stream) { logfile_ptr = stream; }

std::ofstream* Simulation_controller::get_logfile() { return logfile_ptr; }

void Simulation_controller::endSimulation() {
  end_simulation_called = true;
  std::cerr << "ERROR: Tarvel has requested the runtime to terminate in an unusual way!" << std::endl;
  std::cerr << "Check log file to see what happened!" << std::endl;
  sc_core::sc_stop();
}

bool Simulation_controller::wasEndSimulationCalled() { return end_simulation_called; }

void Simulation_controller::exitProcess(int status) {
  if (logfile_ptr) logfile_ptr->flush();
  std::cout.flush();
  std::cerr.flush();
  std::exit(status);
}

bool generate_logfile() { return Utils::VERBOSE_MODE; }

void log_line(const std::string& writer, const std::string& message) {
  std::ofstream* log = Simulation_controller::get_logfile();
  if (!log) return;
  *log << sc_core::sc_time_stamp() << ": " << writer << message << std::endl;
}

void log_text(const std::string& text) {
  std::ofstream* log = Simulation_controller::get_logfile();
  if (!log) return;
  *log << text << std::flush;
}
