#ifndef TARVEL_SIMULATION_CONTROLLER_H
#define TARVEL_SIMULATION_CONTROLLER_H

#include <fstream>
#include <string>

class Simulation_controller {
public:
  static void setOutputStreamPtr(std::ofstream* stream);
  // Null until setOutputStreamPtr is called.
  static std::ofstream* get_logfile();

  // Emergency stop: two lines on standard error, then stopRun().
  static void endSimulation();
  // True once endSimulation has been called: such a run never passes.
  static bool wasEndSimulationCalled();

  // Ends the run at the end of the current delta cycle, as sc_stop() does.
  // Once holdStopForUnwinding() has been called, a stop asked for while the
  // kernel runs only pauses it there, and finishRun() completes it.
  static void stopRun();
  static void holdStopForUnwinding();
  // Called once sc_start has returned: unwinds every process still alive (a
  // thread blocked in a wait gives back what its frames hold, destructors of
  // its locals run), then completes a held stop. Unwinding needs a kernel that
  // can still run a delta cycle, which a completed stop is not. A body that
  // catches every exception around a wait must rethrow sc_unwind_exception:
  // the kernel ends the program (F539) when it is swallowed.
  static void finishRun();

  // Flushes the log (the stream lives in sc_main's frame, which exit() does not
  // unwind) and ends the process with the given status.
  [[noreturn]] static void exitProcess(int status);

private:
  static std::ofstream* logfile_ptr;
  static bool end_simulation_called;
  static bool stop_held;
  static bool stop_requested;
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
