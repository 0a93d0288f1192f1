#ifndef TARVEL_SIMULATION_CONTROLLER_H
#define TARVEL_SIMULATION_CONTROLLER_H

#include <fstream>
#include <string>

class Simulation_controller {
public:
  static void setOutputStreamPtr(std::ofstream* stream);
  // Null until setOutputStreamPtr is called.
  static std::ofstream* get_logfile();

  // Emergency stop: two lines on standard error, then sc_stop().
  static void endSimulation();
  // True once endSimulation has been called: such a run never passes.
  static bool wasEndSimulationCalled();

  // Flushes the log (the stream lives in sc_main's frame, which exit() does not
  // unwind) and ends the process with the given status.
  [[noreturn]] static void exitProcess(int status);

private:
  static std::ofstream* logfile_ptr;
  static bool end_simulation_called;
};

// True when the optional (verbose) log lines are written.
bool generate_logfile();

// Writes "<time>: <writer><message>" and an end of line to the log. Fixed
// message texts start with ": ". Nothing is written while no log is registered.
void log_line(const std::string& writer, const std::string& message);

// Writes the text as is to the log and flushes it; for lines without a time
// prefix. Nothing is written while no log is registered.
void log_text(const std::string& text);

#endif
