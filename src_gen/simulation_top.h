#ifndef SIMULATION_TOP_H
#define SIMULATION_TOP_H

// The frame every design's sc_main runs: command line, output files,
// configuration, manager, applications, power monitor, run and reports.

#include <string>
#include <systemc>
#include <vector>

#include "application_builder.h"
#include "manager_interfaces.h"

// What a design gives the frame.
struct DesignDescription {
  Scheduling_function scheduling_function = nullptr;
  std::vector<ApplicationSpec> applications;  // elaborated in this order
  // Applied after applicationDefined.
  sc_core::sc_time scheduler_execution_time;
  bool generate_zeros_in_csv = false;
  sc_core::sc_time global_offset;
  sc_core::sc_time global_hyperperiod;
};

// Stem of every output file, relative to the working directory.
extern const std::string OUTPUT_STEM;

// Result of a run that ended but could not fully write its log, trace file,
// "result.txt" or CSV file; it overrides the verdict.
constexpr int OUTPUT_WRITE_FAILED = 4;

// Empty when the simulation name is acceptable, else why it is not: a name
// that holds a path separator would move the output files out of their
// folder. "." and ".." are plain parts of a file name after "solution_".
std::string check_simulation_name(const std::string& name);

// Runs the whole program for one design and returns sc_main's result: 0 for a
// successful simulation, 1 for a failed one, OUTPUT_WRITE_FAILED when an output
// file could not be fully written, -1 for a usage or configuration-file error,
// a log or trace file that cannot be created, a log another run is writing or
// an earlier report that cannot be removed.
int run_simulation_top(int argc, char* argv[], const DesignDescription& design);

#endif
