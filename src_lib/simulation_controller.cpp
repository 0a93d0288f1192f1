#include "simulation_controller.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include <systemc>

#include "output_file.h"
#include "utils.h"

#if TARVEL_LEAK_CHECKED_BUILD
#include <dlfcn.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#endif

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

#if TARVEL_LEAK_CHECKED_BUILD
// A stack: its lowest address and its size.
struct StackBounds {
  const void* bottom = nullptr;
  std::size_t size = 0;
  bool holds(std::uintptr_t address) const {
    const std::uintptr_t low = reinterpret_cast<std::uintptr_t>(bottom);
    return size != 0 && low < address && address < low + size;
  }
};

// The stack of the thread that runs sc_main, the one the kernel announces as
// null: it runs its threads' coroutines from it, on the same system thread.
StackBounds main_stack() {
  static const StackBounds bounds = [] {
    StackBounds found;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return found;
    void* base = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &base, &size) == 0) found = {base, size};
    pthread_attr_destroy(&attributes);
    return found;
  }();
  return bounds;
}

// One address inside the stack of each body that is running, blocked in a
// wait or not.
std::vector<const void*>& body_stacks() {
  // Never destroyed: no exit may find it gone.
  static std::vector<const void*>* const stacks = new std::vector<const void*>();
  return *stacks;
}

// A mapping of the process: its first and past-the-end addresses, and whether
// it can be read.
struct Mapping {
  std::uintptr_t start = 0, end = 0;
  bool readable = false;
};

std::vector<Mapping> read_mappings() {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // "start-end perms ...", in hexadecimal
    char* rest = nullptr;
    Mapping m;
    m.start = std::strtoull(line.c_str(), &rest, 16);
    if (*rest != '-') continue;
    m.end = std::strtoull(rest + 1, &rest, 16);
    m.readable = rest[0] == ' ' && rest[1] == 'r';
    mappings.push_back(m);
  }
  return mappings;
}

const Mapping* mapping_holding(const std::vector<Mapping>& mappings, std::uintptr_t address) {
  for (const Mapping& m : mappings)
    if (m.start <= address && address < m.end) return &m;
  return nullptr;
}

// At an exit from inside a thread, the leak checker scans the stack of that
// thread only (the kernel announces its switches from stack to stack): neither
// the stack sc_main runs on, which holds the run's objects, nor the stacks of
// the threads blocked in a wait, which the kernel maps outside the heap. What
// their frames hold is in use, not lost: these stacks are made roots of the
// check, and the heap is checked as at any other exit. Without them the check
// fails the exit and ends the program before stdio's buffers are written out.
void keep_stacks_in_use() {
  const std::vector<Mapping> mappings = read_mappings();
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> roots;
  const StackBounds main = main_stack();
  if (main.size != 0) {
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(main.bottom) + main.size;
    if (const Mapping* stack = mapping_holding(mappings, top - 1)) roots.emplace_back(stack->start, stack->end);
  }
  // The kernel maps a thread's stack with a guard page at its low end, the
  // default size long: the mapping above the guard may go on with memory
  // mapped next to it, which is left out. A stack of another shape is not
  // taken, so that nothing but a stack can hide a leak.
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t stack_size =
      (static_cast<std::uintptr_t>(sc_core::SC_DEFAULT_STACK_SIZE) + page - 1) / page * page;
  for (const void* body : body_stacks()) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(body);
    const Mapping* stack = mapping_holding(mappings, address);
    if (stack == nullptr || !stack->readable) continue;
    const Mapping* guard = mapping_holding(mappings, stack->start - 1);
    if (guard == nullptr || guard->readable || guard->end - guard->start < page) continue;
    const std::uintptr_t end = std::min(stack->end, stack->start - page + stack_size);
    if (address >= end) continue;
    const std::pair<std::uintptr_t, std::uintptr_t> root(stack->start, end);
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  for (const auto& root : roots)
    __lsan_register_root_region(reinterpret_cast<const void*>(root.first), root.second - root.first);
}
#endif

}  // namespace

#if TARVEL_LEAK_CHECKED_BUILD
Simulation_controller::BodyStack::BodyStack() { body_stacks().push_back(this); }

Simulation_controller::BodyStack::~BodyStack() {
  std::vector<const void*>& stacks = body_stacks();
  const auto at = std::find(stacks.begin(), stacks.end(), this);
  if (at != stacks.end()) stacks.erase(at);
}
#endif

#if TARVEL_LEAK_CHECKED_BUILD
// The leak checker never reports a block whose allocation record lacks the
// allocating function's caller: it takes it for one made on a coroutine it
// cannot walk. The records are walked within the bounds of the stack it
// believes the program runs on, which the kernel announces at each switch
// between its coroutines, but not always: the stack of sc_main is announced
// as none, and the switch away from a thread that has ended is not announced
// at all. Every block allocated on sc_main's stack once the run has started
// (a method process, the reports, sc_main after the run), or by a thread
// resumed after another ended (a sink after its last frame), would go
// unreported. The two announcements are completed here: a program's own
// definitions come before those of the libraries it loads.
namespace {

template <typename Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// An exit the checker ends for a leak (or any other report) skips the C
// library's last flush: the trace, still open at an exit for an error, would
// lose its buffered end.
[[maybe_unused]] const bool streams_flushed_at_death = [] {
  __sanitizer_set_death_callback([] { std::fflush(nullptr); });
  return true;
}();

}  // namespace

extern "C" void __sanitizer_start_switch_fiber(void** fake_stack_save, const void* bottom, std::size_t size) {
  using Start = void (*)(void**, const void*, std::size_t);
  static const Start announce = next_definition<Start>("__sanitizer_start_switch_fiber");
  if (announce == nullptr) return;
  if (bottom == nullptr && size == 0) {
    const StackBounds main = main_stack();
    bottom = main.bottom;
    size = main.size;
  }
  announce(fake_stack_save, bottom, size);
}

// sc_core::sc_cor_pkg_qt::abort(sc_cor* next): the end of a thread, which
// switches to the next coroutine for good. The coroutine's stack is read as
// the kernel's own announcement reads it (its size, then its base) and used
// only when the coroutine's saved stack pointer lies within it.
#define TARVEL_COROUTINE_ABORT "_ZN7sc_core13sc_cor_pkg_qt5abortEPNS_6sc_corE"
extern "C" void tarvel_coroutine_abort(void* package, void* next) __asm__(TARVEL_COROUTINE_ABORT);
extern "C" void tarvel_coroutine_abort(void* package, void* next) {
  using Abort = void (*)(void*, void*);
  static const Abort abort_coroutine = next_definition<Abort>(TARVEL_COROUTINE_ABORT);
  const char* coroutine = static_cast<const char*>(next);
  StackBounds target;
  std::memcpy(&target.size, coroutine + sizeof(void*), sizeof target.size);
  std::memcpy(&target.bottom, coroutine + 2 * sizeof(void*), sizeof target.bottom);
  std::uintptr_t saved_sp = 0;
  std::memcpy(&saved_sp, coroutine + 3 * sizeof(void*), sizeof saved_sp);
  if (target.bottom == nullptr && target.size == 0) target = main_stack();
  // Nothing allocates between here and the switch: the new bounds can be
  // taken at once.
  if (target.holds(saved_sp)) {
    __sanitizer_start_switch_fiber(nullptr, target.bottom, target.size);
    __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
  }
  abort_coroutine(package, next);
}
#endif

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

void Simulation_controller::exitForError(const std::string& error, const std::string& detail, int status) {
  reportError(error, ErrorLine::Text);
  exitForError(detail, status);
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
  release_unopened_output_pipes();
#if TARVEL_LEAK_CHECKED_BUILD
  keep_stacks_in_use();
#endif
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
