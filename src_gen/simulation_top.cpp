#include "simulation_top.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

#include "application.h"
#include "configuration_file_parser.h"
#include "fpga.h"
#include "output_file.h"
#include "power_monitoring.h"
#include "reconfigurable_zone.h"
#include "reconfiguration_manager.h"
#include "result_files.h"
#include "rz_config.h"
#include "simulation_controller.h"
#include "task.h"

const std::string OUTPUT_STEM = "../../solutions/solution";

namespace {

// A write into a pipe whose reader has gone, or past the file-size limit,
// then fails as on a full device, where the run sees and reports it, instead
// of ending the program by its signal with every report lost. Set as the
// program starts: the kernel writes its banner before sc_main.
[[maybe_unused]] const bool write_signals_ignored = [] {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return true;
}();

// A standard descriptor (0, 1, 2) closed when the program starts would be the
// first free one, taken by the first file the program opens, the log or the
// trace, which would then receive what is meant for that stream. Each one
// closed is opened on /dev/null before anything else: what is written there is
// lost, as it would have been, and the outputs stay whole.
__attribute__((constructor(101))) void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one closed.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

std::string check_simulation_name(const std::string& name) {
  if (name.find('/') != std::string::npos) return "it contains a path separator";
  return "";
}

int run_simulation_top(int argc, char* argv[], const DesignDescription& design) {
  std::string simulation_name;
  if (argc == 2 || argc == 3) {
    std::cout << "RZ file to parse: " << argv[1] << std::endl;
    if (argc == 3) {
      simulation_name = argv[2];
      std::cout << "Simulation name: " << simulation_name << std::endl;
    }
  } else {
    std::cout << "Need parameters. Usage: ./exec path_to_RZ_file simulation_name" << std::endl;
    return -1;
  }
  std::string refused = check_simulation_name(simulation_name);
  if (argc == 3 && !refused.empty()) {
    std::cerr << "ERROR: Invalid simulation name \"" << simulation_name << "\": " << refused << ", exiting..."
              << std::endl;
    return -1;
  }

  std::string stem = argc == 3 ? OUTPUT_STEM + "_" + simulation_name : OUTPUT_STEM;
  std::string log_name = argc == 3 ? stem + ".log" : stem;
  const std::string csv_name = stem + ".csv";
  // Every module takes the log as an std::ofstream; its writes go through a
  // buffer that keeps why one failed. The stream's own file stays closed.
  // The buffer holds the log's lock until the run is over: a second run of
  // the same name would mix its outputs with this one's.
  OutputFileBuffer log_buffer;
  std::ofstream log;
  log.std::ios::rdbuf(&log_buffer);
  const OutputFileBuffer::Opening log_opening = log_buffer.open_exclusively(log_name);
  std::cout << "Log file: " << log_name << std::endl;
  if (log_opening == OutputFileBuffer::Opening::InUse) {
    std::cerr << "ERROR: Log file " << log_name << " is in use by another run, exiting..." << std::endl;
    return -1;
  }
  if (log_opening == OutputFileBuffer::Opening::Failed) {
    // Without this check the run would go on with no log and then abort when
    // the kernel cannot open the waveform file beside it.
    std::cerr << "ERROR: Unable to open log file: " << log_name << " (" << log_buffer.reason() << "), exiting..."
              << std::endl;
    return -1;
  }
  // From here on the outputs are this run's: a reader waiting on a named pipe
  // at the path of one the run ends without opening is released then. (A run
  // refused above must not touch the pipes of the run that holds the log.)
  const std::string trace_name = stem + ".vcd";
  for (const std::string& output : {trace_name, csv_name, std::string(RESULT_SUMMARY_FILE)}) watch_output_pipe(output);
  struct PipeRelease {
    ~PipeRelease() { release_unopened_output_pipes(); }
  } pipe_release;

  // The reports are written last; an earlier run's must not stand beside this
  // run's log when it stops before them.
  for (const std::string& report : {std::string(RESULT_SUMMARY_FILE), csv_name}) {
    if (const int error = discard_earlier_output(report)) {
      std::cerr << "ERROR: Unable to remove earlier report: " << report << " (" << error_text(error) << "), exiting..."
                << std::endl;
      return -1;
    }
  }
  // The kernel opens the waveform file only when the run starts, and a failure
  // there would pass for a failed simulation.
  if (const int error = check_file_creatable(trace_name)) {
    std::cerr << "ERROR: Unable to create trace file: " << trace_name << " (" << error_text(error) << "), exiting..."
              << std::endl;
    return -1;
  }
  sc_core::sc_trace_file* trace_file = sc_core::sc_create_vcd_trace_file(stem.c_str());
  Simulation_controller::setOutputStreamPtr(&log);
  // The log dies with this frame; nothing may reach it through the controller afterwards.
  struct LogRegistration {
    ~LogRegistration() { Simulation_controller::setOutputStreamPtr(nullptr); }
  } log_registration;

  const std::string names_fault = check_application_names(design.applications);
  if (!names_fault.empty()) {
    std::cerr << "ERROR: Design is not consistent: " << names_fault << "! Exiting..." << std::endl;
    return -1;
  }

  std::map<std::string, RZ_config*> operating_points;
  RZ_config::initRZConfigTable(operating_points);
  std::vector<RZ*> zones;
  std::vector<Task> tasks;
  // Owned here so that the configuration-error path does not leak it.
  std::unique_ptr<FPGA> fpga(new FPGA("undef"));
  if (readRZConfigurationFile(argv[1], zones, tasks, fpga.get()) != 0) {
    std::cerr << "ERROR: Unable to read RZ configuration file, exiting..." << std::endl;
    return -1;
  }

  Reconfiguration_manager manager("Reconfiguration_manager", zones, tasks, design.scheduling_function, fpga.get(), log,
                                  trace_file, operating_points);

  std::vector<std::unique_ptr<ElaboratedApplication>> applications;
  for (const ApplicationSpec& application : design.applications)
    applications.push_back(elaborate_application(application, manager, log, trace_file));

  manager.applicationDefined();
  manager.activate_trace();
  manager.set_scheduler_execution_time(design.scheduler_execution_time);
  manager.set_generate_zeros_in_csv(design.generate_zeros_in_csv);
  Application::setOffset(design.global_offset);
  Application::setHyperperiod(design.global_hyperperiod);

  Power_Monitoring_trace_packet power_monitor("Power_Monitoring", &manager);
  int monitor_number = Monitoring::thread_number;
  Monitoring::thread_number = monitor_number + 1;
  std::string thread_name = "monitoring_thread_" + std::to_string(monitor_number);
  // An exception out of the monitor's thread ends the run as one out of a body does.
  sc_core::sc_spawn(
      [&power_monitor, monitor_number] {
        Simulation_controller::runBody(
            [&power_monitor, monitor_number] { power_monitor.trace_update_thread_cpu(monitor_number); });
      },
      thread_name.c_str());
  power_monitor.activate_trace();
  manager.setMonitoringEvent(Monitoring::thread_number);

  // The run length is the design's maximum simulation time, so that the
  // kernel's end and the verdict's limit cannot disagree.
  if (Simulation_controller::UNWINDS_AT_END) Simulation_controller::holdStopForUnwinding();
  sc_core::sc_start(Reconfiguration_manager_base::getMaximumSimulationTime(), sc_core::SC_EXIT_ON_STARVATION);

  // A deadline that passed with its activation still open was missed, even
  // though no end came to check it; every report below reads the QoS. The
  // verdict is left to what the run did (see the manager's comment), and the
  // log still ends with the end of the run and the verdict.
  manager.count_deadlines_passed_at_end();
  log << "Simulation ended at time " << sc_core::sc_time_stamp() << std::endl;
  // A run that an error stopped (Simulation_controller::endSimulation) is a
  // failed run, whatever the applications did before.
  bool verdict = manager.isSimulationOK() && !Simulation_controller::wasEndSimulationCalled();
  log << (verdict ? "Simulation successful" : "Simulation failed") << std::endl;

  manager.verifySimulationTimes();
  manager.update_occupation_rate_end_simulation();
  manager.display_occupation_rates();
  bool outputs_written = manager.generateSimulationResultFile();
  outputs_written = manager.generateCSVResultFile(csv_name) && outputs_written;

  log.flush();
  if (!log_buffer.finish()) {
    std::cerr << "ERROR: Unable to write log file: " << log_name << " (" << log_buffer.reason() << ")" << std::endl;
    outputs_written = false;
  }

  // The kernel writes the waveform through a C stream it does not expose and
  // ignores the result of closing it, though the close writes the run's final
  // time stamp. Where the stream is found, its error indicator keeps every
  // failed write, also one mid-run whose buffer was dropped while later writes
  // succeeded, and the close's writes are watched. Where it is not, all C
  // streams are flushed (fflush of null), the standard ones first so that a
  // failure is the trace's last write; an earlier failure then shows only as a
  // file stopped at the file-size limit.
  std::fflush(stdout);
  std::fflush(stderr);
  std::FILE* const trace_stream = find_open_write_stream(trace_name);
  // Every output is written but the trace, which the kernel may never have
  // opened (a run stopped at 0 s): while its stream is open it is found.
  release_unopened_output_pipes();
  errno = 0;
  const bool trace_flushed = std::fflush(trace_stream) == 0;
  const int trace_error = errno;
  const bool trace_write_failed = trace_stream != nullptr && std::ferror(trace_stream) != 0;
  const int closing_error =
      close_watching_last_writes(trace_stream, [trace_file] { sc_core::sc_close_vcd_trace_file(trace_file); });
  std::string trace_fault;
  if (!trace_flushed)
    trace_fault = error_text(trace_error);
  else if (trace_write_failed)
    trace_fault = "a write failed during the run";
  else if (closing_error > 0)
    trace_fault = error_text(closing_error);
  else if (trace_stream == nullptr && reached_file_size_limit(trace_name))
    trace_fault = error_text(EFBIG);
  if (!trace_fault.empty()) {
    std::cerr << "ERROR: Unable to write trace file: " << trace_name << " (" << trace_fault << ")" << std::endl;
    outputs_written = false;
  }

  // Bodies still blocked (a static task waiting for input, a sink, the
  // manager's threads) are unwound only now, every report written and
  // flushed: a body that swallows the unwinding makes the kernel end the
  // program, and nothing of the run may be lost then.
  Simulation_controller::setOutputStreamPtr(nullptr);
  Simulation_controller::finishRun();

  applications.clear();
  fpga.reset();
  if (!outputs_written) return OUTPUT_WRITE_FAILED;
  return verdict ? 0 : 1;
}
