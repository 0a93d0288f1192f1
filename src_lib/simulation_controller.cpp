#include "simulation_controller.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include <systemc>

#include "utils.h"

std::ofstream* Simulation_controller::logfile_ptr = nullptr;
bool Simulation_controller::end_simulation_called = false;
bool Simulation_controller::stop_held = false;
bool Simulation_controller::stop_requested = false;
bool Simulation_controller::run_stopped = false;

namespace {

void collect_live_processes(sc_core::sc_object* object, std::vector<sc_core::sc_process_handle>& live) {
  sc_core::sc_process_handle process(object);
  if (process.valid() && !process.terminated()) live.push_back(process);
  // A process spawned by another is a child of its spawner.
  for (sc_core::sc_object* child : object->get_child_objects()) collect_live_processes(child, live);
}

}  // namespace

void Simulation_controller::setOutputStreamPtr(std::ofstream* stream) { logfile_ptr = stream; }

std::ofstream* Simulation_controller::get_logfile() { return logfile_ptr; }

void Simulation_controller::reportError(const std::string& error, ErrorLine form) {
  std::cerr << error << std::endl;
  if (form == ErrorLine::Text)
    log_line("", error);
  else
    log_text(error + "\n");
}

void Simulation_controller::endSimulation() {
  std::cerr << "ERROR: Tarvel has requested the runtime to terminate in an unusual way!" << std::endl;
  std::cerr << "Check log file to see what happened!" << std::endl;
  stopForError();
}

void Simulation_controller::endSimulation(const std::string& error, ErrorLine form) {
  reportError(error, form);
  endSimulation();
}

void Simulation_controller::exitForError(const std::string& error, int status) {
  reportError(error, ErrorLine::Text);
  exitProcess(status);
}

void Simulation_controller::stopForError() {
  end_simulation_called = true;
  stopRun();
}

void Simulation_controller::stopForEscapedException() {
  std::string what;
  try {
    throw;
  } catch (const sc_core::sc_unwind_exception&) {
    throw;
  } catch (const sc_core::sc_report& report) {
    // what() holds the kernel's whole multi-line report.
    what = std::string(report.get_msg_type()) + ": " + report.get_msg();
  } catch (const std::exception& error) {
    // what() may break its contract and return null.
    const char* text = error.what();
    what = text != nullptr ? text : "an exception without a message (its what() is null)";
  } catch (...) {
    what = "an exception of unknown type";
  }
  // The process ends here; the kernel would otherwise end the program with
  // its own error, before any report.
  const std::string process = sc_core::sc_get_current_process_handle().name();
  reportError("ERROR: " + process + ": uncaught exception: " + what, ErrorLine::Text);
  stopForError();
}

bool Simulation_controller::wasRunStopped() {
  return run_stopped || sc_core::sc_get_status() == sc_core::SC_STOPPED;
}

void Simulation_controller::stopRun() {
  run_stopped = true;
  if (!stop_held || sc_core::sc_get_status() != sc_core::SC_RUNNING) {
    sc_core::sc_stop();
    return;
  }
  if (stop_requested) {
    // A second stop is the kernel's to warn of: the first real call completes
    // the stop at the same point the pause would have, the second warns.
    sc_core::sc_stop();
    sc_core::sc_stop();
    return;
  }
  // A pause ends the run where sc_stop() would (the current delta cycle is
  // finished, the next one is not run) but leaves the kernel able to run.
  stop_requested = true;
  sc_core::sc_pause();
}

void Simulation_controller::holdStopForUnwinding() { stop_held = true; }

void Simulation_controller::finishRun() {
  if (!stop_held) return;
  // A stopped kernel (sc_stop() called directly, or a second stop in the run)
  // runs nothing more: killing a process then only drops it, unwound or not.
  if (sc_core::sc_get_status() == sc_core::SC_PAUSED) {
    std::vector<sc_core::sc_process_handle> live;
    for (sc_core::sc_object* object : sc_core::sc_get_top_level_objects()) collect_live_processes(object, live);
    // Suspended, no process runs again: neither one whose event was pending
    // when the run ended nor one woken by another's termination.
    for (sc_core::sc_process_handle& process : live) process.suspend();
    // kill() unwinds a thread only when called from a process of a running
    // kernel; a method, having no stack, leaves none behind itself.
    sc_core::sc_spawn_options options;
    options.spawn_method();
    sc_core::sc_spawn(
        [live]() mutable {
          for (sc_core::sc_process_handle& process : live) process.kill();
        },
        "run_end_unwinding", &options);
    sc_core::sc_start(sc_core::SC_ZERO_TIME);
  }
  if (stop_requested && sc_core::sc_get_status() != sc_core::SC_STOPPED) sc_core::sc_stop();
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
