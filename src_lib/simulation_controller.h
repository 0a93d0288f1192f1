#ifndef TARVEL_SIMULATION_CONTROLLER_H
#define TARVEL_SIMULATION_CONTROLLER_H

#include <fstream>
#include <string>

// Builds whose leak checker runs at exit see what a body blocked in a wait
// still holds as lost, unless that body is unwound.
#if defined(__SANITIZE_ADDRESS__)
#define TARVEL_LEAK_CHECKED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TARVEL_LEAK_CHECKED_BUILD 1
#endif
#endif
#ifndef TARVEL_LEAK_CHECKED_BUILD
#define TARVEL_LEAK_CHECKED_BUILD 0
#endif

class Simulation_controller {
public:
  // True in a leak-checked build only: the top then unwinds the bodies still
  // blocked at the end of a run, once every report is written. Elsewhere the
  // process gives their memory back at exit, and a body that catches every
  // exception around a wait cannot cost the run anything.
  static constexpr bool UNWINDS_AT_END = TARVEL_LEAK_CHECKED_BUILD != 0;

  static void setOutputStreamPtr(std::ofstream* stream);
  // Null until setOutputStreamPtr is called.
  static std::ofstream* get_logfile();

  // How an error's line begins: with its text, or with the time stamp already
  // (which the log's line then does not repeat).
  enum class ErrorLine { Text, Stamped };

  // The common emergency exit, for a caller that has written its own error
  // line: "ERROR: Tarvel has requested the runtime to terminate in an unusual
  // way!" and "Check log file to see what happened!" on standard error, then
  // the stop of a failed run (stopRun()). Nothing else is written.
  static void endSimulation();
  // Emergency stop for an error: its line as reportError writes it, then
  // endSimulation().
  static void endSimulation(const std::string& error, ErrorLine form = ErrorLine::Text);
  // For an error that leaves nothing to simulate or report (a failed lookup):
  // its line as reportError writes it, then exitProcess(status).
  [[noreturn]] static void exitForError(const std::string& error, int status);
  // The same with a second line after the error's, written the same way: what
  // the failed step was looking for.
  [[noreturn]] static void exitForError(const std::string& error, const std::string& detail, int status);
  // True once an error stopped the run (endSimulation, an exception out of a
  // body or out of the manager's processes): such a run never passes.
  static bool wasEndSimulationCalled();

  // Runs a process's work: a design's body (a task's, a source's or a
  // sink's), or a thread of the manager, the modules or the power monitor,
  // where the design's policy and the manager's services run. An exception
  // that escapes it ends the run as an error does: one "ERROR: " line naming
  // the process and the exception, then the stop; the kernel's own unwinding
  // passes through. The work is called where it is, never copied: a thread
  // still blocked when a run that is not unwound ends holds nothing of its own.
  template <typename Work>
  static void runBody(Work&& work) {
    [[maybe_unused]] const BodyStack stack{};
    try {
      work();
    } catch (...) {
      stopForEscapedException();
    }
  }

  // Ends the run at the end of the current delta cycle, as sc_stop() does.
  // Once holdStopForUnwinding() has been called, a stop asked for while the
  // kernel runs only pauses it there, and finishRun() completes it.
  static void stopRun();
  // True once the run was stopped (stopRun, or sc_stop() called directly), as
  // opposed to having run out of time or events.
  static bool wasRunStopped();
  static void holdStopForUnwinding();
  // After holdStopForUnwinding() and once sc_start has returned: unwinds every
  // process still alive (a thread blocked in a wait gives back what its frames
  // hold, destructors of its locals run), then completes a held stop. Unwinding
  // needs a kernel that can still run a delta cycle, which a completed stop is
  // not. A body that catches every exception around a wait must rethrow
  // sc_unwind_exception: the kernel ends the program (F539) when it is
  // swallowed. Does nothing without holdStopForUnwinding().
  static void finishRun();

  // Flushes the log (the stream lives in sc_main's frame, which exit() does not
  // unwind) and ends the process with the given status. In a leak-checked
  // build, what the stack of sc_main and the stacks of the bodies still
  // running hold stays in use to the leak checker: no thread is unwound here.
  [[noreturn]] static void exitProcess(int status);

private:
  // Marks, in a leak-checked build, the stack a body runs on for as long as it
  // runs: the kernel gives each thread a stack of its own outside the heap,
  // which the leak checker does not see unless told.
  struct BodyStack {
#if TARVEL_LEAK_CHECKED_BUILD
    BodyStack();
    ~BodyStack();
    BodyStack(const BodyStack&) = delete;
    BodyStack& operator=(const BodyStack&) = delete;
#endif
  };

  // The one place an error's reason is written: its line on standard error
  // and, after the time stamp, in the log, where it comes before the verdict.
  static void reportError(const std::string& error, ErrorLine form);
  static void stopForError();
  // Within a handler: rethrows the kernel's unwinding, else reports the
  // exception being handled and stops the run.
  static void stopForEscapedException();

  static std::ofstream* logfile_ptr;
  static bool end_simulation_called;
  static bool stop_held;
  static bool stop_requested;
  static bool run_stopped;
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
